#include "wait.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

namespace lumarc::linux_port {
namespace {

constexpr long long kShortWaitNs = 20'000'000;

}  // namespace

WaitResult WaitFor(int fd, Clock::time_point deadline, bool forWrite) {
    const short wanted = forWrite ? POLLOUT : POLLIN;
    while (true) {
        timespec remaining{};
        timespec* bound = nullptr;
        if (deadline != Clock::time_point::max()) {
            auto now = Clock::now();
            if (now >= deadline) {
                return WaitResult::TimedOut;
            }
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
            // The kernel lets a poll run late by a thousandth of its length (2 ms on 2 s). A
            // long wait stops a little early and the loop finishes with a short one, whose
            // slack is a few microseconds: the wait ends at the deadline, never before it.
            if (ns > kShortWaitNs) {
                ns -= ns / 256;
            }
            remaining.tv_sec = static_cast<time_t>(ns / 1000000000);
            remaining.tv_nsec = static_cast<long>(ns % 1000000000);
            bound = &remaining;
        }
        pollfd p{fd, wanted, 0};
        int r = ppoll(&p, 1, bound, nullptr);
        if (r < 0) {
            if (errno == EINTR) {
                continue;  // the deadline stays where it was
            }
            return WaitResult::Gone;
        }
        if (r == 0) {
            continue;  // the loop re-checks the clock: ppoll may wake a hair early
        }
        // Data still pending takes precedence over a hang-up, so nothing that arrived is lost.
        if (p.revents & wanted) {
            return WaitResult::Ready;
        }
        return WaitResult::Gone;  // POLLHUP, POLLERR, POLLNVAL
    }
}

}  // namespace lumarc::linux_port
