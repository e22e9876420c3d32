#include "busy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

namespace {

struct BusyState {
    QPointer<QStatusBar> bar;
    bool busy = false;
};

BusyState& State() {
    static BusyState state;
    return state;
}

void EndBusy() {
    BusyState& s = State();
    if (!s.busy) {
        return;
    }
    s.busy = false;
    QApplication::restoreOverrideCursor();
    if (s.bar != nullptr && s.bar->currentMessage() == BusyText()) {
        s.bar->clearMessage();
    }
}

// Sees button presses in the page host before the button does.
class PressWatcher : public QObject {
  public:
    explicit PressWatcher(QWidget* area) : QObject(area), area_(area) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!Presses(event)) {
            return false;
        }
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button != nullptr && button->isEnabled() && area_->isAncestorOf(button)) {
            NoteReaderExchange();
        }
        return false;
    }

  private:
    static bool Presses(QEvent* event) {
        if (event->type() == QEvent::MouseButtonRelease) {
            return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        }
        if (event->type() == QEvent::KeyRelease || event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        return false;
    }

    QWidget* area_;
};

}  // namespace

void WatchForBusyHandlers(QWidget* area) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(new PressWatcher(area));
    }
}

QString ReadyText() {
    return QCoreApplication::translate("MainFrame", "Ready");
}

QString BusyText() {
    return QCoreApplication::translate("MainFrame", "Busy…");
}

void SetBusyStatusBar(QStatusBar* bar) {
    State().bar = bar;
}

void NoteReaderExchange() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread() ||
        qobject_cast<QApplication*>(app) == nullptr) {
        return;
    }
    BusyState& s = State();
    if (s.busy) {
        return;
    }
    s.busy = true;
    QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    if (s.bar != nullptr) {
        s.bar->showMessage(BusyText());
        // The event loop is not running until the handler returns: paint now.
        s.bar->repaint();
    }
    // Runs as soon as the event loop gets control back.
    QTimer::singleShot(0, app, [] { EndBusy(); });
}

bool ReaderBusy() {
    return State().busy;
}
