// What the pages write to the log after a library call: the status line with the reader's own
// meaning of its code, a line for every success saying what was done, the hint after a card's
// refusal, and the one signal that tells the device page the reader is gone.
#pragma once

#include <cstdint>
#include <string>

#include <QObject>
#include <QString>

namespace pages {

// What the reader's documentation says a reader status code means; empty when it says nothing.
QString ReaderStatusMeaning(uint32_t status);

// The status line ("0x0008: Unknow error!") with the reader's meaning after it when there is
// one: "0x0008: Unknow error! (reader: access conditions forbid the operation)".
QString StatusLine(uint32_t status);

// " (0x1004: Communication over time!)": what a worker line that names no code appends.
std::string StatusSuffix(uint32_t status);

// Logs StatusLine(status). A lost link (DeviceGone) is also announced through LinkWatch.
void ReportStatus(uint32_t status);

// Logs one line for an operation: "0x0000: SUCCESS - <what>" or the status line and <what>.
void ReportOutcome(uint32_t status, const QString& what);

// True for a refusal by the card or the reader (as opposed to the library or the line): on a
// real card it ends the card's selection.
bool IsCardRefusal(uint32_t status);

// After a refused command on a page that does not search first: the card has to be found again.
void ReportRefusalHint(uint32_t status);

// The one rule for "the device is gone": 0x1001, or a time-out or cut reply after which the
// library has closed the port. Any thread; a time-out costs one call that does no I/O.
bool DeviceGone(uint32_t status);

// Process-wide: emits Lost() when a page's call reports that the connection is gone.
class LinkWatch : public QObject {
    Q_OBJECT

  public:
    static LinkWatch& Instance();
    // Call on the GUI thread with any status the library returned.
    void Note(uint32_t status);

  signals:
    void Lost();
};

}  // namespace pages
