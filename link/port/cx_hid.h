// The HID port: one reader's reports over the transport its device needs (on Linux a hidraw
// node or a virtual device's socket), every report call bounded by a deadline.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cx_base_port.h"
#include "hid_transport.h"

namespace lumarc {

class CxHid final : public CxBasePort {
  public:
    // How long a device may take to answer one report call.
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
    // another port, in this program or another, holds the device. A call the device does not
    // answer in time fails as a time-out; when the transport cannot abandon it (a report ioctl
    // still running), the port closes, as if the device had gone.
    bool Open(const std::string& path);
    // From now until EndExchange every report call shares one answer bound:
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
    int32_t EmptyIsRefused(int32_t count);
    // Gives up a transport that can carry no further report. Called with the lock held.
    void DropIfUnusable();
    void Drop();

    std::unique_ptr<HidTransport> transport_;
    bool inExchange_ = false;
    Clock::time_point exchangeDeadline_{};
    std::string path_;
    uint32_t totalMs_ = 200;
    uint32_t gapMs_ = 30;
    uint32_t answerMs_ = kDefaultAnswerMs;
};

}  // namespace lumarc
