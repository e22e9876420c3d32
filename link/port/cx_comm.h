// The serial port. Platform calls live in the backend (link/port/<platform>/cx_comm.cpp).
#pragma once

#include <memory>
#include <string>

#include "cx_base_port.h"
#include "serial_mode.h"

namespace lumarc {

class CxComm final : public CxBasePort {
  public:
    CxComm();
    ~CxComm() override;

    bool IsOpen() const override;
    int32_t Write(const uint8_t* buffer, int32_t count) override;
    int32_t Read(uint8_t* buffer, int32_t count) override;
    // With `total` kNoLimit and a gap, the gap also bounds the wait for the first byte, so no
    // read can wait forever.
    bool SetTimeouts(uint32_t total, uint32_t gap) override;
    bool Purge() override;
    void Close() override;
    int32_t ReadAvailable(uint8_t* buffer, int32_t capacity, Clock::time_point deadline) override;
    bool InputPending() override;
    // From the line settings last applied: start bit, data bits, parity bit, stop bits.
    uint64_t WireTimeUs(int32_t count) const override;

    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Name() const { return name_; }
    // A write waits for room at most the bytes' wire time plus this margin: a port whose output
    // is stalled (suspended, or hardware flow control with nobody raising CTS) gives up.
    static constexpr uint32_t kWriteMarginMs = 100;

    // Opens the port named by SetName for exclusive use, closing an open one first.
    bool Open();
    // Applies the line settings in raw mode; settings the device cannot carry make it fail.
    bool ApplyMode(const SerialMode& mode);
    // Default time-outs (total 200 ms, no gap) and an empty pipe in both directions.
    bool Setup();

  private:
    // When a read that started at `start` and has `got` bytes, the last at `lastByte`, gives
    // up: the total bound, and the gap once bytes came (or from the start without a total).
    Clock::time_point ReadDeadline(Clock::time_point start, Clock::time_point lastByte,
                                   int32_t got) const;

    // The platform's handle of the open port, defined by the backend.
    struct Native;
    std::unique_ptr<Native> native_;
    std::string name_;
    uint32_t totalMs_ = 0;
    uint32_t gapMs_ = 0;
    SerialMode mode_{9600, Parity::None, 8, StopBits::One};
};

}  // namespace lumarc
