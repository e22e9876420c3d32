// A real HID reader's reports through hid.dll, each bounded by a deadline.
#pragma once

#include <memory>
#include <string>

#include "../hid_transport.h"

namespace lumarc::win_port {

// HidD_SetOutputReport and HidD_GetInputReport have no time-out of their own: they wait as long
// as the device's bus lets them (a USB control transfer up to 5 s). So each runs on the port's
// own worker thread while the caller waits for it until the deadline, as on Linux: a call still
// running at the deadline gives a time-out and makes the transport unusable, so the port
// closes; the worker finishes the late call and only then closes the handle, which holds the
// device exclusively until then.
class HidDeviceTransport final : public HidTransport {
  public:
    // Opens the device interface `path` for exclusive use; nothing, with `error` an errno
    // value, when that fails.
    static std::unique_ptr<HidDeviceTransport> Open(const std::string& path, int& error);
    ~HidDeviceTransport() override;

    IoFault Output(const uint8_t* report, int32_t count, Clock::time_point deadline) override;
    IoFault Input(uint8_t* report, int32_t capacity, Clock::time_point deadline,
                  int32_t& got) override;
    bool HungUp() override;
    bool Usable() const override { return !stuck_; }

    struct Worker;  // the thread's state, shared with it until it ends

  private:
    explicit HidDeviceTransport(std::shared_ptr<Worker> worker);
    // Runs one report call on the worker with its own copy of `buffer` (`size` bytes, copied
    // back for an input report); a time-out when the deadline passed first.
    IoFault Call(bool input, uint8_t* buffer, int32_t size, Clock::time_point deadline);

    std::shared_ptr<Worker> worker_;
    bool stuck_ = false;
};

}  // namespace lumarc::win_port
