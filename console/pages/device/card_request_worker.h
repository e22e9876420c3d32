// The automatic card request of the device settings page: a thread that searches for an
// ISO14443A card over and over and hands one log line per pass to its owner.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "lumarc.h"

namespace device {

class CardRequestWorker {
  public:
    using Find = std::function<uint32_t(TypeACardInfo& info)>;
    using Line = std::function<void(const std::string& line)>;
    using Finished = std::function<void()>;

    // `find` runs one card search; `line` takes each pass's log line and `finished` is told
    // once when the thread ends. Both are called on the worker thread, so they must hand their
    // work to the GUI thread without waiting for it.
    CardRequestWorker(Find find, Line line, Finished finished);
    // Stops the thread and waits for its last pass: nothing runs against a destroyed owner.
    ~CardRequestWorker();

    CardRequestWorker(const CardRequestWorker&) = delete;
    CardRequestWorker& operator=(const CardRequestWorker&) = delete;

    // Starts the passes. While a thread is still running its passes this does nothing; a thread
    // that was asked to stop is waited for first, so only one ever runs.
    void Start();
    // Asks the thread to stop after its current pass; returns at once.
    void Stop();
    // Waits for the thread to end (nothing to wait for when none was started).
    void Join();
    // True from Start until Stop.
    bool Running() const;

    using Clock = std::chrono::steady_clock;

    // Pause between two passes.
    static constexpr std::chrono::milliseconds kPause{10};
    // How much of a late wake-up the next pause makes up at most: after a stall the passes
    // do not come in a burst.
    static constexpr std::chrono::milliseconds kMaxCatchUp{2};

    // When the pause after a pass that ended at `passEnd` ends: kPause later, less the lateness
    // of the previous wake-up (bounded by kMaxCatchUp), so the rate holds on a busy machine.
    static Clock::time_point PauseDeadline(Clock::time_point passEnd, Clock::duration lateness);

  private:
    void Run();

    Find find_;
    Line line_;
    Finished finished_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;
    std::thread thread_;
};

}  // namespace device
