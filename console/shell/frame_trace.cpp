#include "frame_trace.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>

#include "busy.h"
#include "gui_post.h"

#include "lumarc_trace.h"

namespace {

struct FrameQueue {
    std::mutex mutex;
    std::vector<QString> lines;
    std::size_t dropped = 0;
    bool drainPosted = false;
    QPointer<CFramesDock> dock;  // GUI thread only
};

FrameQueue& Queue() {
    static FrameQueue queue;
    return queue;
}

// Read by the callback on any thread: lines are only kept while the view is shown.
std::atomic<bool> g_viewShown{false};

// What to add to the trace's monotonic microseconds for the wall clock's, as the library's
// clock (steady_clock) and the message log's stand now.
qint64 WallClockOffsetMicros() {
    using std::chrono::duration_cast, std::chrono::microseconds;
    const auto mono = std::chrono::steady_clock::now().time_since_epoch();
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    return duration_cast<microseconds>(wall).count() - duration_cast<microseconds>(mono).count();
}

// "hh:mm:ss.zzz  +12.345 ms  tx RF_DevInfo -> 0x0000 RF_OK  | <device> <bytes>": the time as the
// log shows it, the time since the first frame shown, the library's words for the line, and
// the line's device and bytes.
QString ShownFrameLine(const QString& line, qint64 wallOffsetMicros) {
    static qint64 firstMicros = -1;  // GUI thread only
    const QStringList fields = line.split(QLatin1Char(' '));
    const QByteArray raw = line.toUtf8();
    const int32_t length = lumarc_trace_describe(raw.constData(), nullptr, 0);
    bool numeric = false;
    const qint64 micros = fields.isEmpty() ? 0 : fields[0].toLongLong(&numeric);
    if (length < 0 || fields.size() != 5 || !numeric) {
        return line;
    }
    QByteArray words(length + 1, '\0');
    lumarc_trace_describe(raw.constData(), words.data(), static_cast<uint32_t>(words.size()));
    words.resize(length);
    if (firstMicros < 0) {
        firstMicros = micros;
    }
    return QStringLiteral("%1  %2 ms  %3  | %4 %5")
        .arg(QDateTime::fromMSecsSinceEpoch((micros + wallOffsetMicros) / 1000)
                 .toString(QStringLiteral("hh:mm:ss.zzz")),
             QString::asprintf("%+.3f", double(micros - firstMicros) / 1000.0),
             QString::fromUtf8(words), fields[2], fields[3]);
}

void Drain() {
    std::vector<QString> lines;
    std::size_t dropped = 0;
    FrameQueue& q = Queue();
    {
        std::lock_guard lock(q.mutex);
        q.drainPosted = false;
        lines.swap(q.lines);
        std::swap(dropped, q.dropped);
    }
    CFramesDock* dock = q.dock;
    if (dock == nullptr || (lines.empty() && dropped == 0)) {
        return;
    }
    QString text;
    const qint64 wallOffset = WallClockOffsetMicros();
    for (const QString& line : lines) {
        text += ShownFrameLine(line, wallOffset);
        text += QLatin1Char('\n');
    }
    if (dropped > 0) {
        text += QCoreApplication::translate("FramesDock", "%1 frame lines dropped.").arg(dropped);
        text += QLatin1Char('\n');
    }
    text.chop(1);
    QPlainTextEdit* view = dock->View();
    QScrollBar* bar = view->verticalScrollBar();
    const bool following = bar->value() >= bar->maximum();
    // One edit for the whole batch.
    view->appendPlainText(text);
    if (following) {
        bar->setValue(bar->maximum());
    }
}

void TraceCallback(const char* line, void*) {
    // Runs inside an export: no library call, no waiting for the GUI.
    NoteReaderExchange();
    PostFrameLine(line);
}

}  // namespace

void PostFrameLine(const char* line) {
    if (line == nullptr || !g_viewShown.load(std::memory_order_relaxed)) {
        return;
    }
    QString text = QString::fromUtf8(line);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
    }
    FrameQueue& q = Queue();
    std::lock_guard lock(q.mutex);
    if (q.lines.size() >= static_cast<std::size_t>(kFrameQueueLimit)) {
        ++q.dropped;
    } else {
        q.lines.push_back(std::move(text));
    }
    PostDrainOnce<&Drain>(q.drainPosted);
}

void InstallFrameTrace() {
    static const bool installed = [] {
        lumarc_set_trace(&TraceCallback, nullptr);
        return true;
    }();
    (void)installed;
}

CFramesDock::CFramesDock(QWidget* parent) : QDockWidget(tr("Frames"), parent) {
    setObjectName(QStringLiteral("framesDock"));
    Queue().dock = this;
}

QPlainTextEdit* CFramesDock::View() {
    // Built when first needed: the view is off by default, and start-up need not pay for it.
    if (view_ == nullptr) {
        view_ = new QPlainTextEdit(this);
        view_->setObjectName(QStringLiteral("framesView"));
        view_->setReadOnly(true);
        view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        view_->setTabChangesFocus(true);
        view_->setUndoRedoEnabled(false);
        view_->setLineWrapMode(QPlainTextEdit::NoWrap);
        view_->setMaximumBlockCount(kFrameViewLines);
        QFont mono = QFont(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        view_->setFont(mono);
        setWidget(view_);
    }
    return view_;
}

CFramesDock::~CFramesDock() {
    g_viewShown = false;
    FrameQueue& q = Queue();
    if (q.dock == this) {
        q.dock = nullptr;
    }
}

void CFramesDock::Flush() {
    Drain();
}

void CFramesDock::showEvent(QShowEvent* event) {
    View();
    QDockWidget::showEvent(event);
    g_viewShown = true;
}

void CFramesDock::hideEvent(QHideEvent* event) {
    QDockWidget::hideEvent(event);
    g_viewShown = false;
}
