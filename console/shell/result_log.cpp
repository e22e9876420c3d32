#include "result_log.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QTime>
#include <QTimer>

#include "gui_post.h"
#include "lumarc.h"
#include "lumarc_device.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long one drain on the GUI thread may take before it lets the event loop run again.
constexpr auto kSlice = std::chrono::milliseconds(4);
constexpr auto kPauseBetweenSlices = std::chrono::milliseconds(1);
// Lines rendered with one cursor edit at most.
constexpr std::size_t kChunk = 128;
// A trim removes this much more than it must, so a log at its bound is not trimmed line by line.
constexpr int kTrimSlack = 4000;

enum LineFlag : uint8_t {
    kWorker = 1,  // may fold with an identical worker line before it
    kError = 2,   // shown under the errors-only filter
    kNotice = 4,  // the log's own line (trimmed, dropped): always shown
};

QString Tr(const char* text) {
    return QCoreApplication::translate("ResultLog", text);
}

struct Pending {
    int msecs;  // since midnight, local time
    QString text;
    uint8_t flags;
};

// What the log keeps beside each line's text.
class LineData : public QTextBlockUserData {
  public:
    LineData(int msecs, QString text, uint8_t flags, int count)
        : msecs(msecs), text(std::move(text)), flags(flags), count(count) {}
    int msecs;
    QString text;  // without the repeat count
    uint8_t flags;
    int count;
};

// Shared by every thread: lines waiting for the GUI.
struct Queue {
    std::mutex mutex;
    std::vector<Pending> lines;
    std::size_t dropped = 0;
    bool drainPosted = false;
    uint64_t generation = 0;  // bumped when the log changes, so stale lines are discarded
};

Queue& SharedQueue() {
    static Queue queue;
    return queue;
}

// GUI thread only.
struct GuiState {
    QPointer<QPlainTextEdit> log;
    std::deque<Pending> backlog;  // taken from the queue, not shown yet
    bool errorsOnly = false;
};

LogTotals g_totals;  // GUI thread only

GuiState& Gui() {
    static GuiState state;
    return state;
}

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// The local time of day. Only the GUI thread asks the time zone (localtime's tzset is not safe
// to race with itself, and costs a lock per line); workers add the offset it last saw to the
// plain clock.
std::atomic<qint64> g_utcOffsetMsecs{0};

int NowMsecs() {
    constexpr qint64 kDay = 24 * 3600 * 1000;
    if (OnGuiThread()) {
        g_utcOffsetMsecs = qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
    }
    const qint64 local = QDateTime::currentMSecsSinceEpoch() + g_utcOffsetMsecs.load();
    return static_cast<int>(((local % kDay) + kDay) % kDay);
}

QString FormatTime(int msecs) {
    return QTime::fromMSecsSinceStartOfDay(msecs).toString(QStringLiteral("hh:mm:ss.zzz"));
}

QString Shown(const QString& text, int count) {
    if (count <= 1) {
        return text;
    }
    return QStringLiteral("%1 (×%2)").arg(text).arg(count);
}

const LineData* DataOf(const QTextBlock& block) {
    return static_cast<const LineData*>(block.userData());
}

int Counted(const QString& text) {
    return static_cast<int>(text.size()) + 2;
}

void DrainSlice(bool all);

// One slice, as posted from a worker's line or after a pause.
void DrainPosted() {
    DrainSlice(false);
}

void Enqueue(QString text, uint8_t flags) {
    Pending line{NowMsecs(), std::move(text), flags};
    Queue& q = SharedQueue();
    std::lock_guard lock(q.mutex);
    if (q.lines.size() >= static_cast<std::size_t>(kLogQueueLimit)) {
        ++q.dropped;
    } else {
        q.lines.push_back(std::move(line));
    }
    PostDrainOnce<&DrainPosted>(q.drainPosted);
}

// Moves what the queue holds into the GUI's backlog; a count of dropped lines becomes a notice
// after them, where the lines went missing.
bool TakeQueued() {
    std::vector<Pending> taken;
    std::size_t dropped = 0;
    {
        Queue& q = SharedQueue();
        std::lock_guard lock(q.mutex);
        taken.swap(q.lines);
        std::swap(dropped, q.dropped);
    }
    g_totals.dropped += dropped;
    GuiState& gui = Gui();
    for (Pending& line : taken) {
        gui.backlog.push_back(std::move(line));
    }
    if (dropped > 0) {
        gui.backlog.push_back(
            {NowMsecs(),
             Tr(QT_TRANSLATE_NOOP("ResultLog",
                                  "%1 lines dropped: they came faster than the log can show them."))
                 .arg(dropped),
             static_cast<uint8_t>(kNotice | kError)});
    }
    return !gui.backlog.empty();
}

