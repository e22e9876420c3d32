// What the Card menu's restores tell the operator: the MIFARE One plan shown before the first
// write, and the log lines of what a restore wrote, skipped and failed. The rules themselves
// (which block is written and why not) are the card operations' (cards/card_ops.h); this only
// words their report.
#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "card_dump.h"
#include "card_ops.h"

namespace memory {

// A MIFARE One restore planned on the card in the field: the dry run's report, with trailers.
struct RestorePlan {
    QString path;
    cards::CardDump dump;
    cards::RestoreReport report;
    std::vector<cards::Key> dictionary;  // the keys the plan was made with; the write uses them
};

std::vector<int> PlannedDataBlocks(const RestorePlan& plan);
std::vector<int> PlannedTrailers(const RestorePlan& plan);

// "block 5", "blocks 1-2, 4-6", "pages 4-15"; "no block" when empty. With `maxRanges` above 0
// at most that many ranges, then the number of blocks in all.
QString BlockListText(cards::CardType type, const std::vector<int>& blocks, int maxRanges = 0);

// A reason of the card operations in the console's language where it has a translation.
QString ReasonText(const std::string& reason);

// The plan dialog's text: what will be written, what is skipped and why, and whether the card
// in the field is the dump's card. At most `maxReasons` lines of skipped blocks; the rest is in
// the log.
QString PlanText(const RestorePlan& plan, int maxReasons = 5);
// The second question: the trailers that can be written.
QString TrailerQuestion(const RestorePlan& plan);

// A log line for each group of skipped blocks with its reason: "skipped: blocks 12-15: ...".
QStringList SkippedLines(cards::CardType type,
                         const std::vector<cards::RestoreReport::Entry>& skipped);

// Log lines of a restore's report: what was written (before it stopped, when `interrupted`),
// then every group of skipped and of failed blocks with its reason.
QStringList ReportLines(cards::CardType type, const cards::RestoreReport& report, bool interrupted);

// A plan as a typical MIFARE One 1K restore meets it (a dump of another card, a sector no key
// opened, a trailer whose key B the dump lacks), for pictures of the plan dialog.
RestorePlan PicturePlan();

}  // namespace memory
