// A hidraw node's reports, through the report ioctls, each bounded by a deadline.
#pragma once

#include <memory>
#include <string>

#include "../hid_transport.h"

namespace lumarc::linux_port {

// A report ioctl has no time-out of its own: the kernel waits as long as the device's bus lets
// it (a USB control transfer up to 5 s; other HID transports, uhid or a FUSE-served node, as
// long as their server takes), and O_NONBLOCK does not apply to it. So each ioctl runs on the
// port's own worker thread while the caller waits for it until the deadline. A call that is
// still running at the deadline cannot be taken back: the caller gets a time-out and the
// transport turns unusable, so the port closes, as for a device that went away. The worker
// finishes the late call on its own and only then closes the descriptor: its flock stays held
// until the device has let go, so no new open can race the stuck report. A thread per port
// costs two wake-ups a report, small beside a USB transfer.
class HidrawTransport final : public HidTransport {
  public:
    // Opens `path` and takes its flock; nothing, with `error` set, when either fails.
    static std::unique_ptr<HidrawTransport> Open(const std::string& path, int& error);
    ~HidrawTransport() override;

    IoFault Output(const uint8_t* report, int32_t count, Clock::time_point deadline) override;
    IoFault Input(uint8_t* report, int32_t capacity, Clock::time_point deadline,
                  int32_t& got) override;
    bool HungUp() override;
    bool Usable() const override { return !stuck_; }

    struct Worker;  // the thread's state, shared with it until it ends

  private:
    explicit HidrawTransport(std::shared_ptr<Worker> worker);
    // Runs one ioctl on the worker with `buffer` (`size` bytes, copied in and back), its
    // return value in `result`; a time-out when the deadline passed first.
    IoFault Call(unsigned long request, uint8_t* buffer, int32_t size, Clock::time_point deadline,
                 int& result);

    std::shared_ptr<Worker> worker_;
    bool stuck_ = false;
};

}  // namespace lumarc::linux_port
