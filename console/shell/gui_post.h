// Handing work from a worker thread to the GUI thread.
#pragma once

#include <functional>

class QObject;

// Runs `work` on the GUI thread from its event loop, in the order posted, unless `context`
// has been destroyed by then. Any thread; never waits for the GUI.
//
// The work and what it captured pass through one std::mutex that both threads take, so
// everything the worker wrote before posting is visibly ordered before the GUI reads it (a
// posted functor alone passes through Qt's event queue, whose locking ThreadSanitizer cannot
// see).
void PostToGui(QObject* context, std::function<void()> work);
