// The HID port: a hidraw device, or a virtual device behind a SOCK_SEQPACKET socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cx_base_port.h"

namespace lumarc {

class CxHid final : public CxBasePort {
  public:
    // How long a virtual device may take to answer one report call.
    static constexpr uint32_t kDefaultAnswerMs = 2000;
    // What a reader may take beyond an exchange's time-out to hand over its report.
    static constexpr uint32_t kTurnaroundMs = 500;

    CxHid() = default;
    ~CxHid() override;

    bool IsOpen() const override;
    // Sends one output report; buffer byte 0 is the report ID. `count` on success, 0 on failure.
    int32_t Write(const uint8_t* report, int32_t count) override;
    // Fetches one input report into a buffer of `capacity` bytes whose byte 0 holds the report
    // ID asked for. The number of bytes received (report ID included), 0 on failure.
    int32_t Read(uint8_t* report, int32_t capacity) override;
    // Stored only: the report calls wait for the device themselves.
    bool SetTimeouts(uint32_t total, uint32_t gap) override;
    bool Purge() override;
    void Close() override;

    // Opens a hidraw node or connects to a virtual device's socket, closing an open one first.
    // Either is taken for exclusive use (an advisory lock, as on serial ports): false when
    // another port, in this program or another, holds the device.
    bool Open(const std::string& path);
    // From now until EndExchange every report call of a virtual device shares one answer bound:
    // a request of many reports waits no longer than a request of one. With a time-out given
    // the bound is that time-out plus kTurnaroundMs, if shorter than the answer time-out.
    void BeginExchange(int32_t timeoutMs) override;
    void EndExchange() override;
    const std::string& Path() const { return path_; }
    // Whether the device went away behind an open port (unplugged, or the virtual device closed
    // its end); such a port can never carry a report again.
    bool HungUp();
    void SetAnswerTimeout(uint32_t ms) { answerMs_ = ms; }

  private:
    Clock::time_point Deadline() const;
    std::optional<std::vector<uint8_t>> AskVirtual(const std::vector<uint8_t>& request);
    int32_t EmptyIsRefused(int32_t count);

    int fd_ = -1;
    int lockFd_ = -1;  // holds the lock of a virtual device
    bool virtual_ = false;
    bool inExchange_ = false;
    Clock::time_point exchangeDeadline_{};
    std::string path_;
    uint32_t totalMs_ = 200;
    uint32_t gapMs_ = 30;
    uint32_t answerMs_ = kDefaultAnswerMs;
};

}  // namespace lumarc
