// Bounded waits on a descriptor: one absolute deadline, kept across EINTR.
#pragma once

#include <chrono>
#include <cstdint>

namespace lumarc::linux_port {

using Clock = std::chrono::steady_clock;

enum class WaitResult { Ready, TimedOut, Gone };

// Waits until `fd` has data (or, with `forWrite`, room), the deadline passes, or the peer hangs
// up or fails. Clock::time_point::max() waits without a bound. Never returns before the deadline
// with TimedOut.
WaitResult WaitFor(int fd, Clock::time_point deadline, bool forWrite = false);

// The deadline `ms` milliseconds from `from`.
inline Clock::time_point After(Clock::time_point from, uint32_t ms) {
    return from + std::chrono::milliseconds(ms);
}

}  // namespace lumarc::linux_port
