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
    bool exchange = false;  // an exchange outside any hold, until the event loop runs again
    int holds = 0;          // BusyHold objects alive
    bool shown = false;
};

BusyState& State() {
    static BusyState state;
    return state;
}

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread() &&
           qobject_cast<QApplication*>(app) != nullptr;
}

// Shows or clears the busy state to match the holds and the pending exchange.
void Update() {
    BusyState& s = State();
    const bool busy = s.exchange || s.holds > 0;
    if (busy == s.shown) {
        return;
    }
    s.shown = busy;
    if (busy) {
        QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        if (s.bar != nullptr) {
            s.bar->showMessage(BusyText());
            // The event loop may not run until the handler returns: paint now.
            s.bar->repaint();
        }
        return;
    }
    QApplication::restoreOverrideCursor();
    if (s.bar != nullptr && s.bar->currentMessage() == BusyText()) {
        s.bar->clearMessage();
    }
}

// Sees button presses in the page host before the button does, and hands the press to the
// button inside a hold: the busy state then lasts exactly as long as the handler, even when
// the handler lets the event loop run (a message box, a repaint that processes events).
class PressWatcher : public QObject {
  public:
    explicit PressWatcher(QWidget* area) : QObject(area), area_(area) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event == dispatching_ || !Presses(event)) {
            return false;
        }
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button == nullptr || !button->isEnabled() || !area_->isAncestorOf(button)) {
            return false;
        }
        const BusyHold hold;
        QEvent* outer = dispatching_;
        dispatching_ = event;
        // Delivered by the application as usual; this filter lets the event through there.
        QCoreApplication::sendEvent(watched, event);
        dispatching_ = outer;
        return true;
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
    QEvent* dispatching_ = nullptr;  // the press being handed to its button
};

}  // namespace

BusyHold::BusyHold() : active_(OnGuiThread()) {
    if (active_) {
        ++State().holds;
        Update();
    }
}

BusyHold::~BusyHold() {
    if (active_) {
        --State().holds;
        Update();
    }
}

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
    if (!OnGuiThread()) {
        return;
    }
    BusyState& s = State();
    if (s.exchange || s.holds > 0) {
        return;  // already busy; a hold ends it when its work ends
    }
    s.exchange = true;
    Update();
    // Runs as soon as the event loop gets control back.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        State().exchange = false;
        Update();
    });
}

bool ReaderBusy() {
    return State().shown;
}
