#include "frame_trace.h"

#include <atomic>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>

#include "busy.h"

#if __has_include("lumarc_trace.h")
#include "lumarc_trace.h"
#define LUMARC_HAVE_TRACE 1
#endif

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

void Drain();

void PostDrainLocked(FrameQueue& q) {
    if (q.drainPosted) {
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        q.drainPosted = true;
        QMetaObject::invokeMethod(
            app, [] { Drain(); }, Qt::QueuedConnection);
    }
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
    for (const QString& line : lines) {
        text += line;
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

#ifdef LUMARC_HAVE_TRACE
void TraceCallback(const char* line, void*) {
    // Runs inside an export: no library call, no waiting for the GUI.
    NoteReaderExchange();
    PostFrameLine(line);
}
#endif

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
    PostDrainLocked(q);
}

void InstallFrameTrace() {
#ifdef LUMARC_HAVE_TRACE
    static const bool installed = [] {
        lumarc_set_trace(&TraceCallback, nullptr);
        return true;
    }();
    (void)installed;
#endif
}

CFramesDock::CFramesDock(QWidget* parent) : QDockWidget(tr("Frames"), parent) {
    setObjectName(QStringLiteral("framesDock"));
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
    if (!TraceAvailable()) {
        view_->setPlaceholderText(tr("This build of the library offers no frame trace."));
    }
    setWidget(view_);
    Queue().dock = this;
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

bool CFramesDock::TraceAvailable() {
#ifdef LUMARC_HAVE_TRACE
    return true;
#else
    return false;
#endif
}

void CFramesDock::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    g_viewShown = true;
}

void CFramesDock::hideEvent(QHideEvent* event) {
    QDockWidget::hideEvent(event);
    g_viewShown = false;
}
