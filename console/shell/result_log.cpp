#include "result_log.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>

namespace {

// Touched only on the GUI thread; workers post closures that read it there.
QPointer<QPlainTextEdit>& LogWindow() {
    static QPointer<QPlainTextEdit> log;
    return log;
}

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void AppendOnGui(QString line) {
    QPlainTextEdit* log = LogWindow();
    if (log == nullptr) {
        return;
    }
    // The text control keeps line breaks as one character; the bound counts them as two.
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    line.append(QLatin1Char('\n'));

    int length = LogLength(log);
    if (length > kLogLimit) {
        log->clear();
    }
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position();
    cursor.insertText(line);
    // The new line stays selected and in view, even when the operator scrolled elsewhere.
    cursor.setPosition(start);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
}

void ClearOnGui() {
    if (QPlainTextEdit* log = LogWindow()) {
        log->clear();
    }
}

template <typename Fn>
void RunOnGui(Fn&& fn) {
    if (OnGuiThread()) {
        fn();
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Queued, never blocking: a worker must not wait for a GUI that may be waiting for it.
        QMetaObject::invokeMethod(app, std::forward<Fn>(fn), Qt::QueuedConnection);
    }
}

const char* ResultText(uint32_t status) {
    switch (status) {
        case 0x0000:
            return "SUCCESS";
        case 0x0001:
            return "FAILURE";
        case 0x00FF:
            return "Not find any Card!";
        case 0x1000:
            return "Check device is connected!";
        case 0x1001:
            return "Device connected error!";
        case 0x1002:
            return "Device port error!";
        case 0x1003:
            return "Protocol select error!";
        case 0x1004:
            return "Communication over time!";
        case 0x1005:
            return "Communication verify error!";
        case 0x1006:
            return "Communication length error!";
        case 0x1007:
            return "Communication command error!";
        default:
            return "Unknow error!";
    }
}

}  // namespace

void SetLogWindow(QPlainTextEdit* log) {
    LogWindow() = log;
}

int LogLength(const QPlainTextEdit* log) {
    const QTextDocument* doc = log->document();
    // characterCount() includes one separator per block and a final one.
    const int chars = doc->characterCount() - 1;
    const int breaks = doc->blockCount() - 1;
    return chars + breaks;
}

void AppendInfo(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    RunOnGui([line = text] { AppendOnGui(line); });
}

void AppendInfo(const char* text) {
    if (text == nullptr || *text == '\0') {
        return;
    }
    AppendInfo(QString::fromUtf8(text));
}

void AppendInfo(const std::string& text) {
    AppendInfo(QString::fromStdString(text));
}

QString ResultLine(uint32_t status) {
    const QString digits =
        QString::number(status, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QLatin1String("0x") + digits + QLatin1String(": ") + QLatin1String(ResultText(status));
}

void ReportResult(uint32_t status) {
    AppendInfo(ResultLine(status));
}

void ClearLog() {
    RunOnGui([] { ClearOnGui(); });
}