bool Hidden(uint8_t flags) {
    return Gui().errorsOnly && (flags & (kError | kNotice)) == 0;
}

void SetBlockVisible(QTextBlock block, bool visible) {
    if (block.isVisible() != visible) {
        block.setVisible(visible);
    }
}

// The block of the last line (the document ends with an empty block after it), or invalid.
QTextBlock LastLineBlock(QTextDocument* doc) {
    const QTextBlock last = doc->lastBlock();
    if (last.length() > 1) {
        return last;  // text without a final line break, e.g. typed by a test
    }
    return last.previous();
}

LineData* CloneData(const QTextBlock& block) {
    const LineData* data = DataOf(block);
    return data != nullptr ? new LineData(*data) : nullptr;
}

bool TrimNoticeAtTop(QTextDocument* doc) {
    const LineData* data = DataOf(doc->firstBlock());
    return data != nullptr && (data->flags & kNotice) != 0 && data->count == 0;
}

QString TrimNoticeText() {
    return Tr(QT_TRANSLATE_NOOP("ResultLog",
                                "Older lines were removed: the log keeps its last %1 characters."))
        .arg(kLogLimit);
}

// Removes the oldest lines until the log is within its bound, keeping (or adding) the one
// notice at the top.
void Trim(QPlainTextEdit* log) {
    QTextDocument* doc = log->document();
    if (LogLength(log) <= kLogLimit) {
        return;
    }
    const bool hadNotice = TrimNoticeAtTop(doc);
    const QString notice = TrimNoticeText();
    const int target = kLogLimit - kTrimSlack - (hadNotice ? 0 : Counted(notice));
    int excess = LogLength(log) - target;
    QTextBlock first = hadNotice ? doc->firstBlock().next() : doc->firstBlock();
    QTextBlock block = first;
    while (excess > 0 && block.isValid() && block != doc->lastBlock()) {
        excess -= block.length() + 1;  // text, its separator counted as one, plus one
        block = block.next();
    }
    // A merge keeps the first block's data: the surviving line gets its own back.
    const bool visible = block.isVisible();
    LineData* kept = CloneData(block);
    QTextCursor cursor(doc);
    cursor.setPosition(first.position());
    cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QTextBlock survivor = doc->findBlock(first.position());
    if (!hadNotice) {
        cursor.setPosition(0);
        cursor.insertText(notice + QLatin1Char('\n'));
        QTextBlock top = doc->firstBlock();
        top.setUserData(new LineData(NowMsecs(), notice, static_cast<uint8_t>(kNotice), 0));
        SetBlockVisible(top, true);
        survivor = top.next();
    }
    survivor.setUserData(kept);
    SetBlockVisible(survivor, visible);
    doc->markContentsDirty(0, survivor.position() + survivor.length());
}

struct Out {
    int msecs;
    QString text;
    uint8_t flags;
    int count;
};

// Shows `lines` with one edit: identical worker lines fold, the bound trims the oldest.
void Render(QPlainTextEdit* log, std::vector<Pending>& lines) {
    QTextDocument* doc = log->document();
    QScrollBar* bar = log->verticalScrollBar();
    // Follow new lines only when the operator is at the end: scrolling back stays put.
    const bool following = bar->value() >= bar->maximum();

    g_totals.shown += lines.size();

    // Fold, first against the log's last line.
    std::vector<Out> out;
    out.reserve(lines.size());
    QTextBlock lastLine = LastLineBlock(doc);
    const LineData* lastData = lastLine.isValid() ? DataOf(lastLine) : nullptr;
    int mergedIntoLast = 0;
    int mergedMsecs = 0;
    for (Pending& line : lines) {
        if ((line.flags & kWorker) != 0) {
            if (!out.empty()) {
                Out& previous = out.back();
                if ((previous.flags & kWorker) != 0 && previous.text == line.text) {
                    ++previous.count;
                    previous.msecs = line.msecs;
                    continue;
                }
            } else if (lastData != nullptr && (lastData->flags & kWorker) != 0 &&
                       lastData->text == line.text &&
                       lastLine.text() == Shown(lastData->text, lastData->count + mergedIntoLast)) {
                ++mergedIntoLast;
                mergedMsecs = line.msecs;
                continue;
            }
        }
        out.push_back({line.msecs, std::move(line.text), line.flags, 1});
    }

    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    if (mergedIntoLast > 0) {
        const int count = lastData->count + mergedIntoLast;
        auto* data = new LineData(mergedMsecs, lastData->text, lastData->flags, count);
        cursor.setPosition(lastLine.position());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(Shown(data->text, count));
        lastLine = doc->findBlock(cursor.position());
        lastLine.setUserData(data);
    }

    // Lines that the bound would remove at once are never laid out.
    std::size_t skip = 0;
    int total = 0;
    for (std::size_t i = out.size(); i-- > 0;) {
        total += Counted(Shown(out[i].text, out[i].count));
        if (total > kLogLimit) {
            skip = i + 1;
            break;
        }
    }

    if (skip < out.size()) {
        QString text;
        for (std::size_t i = skip; i < out.size(); ++i) {
            text += Shown(out[i].text, out[i].count);
            text += QLatin1Char('\n');
        }
        QTextBlock end = doc->lastBlock();
        const bool openLine = end.length() > 1;  // text without a final line break
        cursor.movePosition(QTextCursor::End);
        if (openLine) {
            cursor.insertText(QStringLiteral("\n"));
            end = doc->lastBlock();
        }
        const int from = end.position();
        const int first = end.blockNumber();
        cursor.insertText(text);
        QTextBlock block = doc->findBlockByNumber(first);
        bool anyHidden = false;
        for (std::size_t i = skip; i < out.size() && block.isValid(); ++i) {
            block.setUserData(new LineData(out[i].msecs, out[i].text, out[i].flags, out[i].count));
            const bool hidden = Hidden(out[i].flags);
            SetBlockVisible(block, !hidden);
            anyHidden = anyHidden || hidden;
            block = block.next();
        }
        SetBlockVisible(doc->lastBlock(), true);
        if (anyHidden) {
            doc->markContentsDirty(from, doc->characterCount() - from);
        }
    }
    Trim(log);
    cursor.endEditBlock();
    if (following) {
        bar->setValue(bar->maximum());
    }
}

