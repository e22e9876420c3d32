#include "pages/device/card_request_worker.h"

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

void CardRequestWorker::Run() {
    for (;;) {
        TypeACardInfo info{};
        const uint32_t status = find_(info);
        line_(CardRequestLine(status, info));
        std::unique_lock lock(mutex_);
        // A stop during the pause ends the thread at once instead of after the pause.
        if (wake_.wait_for(lock, kPause, [this] { return !running_; }))
            break;
    }
    finished_();
}

}  // namespace device
