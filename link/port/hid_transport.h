// How HID reports reach a reader. The backend (link/port/<platform>/) supplies the kinds its
// platform has; CxHid picks one when it opens a device and bounds every call with a deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "cx_base_port.h"

namespace lumarc {

class HidTransport {
  public:
    using Clock = std::chrono::steady_clock;

    HidTransport() = default;
    HidTransport(const HidTransport&) = delete;
    HidTransport& operator=(const HidTransport&) = delete;
    virtual ~HidTransport() = default;

    // Sends one output report (byte 0 the report ID), answered by `deadline`.
    virtual IoFault Output(const uint8_t* report, int32_t count, Clock::time_point deadline) = 0;
    // Fetches one input report of at most `capacity` bytes into `report`, whose byte 0 holds
    // the report ID asked for; `got` the bytes received, report ID included.
    virtual IoFault Input(uint8_t* report, int32_t capacity, Clock::time_point deadline,
                          int32_t& got) = 0;
    // Whether the device went away behind the open transport.
    virtual bool HungUp() = 0;
    // False once the transport can carry no further report (a call it could not bound is
    // still running): the port must give it up.
    virtual bool Usable() const { return true; }
};

// Opens `path` with the transport its kind needs, taken for exclusive use. Nothing, with
// `error` set to the errno that says why (EBUSY: another port holds it), when that fails.
std::unique_ptr<HidTransport> OpenHidTransport(const std::string& path, int& error);

}  // namespace lumarc
