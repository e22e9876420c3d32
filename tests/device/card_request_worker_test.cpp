#include "pages/device/card_request_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace device {
namespace {

// A reader that answers card searches from a script (the last entry repeats) and can hold a
// search until the test lets it go. It counts searches in flight to catch two workers at once.
class ScriptedReader {
  public:
    explicit ScriptedReader(std::vector<uint32_t> statuses) : statuses_(std::move(statuses)) {}

    uint32_t Find(TypeACardInfo& info) {
        const int inFlight = ++inFlight_;
        int seen = maxInFlight_.load();
        while (inFlight > seen && !maxInFlight_.compare_exchange_weak(seen, inFlight)) {
        }
        std::unique_lock lock(mutex_);
        ++searches_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        const uint32_t status = statuses_[std::min(next_, statuses_.size() - 1)];
        ++next_;
        lock.unlock();
        if (status == 0) {
            const uint8_t uid[] = {0x12, 0x34, 0x56, 0x78};
            std::copy(std::begin(uid), std::end(uid), info.uid);
            info.uidLength = 4;
            info.atqa[0] = 0x04;
            info.sak = 0x08;
        }
        --inFlight_;
        return status;
    }

    void Hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    void WaitForSearches(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return searches_ >= n; });
    }
    int MaxInFlight() const { return maxInFlight_.load(); }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint32_t> statuses_;
    std::size_t next_ = 0;
    int searches_ = 0;
    bool held_ = false;
    std::atomic<int> inFlight_{0};
    std::atomic<int> maxInFlight_{0};
};

// Collects what the worker hands to its owner.
class Owner {
  public:
    void Line(const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        changed_.notify_all();
    }
    void Finished() {
        std::lock_guard lock(mutex_);
        ++finished_;
        changed_.notify_all();
    }
    void WaitForLines(std::size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return lines_.size() >= n; });
    }
    void WaitForFinished(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return finished_ >= n; });
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int FinishedCount() {
        std::lock_guard lock(mutex_);
        return finished_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    int finished_ = 0;
};

struct Fixture {
    explicit Fixture(std::vector<uint32_t> statuses)
        : reader(std::move(statuses)),
          worker(
              std::in_place, [this](TypeACardInfo& info) { return reader.Find(info); },
              [this](const std::string& line) { owner.Line(line); }, [this] { owner.Finished(); }) {
    }
    ScriptedReader reader;
    Owner owner;
    std::optional<CardRequestWorker> worker;
};

TEST(CardRequestWorker, LogsOneLinePerPassUntilStopped) {
    Fixture f({0, 0xFF, 0x1004, 0xFF});
    f.worker->Start();
    EXPECT_TRUE(f.worker->Running());
    f.owner.WaitForLines(4);
    f.worker->Stop();
    EXPECT_FALSE(f.worker->Running());
    f.worker->Join();

    const std::vector<std::string> lines = f.owner.Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "UID:12345678; ATQA=0400; SAK=08;");
    EXPECT_EQ(lines[1], "Not Find Card! (0x00FF)");
    EXPECT_EQ(lines[2], "Unknow Error! (0x1004)");
    for (std::size_t i = 3; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "Not Find Card! (0x00FF)");
    EXPECT_EQ(f.owner.FinishedCount(), 1);
}

TEST(CardRequestWorker, StopDuringASearchEndsAfterThatPassesLine) {
    Fixture f({0xFF});
    f.reader.Hold();
    f.worker->Start();
    f.reader.WaitForSearches(1);
    f.worker->Stop();
    EXPECT_EQ(f.owner.FinishedCount(), 0);  // still inside its pass
    f.reader.Release();
    f.owner.WaitForFinished(1);
    f.worker->Join();
    EXPECT_EQ(f.owner.Lines(), std::vector<std::string>{"Not Find Card! (0x00FF)"});
}

TEST(CardRequestWorker, OnlyOneThreadRunsAtATime) {
    Fixture f({0xFF});
    f.worker->Start();
    f.worker->Start();  // already running: nothing more starts
    f.reader.WaitForSearches(2);

    // Restart while the old thread is inside a search: the new one waits for it.
    f.reader.Hold();
    f.reader.WaitForSearches(3);
    f.worker->Stop();
    std::thread releaser([&] { f.reader.Release(); });
    f.worker->Start();
    releaser.join();
    EXPECT_EQ(f.owner.FinishedCount(), 1);  // the first thread ended before the second began
    f.reader.WaitForSearches(6);
    f.worker->Stop();
    f.worker->Join();

    EXPECT_EQ(f.reader.MaxInFlight(), 1);
    EXPECT_EQ(f.owner.FinishedCount(), 2);
}

TEST(CardRequestWorker, DestroyingARunningWorkerStopsAndJoinsIt) {
    Fixture f({0xFF});
    f.worker->Start();
    f.owner.WaitForLines(2);
    f.worker.reset();
    // The thread has ended: its final notice came before the destructor returned.
    EXPECT_EQ(f.owner.FinishedCount(), 1);
}

TEST(CardRequestWorker, JoinWithoutStartReturns) {
    Fixture f({0});
    f.worker->Join();
    f.worker->Stop();
    EXPECT_EQ(f.owner.FinishedCount(), 0);
}

// The pause ends 10 ms after the pass, less the previous wake-up's lateness, within a bound.
TEST(CardRequestWorker, PauseDeadlineMakesUpLatenessWithinABound) {
    using namespace std::chrono;
    using W = CardRequestWorker;
    const W::Clock::time_point end{seconds(100)};
    const struct {
        W::Clock::duration lateness;
        W::Clock::duration pause;
    } cases[] = {
        {microseconds(0), milliseconds(10)},
        {microseconds(300), microseconds(9700)},
        {W::kMaxCatchUp, W::kPause - W::kMaxCatchUp},
        {seconds(2), W::kPause - W::kMaxCatchUp},  // after a stall: no burst of passes
        {microseconds(-50), milliseconds(10)},     // never a longer pause for an early wake
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(duration_cast<microseconds>(c.lateness).count());
        EXPECT_EQ(W::PauseDeadline(end, c.lateness) - end, c.pause);
    }
}

}  // namespace
}  // namespace device
