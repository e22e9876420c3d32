/*
 * Words a restore plan or report for the operator and never touches the card. PlannedDataBlocks
 * and PlannedTrailers split the blocks to be written into the two lists that PlanText and
 * TrailerQuestion show. Skipped and failed entries are grouped by reason, and ReasonLine turns
 * each group into one line by joining BlockListText and ReasonText. The dialog texts pass a range
 * limit down to Ranges; the log lines from SkippedLines and ReportLines pass none, so they name
 * every block.
 */
#include "restore_plan.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QFileInfo>

#include "hex_text.h"
#include "message_text.h"
#include "mifare_geometry.h"

// The translation context of the restore texts.
class RestorePlanText {
    Q_DECLARE_TR_FUNCTIONS(RestorePlanText)
};

namespace memory {
namespace {

// Must equal the class name above and the context literal in the table below: ReasonText looks
// translations up by this string at run time, and a mismatch would leave the reasons untranslated.
constexpr const char* kContext = "RestorePlanText";

// The fixed reasons of the card operations' reports, so that lupdate offers them for
// translation; reasons that carry numbers stay as the card operations word them.
[[maybe_unused]] constexpr const char* kKnownReasons[] = {
    QT_TRANSLATE_NOOP("RestorePlanText", "the manufacturer block is never written"),
    QT_TRANSLATE_NOOP("RestorePlanText", "not in the dump"),
    QT_TRANSLATE_NOOP("RestorePlanText", "trailers are written only when asked for"),
    QT_TRANSLATE_NOOP("RestorePlanText", "no key allows it"),
    QT_TRANSLATE_NOOP("RestorePlanText", "no key of the dump or the dictionary opens the sector"),
    QT_TRANSLATE_NOOP("RestorePlanText", "the dump does not know its key A"),
    QT_TRANSLATE_NOOP("RestorePlanText", "the dump does not know its key B"),
    QT_TRANSLATE_NOOP("RestorePlanText", "the dump does not know its key A and key B"),
    QT_TRANSLATE_NOOP("RestorePlanText", "the serial number is never written"),
    QT_TRANSLATE_NOOP("RestorePlanText", "lock bytes are written only when asked for"),
    QT_TRANSLATE_NOOP("RestorePlanText", "the OTP page is written only when asked for"),
    QT_TRANSLATE_NOOP("RestorePlanText", "locked on the tag"),
};

// Ranges the plan dialog shows of one list of blocks, and reasons it lists: a scattered 4K plan
// would not fit the window otherwise. The log has every block.
constexpr int kDialogRanges = 16;  // a whole 1K card
constexpr int kDialogReasonRanges = 4;

// "1-2, 4-6, 9" of the numbers; with `maxRanges` above 0 at most that many ranges, then how many
// numbers there are in all.
QString Ranges(std::vector<int> numbers, int maxRanges = 0) {
    // The parameter is a copy, so sorting it leaves the caller's order alone. Neighbouring numbers
    // have to be adjacent before they can be joined into runs.
    std::sort(numbers.begin(), numbers.end());
    QStringList parts;
    for (const std::string& part : cards::NumberRunParts(numbers))
        parts << QString::fromStdString(part);
    // The limit counts ranges, but the total counts numbers. With a limit of 4, the blocks 1, 3,
    // 5, 7, 9 give "1, 3, 5, 7 … (5 in all)"; exactly four ranges would be shown without the
    // total.
    if (maxRanges > 0 && parts.size() > maxRanges) {
        return RestorePlanText::tr("%1 … (%2 in all)")
            .arg(parts.mid(0, maxRanges).join(QStringLiteral(", ")))
            .arg(numbers.size());
    }
    return parts.join(QStringLiteral(", "));
}

QString ReasonLine(cards::CardType type, const std::pair<std::string, std::vector<int>>& group,
                   int maxRanges = 0) {
    // Both texts go in through one arg call, so a percent sign inside the first is not taken for
    // the place of the second.
    return RestorePlanText::tr("%1: %2").arg(BlockListText(type, group.second, maxRanges),
                                             ReasonText(group.first));
}

}  // namespace

// Selects by block number alone and keeps the report's order. PlannedTrailers uses the opposite
// test on the same list, so a block lands in exactly one of the two.
std::vector<int> PlannedDataBlocks(const RestorePlan& plan) {
    std::vector<int> out;
    for (int b : plan.report.written)
        if (!cards::IsTrailerBlock(b))
            out.push_back(b);
    return out;
}

std::vector<int> PlannedTrailers(const RestorePlan& plan) {
    std::vector<int> out;
    for (int b : plan.report.written)
        if (cards::IsTrailerBlock(b))
            out.push_back(b);
    return out;
}

QString BlockListText(cards::CardType type, const std::vector<int>& blocks, int maxRanges) {
    const bool pages = type == cards::CardType::Ultralight;
    // The empty and single cases come first because the plural phrases need a list to name. Each
    // case has a complete phrase, so a translation can inflect it freely.
    if (blocks.empty())
        return pages ? RestorePlanText::tr("no page") : RestorePlanText::tr("no block");
    if (blocks.size() == 1)
        return (pages ? RestorePlanText::tr("page %1") : RestorePlanText::tr("block %1"))
            .arg(blocks[0]);
    return (pages ? RestorePlanText::tr("pages %1") : RestorePlanText::tr("blocks %1"))
        .arg(Ranges(blocks, maxRanges));
}

// Qt hands back the source text when it finds no translation, so a reason that carries numbers
// appears just as the card operations worded it.
QString ReasonText(const std::string& reason) {
    return QCoreApplication::translate(kContext, reason.c_str());
}

QString PlanText(const RestorePlan& plan, int maxReasons) {
    const cards::CardType type = plan.dump.type;
    QStringList lines;
    lines << RestorePlanText::tr("Restore %1 onto the card in the field?")
                 .arg(QFileInfo(plan.path).fileName());
    const QString cardUid = QString::fromStdString(cards::ToHex(plan.report.cardUid));
    // An unknown UID has to be tested before the comparison; otherwise it would normally differ
    // from the card's and the operator would be told that the dump came from another card.
    if (plan.dump.uid.empty()) {
        lines << RestorePlanText::tr(
                     "Card in the field: UID %1. The dump does not say which card it was read "
                     "from.")
                     .arg(cardUid);
    } else if (plan.dump.uid == plan.report.cardUid) {
        lines << RestorePlanText::tr("Card in the field: UID %1, the card the dump was read from.")
                     .arg(cardUid);
    } else {
        lines << RestorePlanText::tr(
                     "Card in the field: UID %1. The dump was read from ANOTHER card, UID %2: "
                     "this card's data will be replaced by that card's.")
                     .arg(cardUid, QString::fromStdString(cards::ToHex(plan.dump.uid)));
    }
    // An empty entry becomes a blank line when the list is joined.
    lines << QString();
    const std::vector<int> data = PlannedDataBlocks(plan);
    // The count covers all data blocks even when the list after it is cut short. Ranges returns an
    // empty string for an empty list, hence the separate word for none.
    lines << RestorePlanText::tr("To be written: %1 data blocks: %2.")
                 .arg(data.size())
                 .arg(data.empty() ? RestorePlanText::tr("none") : Ranges(data, kDialogRanges));
    const std::vector<int> trailers = PlannedTrailers(plan);
    // Left out when there are no trailers, so the text announces the second question only if there
    // is something to ask about.
    if (!trailers.empty()) {
        lines << RestorePlanText::tr(
                     "Trailers (keys and access bits) that could be written: %1. You are asked "
                     "about them next.")
                     .arg(Ranges(trailers, kDialogRanges));
    }
    const auto groups = cards::GroupByReason(plan.report.skipped);
    if (!groups.empty()) {
        lines << RestorePlanText::tr("Not written:");
        // With maxReasons 5 and seven groups, five lines are shown and the closing line says "and
        // 2 more reasons"; with five groups or fewer that line is absent.
        const int shown = std::min<int>(maxReasons, static_cast<int>(groups.size()));
        for (int i = 0; i < shown; ++i)
            lines << QStringLiteral("  ") + ReasonLine(type, groups[i], kDialogReasonRanges);
        if (shown < static_cast<int>(groups.size())) {
            lines << QStringLiteral("  ") +
                         RestorePlanText::tr("and %1 more reasons (in the message log)")
                             .arg(groups.size() - shown);
        }
    }
    lines << QString();
    lines << RestorePlanText::tr("Write now? No writes nothing.");
    return lines.join(QLatin1Char('\n'));
}

// Expects a plan with at least one trailer; without any, the parentheses in the question would be
// empty.
QString TrailerQuestion(const RestorePlan& plan) {
    return RestorePlanText::tr(
               "Also write the sector trailers (blocks %1)?\n"
               "They put the dump's key A, key B and access bits on the card; a key that is "
               "wrong for you locks you out of the sector. Trailers that would lock a sector for "
               "good are never written.\n"
               "No writes the data blocks only.")
        .arg(Ranges(PlannedTrailers(plan), kDialogRanges));
}

// Returns no lines when nothing was skipped, so callers can append the result without a check.
QStringList SkippedLines(cards::CardType type,
                         const std::vector<cards::RestoreReport::Entry>& skipped) {
    QStringList lines;
    for (const auto& group : cards::GroupByReason(skipped))
        lines << RestorePlanText::tr("skipped: %1").arg(ReasonLine(type, group));
    return lines;
}

// The first line is present even when nothing was written and then says "no block". The
// interrupted flag changes only the wording of that line.
QStringList ReportLines(cards::CardType type, const cards::RestoreReport& report,
                        bool interrupted) {
    QStringList lines;
    const QString written = BlockListText(type, report.written);
    lines << (interrupted ? RestorePlanText::tr("written before it stopped: %1").arg(written)
                          : RestorePlanText::tr("written: %1").arg(written));
    lines << SkippedLines(type, report.skipped);
    for (const auto& group : cards::GroupByReason(report.failed))
        lines << RestorePlanText::tr("failed: %1").arg(ReasonLine(type, group));
    return lines;
}

// Fills the plan without a card or a file. Of 64 blocks, 58 are planned: 44 data blocks and 14
// trailers. Skipped are block 0, blocks 12-15 and block 23. The two UIDs differ, so PlanText takes
// its branch for another card.
RestorePlan PicturePlan() {
    RestorePlan plan;
    plan.path = QStringLiteral("badge-c1c2c3c4.json");
    plan.dump.Reset(cards::CardType::Mifare1K, 64);
    plan.dump.uid = {0xC1, 0xC2, 0xC3, 0xC4};
    plan.report.cardUid = {0x01, 0x02, 0x03, 0x04};
    const int unread = 3;       // no key opened it
    const int keyBUnknown = 5;  // its trailer cannot be written
    for (int s = 0; s < 16; ++s) {
        for (int b = 4 * s; b < 4 * s + 4; ++b) {
            // A sector of this card spans four blocks and ends with its trailer: sector 5 covers
            // blocks 20-23, so 23 is the trailer.
            const bool trailer = b == 4 * s + 3;
            if (s == unread)
                plan.report.skipped.push_back({b, "not in the dump"});
            else if (b == 0)
                plan.report.skipped.push_back({b, "the manufacturer block is never written"});
            else if (trailer && s == keyBUnknown)
                plan.report.skipped.push_back({b, "the dump does not know its key B"});
            else
                plan.report.written.push_back(b);
            // Only blocks 12-15 are marked unknown. Block 23 stays known although it is skipped,
            // because just its key B is missing.
            plan.dump.known[b] = s != unread;
        }
    }
    return plan;
}

}  // namespace memory
