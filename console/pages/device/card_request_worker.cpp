#include "pages/device/card_request_worker.h"

#include <algorithm>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "pages/device/device_logic.h"

namespace device {

CardRequestWorker::CardRequestWorker(Find find, Line line, Finished finished)
    : find_(std::move(find)), line_(std::move(line)), finished_(std::move(finished)) {}

CardRequestWorker::~CardRequestWorker() {
    Stop();
    Join();
}

void CardRequestWorker::Start() {
    {
        std::lock_guard lock(mutex_);
        if (running_)
            return;
    }
    Join();
    std::lock_guard lock(mutex_);
    running_ = true;
    thread_ = std::thread(&CardRequestWorker::Run, this);
}

void CardRequestWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
}

void CardRequestWorker::Join() {
    if (thread_.joinable())
        thread_.join();
}

bool CardRequestWorker::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

CardRequestWorker::Clock::time_point CardRequestWorker::PauseDeadline(Clock::time_point passEnd,
                                                                      Clock::duration lateness) {
    const Clock::duration catchUp =
        std::clamp<Clock::duration>(lateness, Clock::duration::zero(), kMaxCatchUp);
    return passEnd + kPause - catchUp;
}

void CardRequestWorker::Run() {
#ifdef __linux__
    // The default 50 us timer slack would make every pause late by that much.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
#endif
    Clock::duration lateness = Clock::duration::zero();
    for (;;) {
        TypeACardInfo info{};
        const uint32_t status = find_(info);
        line_(CardRequestLine(status, info));
        // Absolute deadlines on the steady clock: an early wake-up cannot shorten the pause
        // and a late one is made up by the next.
        const Clock::time_point passEnd = Clock::now();
        const Clock::time_point deadline = PauseDeadline(passEnd, lateness);
        std::unique_lock lock(mutex_);
        // A stop during the pause ends the thread at once instead of after the pause.
        if (wake_.wait_until(lock, deadline, [this] { return !running_; }))
            break;
        lateness = Clock::now() - (passEnd + kPause);
    }
    finished_();
}

}  // namespace device
