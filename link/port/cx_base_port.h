// The port family: one serial port and one HID port, each behind the same small interface, so
// the exchange routines (and the fuzz harnesses) can run against any byte source.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace lumarc {

// Why the last transfer of a port came up short.
enum class IoFault : uint8_t {
    None,
    TimedOut,  // nothing (more) came in time, or the output stayed stalled
    Refused,   // the device answered, but refused the report
    Gone,      // the device went away: hang-up, unplugged, the peer closed its end
};

class CxBasePort {
  public:
    using Clock = std::chrono::steady_clock;
    // A time-out value meaning "no bound".
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

    CxBasePort() = default;
    CxBasePort(const CxBasePort&) = delete;
    CxBasePort& operator=(const CxBasePort&) = delete;
    virtual ~CxBasePort() = default;

    virtual bool IsOpen() const = 0;
    // Bytes written; 0 when closed or `count` is not positive.
    virtual int32_t Write(const uint8_t* buffer, int32_t count) = 0;
    // Bytes read; 0 when closed, `count` is not positive or nothing arrived. A short count means
    // the wait ended (time-out, gap, or the peer went away) with what had arrived.
    virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;
    // `total` bounds a whole read (kNoLimit: none); `gap` bounds the pause between bytes once
    // one has arrived (0: none).
    virtual bool SetTimeouts(uint32_t total, uint32_t gap) = 0;
    // Discards whatever is pending in both directions.
    virtual bool Purge() = 0;
    virtual void Close() = 0;

    // Waits until bytes can be read or `deadline` passes, then takes what is there, at most
    // `capacity` bytes, in one read. 0 when nothing came; LastFault() says why.
    virtual int32_t ReadAvailable(uint8_t* buffer, int32_t capacity, Clock::time_point deadline) {
        (void)deadline;
        return Read(buffer, capacity);
    }
    // Whether received bytes wait to be read; a port that cannot tell says yes.
    virtual bool InputPending() { return true; }
    // Time the line takes to carry `count` characters, in microseconds; 0 when unknown.
    virtual uint64_t WireTimeUs(int32_t count) const {
        (void)count;
        return 0;
    }

    // Brackets the report calls of one exchange, for ports that bound them together; the
    // exchange's time-out (negative: none given) may shorten that bound.
    virtual void BeginExchange(int32_t timeoutMs) { (void)timeoutMs; }
    virtual void EndExchange() {}

    IoFault LastFault() const { return fault_; }
    // The errno of the last failed open or line setting (EBUSY: held by another port); 0 after
    // a successful open.
    int OpenError() const { return openError_; }
    // Set when an exchange ended before the line was known to be quiet (time-out, a broken or
    // over-long frame): what the reader still sends belongs to no request. `settle`: how long
    // from now an answer may still start (a reply can be as late again as the time-out it
    // missed).
    void MarkUnclean(Clock::duration settle = Clock::duration::zero()) {
        unclean_ = true;
        uncleanAt_ = Clock::now();
        settleUntil_ = uncleanAt_ + settle;
    }
    // Whether the last exchange was unclean; when it ended, and until when an answer may still
    // start.
    bool TakeUnclean(Clock::time_point& endedAt, Clock::time_point& settleUntil) {
        const bool was = unclean_;
        unclean_ = false;
        endedAt = uncleanAt_;
        settleUntil = settleUntil_;
        return was;
    }

  protected:
    // Serialises single reads, writes and Close of one port object.
    std::mutex lock_;
    IoFault fault_ = IoFault::None;
    int openError_ = 0;
    bool unclean_ = false;
    Clock::time_point uncleanAt_{};
    Clock::time_point settleUntil_{};
};

}  // namespace lumarc