void DrainSlice(bool all) {
    {
        Queue& q = SharedQueue();
        std::lock_guard lock(q.mutex);
        q.drainPosted = false;
    }
    GuiState& gui = Gui();
    QPlainTextEdit* log = gui.log;
    if (log == nullptr) {
        gui.backlog.clear();
        Queue& q = SharedQueue();
        std::lock_guard lock(q.mutex);
        q.lines.clear();
        q.dropped = 0;
        return;
    }
    const auto deadline = Clock::now() + kSlice;
    for (;;) {
        if (gui.backlog.empty() && !TakeQueued()) {
            break;
        }
        std::vector<Pending> chunk;
        const std::size_t n = std::min(kChunk, gui.backlog.size());
        chunk.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            chunk.push_back(std::move(gui.backlog.front()));
            gui.backlog.pop_front();
        }
        Render(log, chunk);
        if (!all && Clock::now() >= deadline) {
            break;
        }
    }
    Queue& q = SharedQueue();
    std::lock_guard lock(q.mutex);
    if (gui.backlog.empty() && q.lines.empty() && q.dropped == 0) {
        return;
    }
    if (all || q.drainPosted) {
        PostDrainOnce<&DrainPosted>(q.drainPosted);
        return;
    }
    // More is waiting after a full slice: the next slice comes after a short pause, so input,
    // timers and painting get the thread, and on a busy machine the scheduler still sees a GUI
    // thread that sleeps now and then.
    q.drainPosted = true;
    QTimer::singleShot(kPauseBetweenSlices, Qt::PreciseTimer, QCoreApplication::instance(),
                       &DrainPosted);
}

void Append(QString text, uint8_t flags) {
    if (text.isEmpty()) {
        return;
    }
    // The text control keeps line breaks as one character; the bound counts them as two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (IsErrorLine(text)) {
        flags |= kError;
    }
    if (!OnGuiThread()) {
        Enqueue(std::move(text), flags | kWorker);
        return;
    }
    Enqueue(std::move(text), flags);
    DrainSlice(true);
}

// The library's status table gives every code its text; the console only translates it. This
// list carries those texts to the translation files (lupdate reads the literals), keyed by the
// library's names; a test checks each against the library's table.
struct StatusTranslation {
    uint32_t code;
    const char* text;
};
[[maybe_unused]] constexpr StatusTranslation kStatusTranslations[] = {
    {RF_OK, QT_TRANSLATE_NOOP("ResultLog", "SUCCESS")},
    {RF_FAIL, QT_TRANSLATE_NOOP("ResultLog", "FAILURE")},
    {RF_NO_CARD, QT_TRANSLATE_NOOP("ResultLog", "Not find any Card!")},
    {RF_ERR_NOT_CONNECTED, QT_TRANSLATE_NOOP("ResultLog", "Check device is connected!")},
    {RF_ERR_PORT_NOT_OPEN, QT_TRANSLATE_NOOP("ResultLog", "Device connected error!")},
    {RF_ERR_PORT_KIND, QT_TRANSLATE_NOOP("ResultLog", "Device port error!")},
    {RF_ERR_PROTOCOL, QT_TRANSLATE_NOOP("ResultLog", "Protocol select error!")},
    {RF_ERR_TIMEOUT, QT_TRANSLATE_NOOP("ResultLog", "Communication over time!")},
    {RF_ERR_CHECKSUM, QT_TRANSLATE_NOOP("ResultLog", "Communication verify error!")},
    {RF_ERR_LENGTH, QT_TRANSLATE_NOOP("ResultLog", "Communication length error!")},
    {RF_ERR_ECHO, QT_TRANSLATE_NOOP("ResultLog", "Communication command error!")},
    {0x0002, QT_TRANSLATE_NOOP("ResultLog", "Unknow error!")},  // any code outside the table
};

}  // namespace

