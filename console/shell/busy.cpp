#include "busy.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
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

}  // namespace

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
