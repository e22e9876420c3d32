// Client side of a virtual HID device on the loopback interface (wine has no Unix sockets):
// the messages of virtual_hid_messages.h, each with its length before it.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../enumerate.h"
#include "../hid_transport.h"

namespace lumarc::win_port {

// A connection to one virtual device, with what has arrived of its next messages.
class TcpMessages {
  public:
    TcpMessages() = default;
    explicit TcpMessages(SOCKET socket) : socket_(socket) {}
    TcpMessages(const TcpMessages&) = delete;
    TcpMessages& operator=(const TcpMessages&) = delete;
    ~TcpMessages();

    bool Valid() const { return socket_ != INVALID_SOCKET; }
    // Sends one message; false with `gone` telling a hang-up from another failure.
    bool Send(const std::vector<uint8_t>& message, bool& gone);
    // Waits until `deadline` for a message of `kind`, skipping others; nothing with `gone`
    // telling a hang-up (or a peer that breaks the framing) from a time-out.
    std::optional<std::vector<uint8_t>> Await(uint8_t kind,
                                              HidTransport::Clock::time_point deadline, bool& gone);
    // Drops every message that has arrived so far, and the one whose start has arrived: they
    // answer requests nobody waits for any more.
    void DiscardStale();
    // Whether the peer closed the connection.
    bool HungUp();

  private:
    // Takes whatever is readable within `waitMs` (0: only what is there); false when the peer
    // closed or failed.
    bool Receive(uint32_t waitMs, bool& timedOut);
    std::optional<std::vector<uint8_t>> TakeMessage(bool& broken);

    SOCKET socket_ = INVALID_SOCKET;
    std::vector<uint8_t> received_;
    bool skipPartial_ = false;
};

// Connects to 127.0.0.1:`port`; an invalid socket, with `error` an errno value, when that fails.
SOCKET ConnectLoopback(uint16_t port, int& error);

class VirtualHidTcpTransport final : public HidTransport {
  public:
    // Takes the connection and the handle of the device's lock; closes both.
    VirtualHidTcpTransport(SOCKET socket, HANDLE lock) : messages_(socket), lock_(lock) {}
    ~VirtualHidTcpTransport() override;

    IoFault Output(const uint8_t* report, int32_t count, Clock::time_point deadline) override;
    IoFault Input(uint8_t* report, int32_t capacity, Clock::time_point deadline,
                  int32_t& got) override;
    bool HungUp() override { return messages_.HungUp(); }

  private:
    // Sends `kind` and `body` after dropping stale answers; then the answer of `kind`, status
    // byte checked, in `answer`.
    IoFault Ask(uint8_t kind, const uint8_t* body, size_t size, Clock::time_point deadline,
                std::vector<uint8_t>& answer);

    TcpMessages messages_;
    HANDLE lock_;
};

// Takes the lock that keeps a second program off the virtual device on `port`: a named object
// of this session, held while the returned handle is open. Nothing, with `error` EBUSY, when
// another holder has it.
HANDLE LockVirtualHidTcp(uint16_t port, int& error);

// Connects, asks D, closes. Nothing when the device does not answer in time.
std::optional<HidDeviceInfo> DescribeVirtualHidTcp(const std::string& path, uint16_t port,
                                                   uint32_t timeoutMs);

}  // namespace lumarc::win_port