void SetLogWindow(QPlainTextEdit* log) {
    Gui().log = log;
    Gui().backlog.clear();
    Queue& q = SharedQueue();
    std::lock_guard lock(q.mutex);
    q.lines.clear();
    q.dropped = 0;
}

int LogLength(const QPlainTextEdit* log) {
    const QTextDocument* doc = log->document();
    // characterCount() includes one separator per block and a final one.
    const int chars = doc->characterCount() - 1;
    const int breaks = doc->blockCount() - 1;
    return chars + breaks;
}

void AppendInfo(const QString& text) {
    Append(text, 0);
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

void AppendWorkerInfo(const QString& text) {
    Append(text, kWorker);
}

void AppendWorkerInfo(const std::string& text) {
    AppendWorkerInfo(QString::fromStdString(text));
}

QString ResultLine(uint32_t status) {
    const QString digits =
        QString::number(status, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    // The texts are the source texts; the line shows them in the interface's language.
    return QLatin1String("0x") + digits + QLatin1String(": ") +
           QCoreApplication::translate("ResultLog", lumarc_status_text(status));
}

void ReportResult(uint32_t status) {
    // "No card" is the reader's answer, not a fault: the errors-only filter leaves it out.
    const uint8_t flags = status != 0 && status != 0xFF ? kError : 0;
    Append(ResultLine(status), flags);
}

void ClearLog() {
    if (!OnGuiThread()) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app, [] { ClearLog(); }, Qt::QueuedConnection);
        }
        return;
    }
    // Lines logged before the clear go with it.
    DrainSlice(true);
    if (QPlainTextEdit* log = Gui().log) {
        log->clear();
    }
}

void FlushLog() {
    if (OnGuiThread()) {
        DrainSlice(true);
    }
}

QString LogTextWithTimes() {
    QString text;
    QPlainTextEdit* log = Gui().log;
    if (log == nullptr) {
        return text;
    }
    const QTextDocument* doc = log->document();
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
        if (block == doc->lastBlock() && block.length() <= 1) {
            break;
        }
        const QString time = LineTime(block);
        text += (time.isEmpty() ? QString(12, QLatin1Char(' ')) : time) + QLatin1Char(' ') +
                block.text() + QLatin1Char('\n');
    }
    return text;
}

bool SaveLog(const QString& path, QString* error) {
    FlushLog();
    QSaveFile file(path);
    const QByteArray bytes = LogTextWithTimes().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error != nullptr) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

void SetLogErrorsOnly(bool errorsOnly) {
    GuiState& gui = Gui();
    gui.errorsOnly = errorsOnly;
    QPlainTextEdit* log = gui.log;
    if (log == nullptr) {
        return;
    }
    QTextDocument* doc = log->document();
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
        const LineData* data = DataOf(block);
        SetBlockVisible(block, data == nullptr || !Hidden(data->flags));
    }
    doc->markContentsDirty(0, doc->characterCount());
    log->viewport()->update();
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

bool LogErrorsOnly() {
    return Gui().errorsOnly;
}

bool IsErrorLine(const QString& line) {
    static const QRegularExpression error(
        QStringLiteral("^Err:|error|\\bfail(ed|ure)?\\b(?!: 0\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return error.match(line).hasMatch();
}

QString LineTime(const QTextBlock& block) {
    const LineData* data = DataOf(block);
    return data != nullptr ? FormatTime(data->msecs) : QString();
}

LogTotals LogCounters() {
    return g_totals;
}

std::pair<QString, int> SplitRepeat(const QString& line) {
    static const QRegularExpression repeat(QStringLiteral("^(.*) \\(×(\\d+)\\)$"));
    const QRegularExpressionMatch match = repeat.match(line);
    if (!match.hasMatch()) {
        return {line, 1};
    }
    return {match.captured(1), match.captured(2).toInt()};
}
