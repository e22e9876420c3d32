// Handing work from a worker thread to the GUI thread.
#pragma once

#include <functional>

#include <QCoreApplication>

class QObject;

// Runs `work` on the GUI thread from its event loop, in the order posted, unless `context`
// has been destroyed by then. Any thread; never waits for the GUI.
//
// The work and what it captured pass through one std::mutex that both threads take, so
// everything the worker wrote before posting is visibly ordered before the GUI reads it (a
// posted functor alone passes through Qt's event queue, whose locking ThreadSanitizer cannot
// see).
void PostToGui(QObject* context, std::function<void()> work);

// Posts `Drain` to the GUI thread's event loop unless one is already on its way. For queues
// that batch what workers hand over: call it with the queue's lock held; `posted` is the
// queue's flag, which `Drain` clears under the same lock before it takes the queue. Never
// waits: a worker must not wait for a GUI that may be waiting for it.
template <void (*Drain)()>
void PostDrainOnce(bool& posted) {
    if (posted) {
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        posted = true;
        // Captureless: the posted call holds no data the GUI could read before it takes the
        // queue's lock (the function is part of the type, not a stored pointer).
        QMetaObject::invokeMethod(
            app, [] { Drain(); }, Qt::QueuedConnection);
    }
}
