/*
 * Workers append to one mutex-guarded queue, and a single queued call on the GUI thread empties it
 * in a batch.
 */
#include "gui_post.h"

#include <mutex>
#include <utility>
#include <vector>

#include <QPointer>

namespace {

struct Pending {
    QPointer<QObject> context;
    std::function<void()> work;
};

struct Handoff {
    std::mutex mutex;
    std::vector<Pending> items;
    bool drainPosted = false;
};

Handoff& Queue() {
    static Handoff handoff;
    return handoff;
}

void Drain() {
    std::vector<Pending> items;
    {
        Handoff& q = Queue();
        std::lock_guard lock(q.mutex);
        q.drainPosted = false;
        // Taking the whole queue lets the items run without the lock, so work may itself call
        // PostToGui; with the flag already cleared, that post schedules another drain.
        items.swap(q.items);
    }
    for (Pending& item : items) {
        // An earlier item may have destroyed a later one's context.
        if (!item.context.isNull()) {
            item.work();
        }
    }
}

}  // namespace

void PostToGui(QObject* context, std::function<void()> work) {
    Handoff& q = Queue();
    std::lock_guard lock(q.mutex);
    q.items.push_back({QPointer<QObject>(context), std::move(work)});
    PostDrainOnce<&Drain>(q.drainPosted);
}
