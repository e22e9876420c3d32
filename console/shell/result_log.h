// The message log: one line per library status (ReportResult) or any text (AppendInfo).
//
// Both may be called from any thread. On the GUI thread the line is appended at once; from
// another thread it is posted to the GUI thread and the caller does not wait for it, so lines
// of one thread arrive in the order they were sent.
#pragma once

#include <cstdint>
#include <string>

#include <QString>

class QPlainTextEdit;

// The log bound: a log longer than this is emptied before the next line. Line breaks count two.
inline constexpr int kLogLimit = 64000;

// Appends `text` and a line break; nothing for empty text or a null pointer.
void AppendInfo(const char* text);
void AppendInfo(const std::string& text);
void AppendInfo(const QString& text);

// Appends "0x%04X: " and the code's text, e.g. "0x00FF: Not find any Card!".
void ReportResult(uint32_t status);

// The log line ReportResult writes for `status`, without the line break.
QString ResultLine(uint32_t status);

// Empties the log (the device page's "Clear" button). GUI thread or any thread, like AppendInfo.
void ClearLog();

// Set once by the main window when the log exists; a null log makes the calls above no-ops.
void SetLogWindow(QPlainTextEdit* log);

// Length of the log as the bound counts it: characters plus two per line break.
int LogLength(const QPlainTextEdit* log);
