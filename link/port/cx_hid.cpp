// The HID port over whichever transport the backend opened for the device.
#include "cx_hid.h"

#include <algorithm>

namespace lumarc {

CxHid::~CxHid() {
    Close();
}

bool CxHid::IsOpen() const {
    return transport_ != nullptr;
}

bool CxHid::HungUp() {
    std::lock_guard guard(lock_);
    return transport_ != nullptr && transport_->HungUp();
}

bool CxHid::Open(const std::string& path) {
    // The old transport goes first, since its exclusive hold could make reopening the same path
    // fail as busy. A failed open therefore leaves the port closed.
    Close();
    int error = 0;
    auto transport = OpenHidTransport(path, error);
    std::lock_guard guard(lock_);
    if (!transport) {
        openError_ = error;
        return false;
    }
    transport_ = std::move(transport);
    openError_ = 0;
    path_ = path;
    fault_ = IoFault::None;
    return true;
}

void CxHid::BeginExchange(int32_t timeoutMs) {
    uint32_t bound = answerMs_;
    if (timeoutMs >= 0) {
        // With the default 2000 ms answer bound, a time-out of 300 gives 800 ms, while 5000 stays
        // at 2000. The cast is reached only for non-negative values, so the sum cannot wrap.
        bound = std::min(bound, static_cast<uint32_t>(timeoutMs) + kTurnaroundMs);
    }
    inExchange_ = true;
    exchangeDeadline_ = Clock::now() + std::chrono::milliseconds(bound);
}

void CxHid::EndExchange() {
    inExchange_ = false;
}

// Inside an exchange all calls get the same fixed instant, so time spent on one report is gone for
// the next. Outside, each call starts a fresh bound.
CxBasePort::Clock::time_point CxHid::Deadline() const {
    return inExchange_ ? exchangeDeadline_ : Clock::now() + std::chrono::milliseconds(answerMs_);
}

int32_t CxHid::Write(const uint8_t* report, int32_t count) {
    std::lock_guard guard(lock_);
    fault_ = IoFault::None;
    if (!transport_ || report == nullptr || count <= 0) {
        return 0;
    }
    fault_ = transport_->Output(report, count, Deadline());
    // May destroy the transport, so the result below is taken from fault_, which outlives it.
    DropIfUnusable();
    return fault_ == IoFault::None ? count : 0;
}

int32_t CxHid::Read(uint8_t* report, int32_t capacity) {
    std::lock_guard guard(lock_);
    fault_ = IoFault::None;
    if (!transport_ || report == nullptr || capacity <= 0) {
        return 0;
    }
    int32_t got = 0;
    fault_ = transport_->Input(report, capacity, Deadline(), got);
    DropIfUnusable();
    if (fault_ != IoFault::None) {
        return 0;
    }
    // The clamp keeps a transport's count within the caller's buffer; zero or less becomes a
    // refused read.
    return EmptyIsRefused(std::clamp(got, 0, capacity));
}

int32_t CxHid::EmptyIsRefused(int32_t count) {
    // A device that answers with an empty report gave none: a read of nothing always says why.
    if (count == 0) {
        fault_ = IoFault::Refused;
    }
    return count;
}

bool CxHid::SetTimeouts(uint32_t total, uint32_t gap) {
    totalMs_ = total;
    gapMs_ = gap;
    return true;
}

bool CxHid::Purge() {
    return true;
}

void CxHid::DropIfUnusable() {
    if (transport_ && !transport_->Usable()) {
        Drop();
    }
}

// Callers hold lock_, which is not recursive, so this must not call Close. fault_ is left alone so
// the failed call can still report its cause.
void CxHid::Drop() {
    transport_.reset();
    inExchange_ = false;
    path_.clear();
}

void CxHid::Close() {
    std::lock_guard guard(lock_);
    Drop();
}

}  // namespace lumarc
