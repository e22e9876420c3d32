// The message log: one line per library status (ReportResult) or any text (AppendInfo).
//
// Any thread may log. Lines go into one bounded, lock-protected queue; the GUI thread shows
// them in batches (one cursor edit per batch, a few milliseconds per slice), so a worker that
// floods the log never starves the event loop. A worker never waits for the GUI. When the queue
// is full, further lines are dropped and one line in the log says how many. A call on the GUI
// thread shows every waiting line and its own before it returns, so lines keep their order.
//
// Every line carries the time it was logged (hh:mm:ss.mmm), kept beside the text: the text of
// the log is the lines themselves, the time shows in the log's margin and in saved copies.
// Identical lines repeated by a worker fold into one line with a count: "Not Find Card! (×12)".
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <QString>

class QPlainTextEdit;
class QTextBlock;

// The log bound in characters (line breaks count two). Past it the oldest lines are removed and
// one line at the top says so.
inline constexpr int kLogLimit = 64000;

// Lines waiting for the GUI thread at most; more are dropped and counted.
inline constexpr int kLogQueueLimit = 10000;

// Appends `text` as one line; nothing for empty text or a null pointer. From a thread other
// than the GUI thread the line counts as a worker line (it may fold with its predecessor).
void AppendInfo(const char* text);
void AppendInfo(const std::string& text);
void AppendInfo(const QString& text);

// A worker's line relayed by the GUI thread: like AppendInfo, and it may fold.
void AppendWorkerInfo(const std::string& text);
void AppendWorkerInfo(const QString& text);

// Appends "0x%04X: " and the code's text, e.g. "0x00FF: Not find any Card!".
void ReportResult(uint32_t status);

// The log line ReportResult writes for `status`, without the line break.
QString ResultLine(uint32_t status);

// Empties the log (the device page's "Clear" button). GUI thread or any thread, like AppendInfo.
void ClearLog();

// Set once by the main window when the log exists; a null log makes the calls above no-ops.
// Lines still waiting for the previous log are discarded.
void SetLogWindow(QPlainTextEdit* log);

// Length of the log as the bound counts it: characters plus two per line break.
int LogLength(const QPlainTextEdit* log);

// GUI thread: shows every line waiting in the queue now.
void FlushLog();

// Every line of the log, hidden ones included, each "hh:mm:ss.mmm text" and a line break.
QString LogTextWithTimes();

// Writes LogTextWithTimes() to `path` (UTF-8). False with a reason in `error` on failure.
bool SaveLog(const QString& path, QString* error);

// Shows only error lines (and the log's own notices), or every line again.
void SetLogErrorsOnly(bool errorsOnly);
bool LogErrorsOnly();

// Whether a line counts as an error for the filter: a failure status, "Err:…", an error text.
bool IsErrorLine(const QString& line);

// The time a block of the log was logged, as "hh:mm:ss.mmm"; empty for text the log did not add.
QString LineTime(const QTextBlock& block);

// Running totals since the program started, for benchmarks: lines that reached the log (a
// folded repetition counts), lines dropped because the queue was full.
struct LogTotals {
    uint64_t shown = 0;
    uint64_t dropped = 0;
};
LogTotals LogCounters();

// A shown line and how many times it stands for: "x (×3)" gives {"x", 3}, "x" gives {"x", 1}.
std::pair<QString, int> SplitRepeat(const QString& line);
