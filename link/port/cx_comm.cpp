// The serial port's rules that hold on every platform: default time-outs, and when a read
// gives up. The backends (link/port/<platform>/cx_comm.cpp) make the calls.
#include "cx_comm.h"

#include <algorithm>

namespace lumarc {

bool CxComm::Setup() {
    if (!IsOpen()) {
        return false;
    }
    return SetTimeouts(200, 0) && Purge();
}

bool CxComm::SetTimeouts(uint32_t total, uint32_t gap) {
    if (!IsOpen()) {
        return false;
    }
    totalMs_ = total;
    gapMs_ = gap;
    return true;
}

uint64_t CxComm::WireTimeUs(int32_t count) const {
    return LineTimeUs(mode_, count);
}

CxComm::Clock::time_point CxComm::ReadDeadline(Clock::time_point start, Clock::time_point lastByte,
                                               int32_t got) const {
    auto deadline = totalMs_ == kNoLimit ? Clock::time_point::max()
                                         : start + std::chrono::milliseconds(totalMs_);
    // The gap runs from the last byte; with no total bound it bounds the first byte too.
    if (gapMs_ != 0 && (got > 0 || totalMs_ == kNoLimit)) {
        deadline = std::min(deadline, lastByte + std::chrono::milliseconds(gapMs_));
    }
    return deadline;
}

}  // namespace lumarc
