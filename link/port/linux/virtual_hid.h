// Client side of a virtual HID device: one SOCK_SEQPACKET message per request and per answer.
//   D                          -> D vid(2, BE) pid(2, BE) product(UTF-8, rest)
//   O report...                -> O status(0 accepted)
//   I reportId maxLength(2,BE) -> I status(0 delivered) report...(report ID first)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../enumerate.h"
#include "../hid_transport.h"
#include "../virtual_hid_messages.h"
#include "wait.h"

namespace lumarc::linux_port {

// A virtual device's reports, one request and one answer per report call.
class VirtualHidTransport final : public HidTransport {
  public:
    // Takes an already-connected socket and, when not -1, the descriptor holding the device's
    // lock; closes both.
    explicit VirtualHidTransport(int fd, int lockFd = -1) : fd_(fd), lockFd_(lockFd) {}
    ~VirtualHidTransport() override;

    IoFault Output(const uint8_t* report, int32_t count, Clock::time_point deadline) override;
    IoFault Input(uint8_t* report, int32_t capacity, Clock::time_point deadline,
                  int32_t& got) override;
    bool HungUp() override;

    // The answer handling of Output and Input, after their request went out: waits until
    // `deadline` for the answer of the kind asked, skipping others, and takes it.
    IoFault TakeOutputAnswer(Clock::time_point deadline);
    IoFault TakeInputAnswer(uint8_t* report, int32_t capacity, Clock::time_point deadline,
                            int32_t& got);
    // Discards answers nobody asked for, as every request does before it goes out.
    void DiscardStale();

  private:
    // Sends `kind` and `size` bytes of `body` as one request, after draining stale answers.
    IoFault Send(uint8_t kind, const uint8_t* body, size_t size);
    // The answer of `kind`, status byte checked, in answer_; its size in `size`.
    IoFault Await(uint8_t kind, Clock::time_point deadline, size_t& size);

    int fd_;
    int lockFd_;
    std::vector<uint8_t> answer_;
};

// Connects to the socket at `path`; -1 when that fails.
int ConnectVirtualHid(const std::string& path);

// Discards answers left over from a request that timed out, so they cannot pass for the next.
void DrainVirtualHid(int fd);

// Sends `request` and waits until `deadline` for the answer of the same kind; the answer
// (kind byte included), or nothing with `gone` telling a hang-up from a time-out.
std::optional<std::vector<uint8_t>> AskVirtualHid(int fd, const std::vector<uint8_t>& request,
                                                  Clock::time_point deadline, bool& gone);

// Takes the advisory lock that keeps a second program off the virtual device at `path`: an
// abstract socket name made of the socket file's device and inode, held while the returned
// descriptor is open. -1 when another holder has it or the file is gone.
int LockVirtualHid(const std::string& path);

using lumarc::ParseDescribeAnswer;

// Connects, asks D, closes. Nothing when the device does not answer in time.
std::optional<HidDeviceInfo> DescribeVirtualHid(const std::string& path, uint32_t timeoutMs);

}  // namespace lumarc::linux_port
