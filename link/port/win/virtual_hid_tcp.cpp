/*
 * Talks to a virtual HID device over loopback TCP, where each message travels behind a two-byte
 * length, high byte first. Received bytes collect in one buffer, from which whole messages are
 * cut. A report request first drops what is left of earlier answers, then sends, then waits for a
 * message whose first byte repeats its own kind. The transport owns the connection and a named
 * mutex handle that keeps other programs off the port; a describe query opens a short connection
 * of its own without that lock. The buffer is not guarded, so calls on one connection must not
 * overlap.
 */
#include "virtual_hid_tcp.h"

#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "../virtual_hid_messages.h"
#include "win_error.h"

namespace lumarc::win_port {
namespace {

using Clock = HidTransport::Clock;

// Winsock needs starting once per process; it stays up until the process ends.
bool WinsockReady() {
    static std::once_flag once;
    static bool ready = false;
    // Callers that arrive during the first start wait for it and share its result. A failed start
    // is not tried again: later connects then fail with EIO.
    std::call_once(once, [] {
        WSADATA data{};
        ready = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return ready;
}

bool HangUpError(int error) {
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENOTCONN ||
           error == WSAESHUTDOWN || error == WSAENETRESET;
}

// Milliseconds from now until `deadline`, rounded up so a wait never ends early.
uint32_t MillisecondsUntil(Clock::time_point deadline) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline already past gives 0, which Await takes as a time-out, and 0.2 ms left gives 1.
    // The cap of 24 hours keeps a far deadline within 32 bits.
    return static_cast<uint32_t>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000));
}

}  // namespace

SOCKET ConnectLoopback(uint16_t port, int& error) {
    if (!WinsockReady()) {
        error = EIO;
        return INVALID_SOCKET;
    }
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        error = EIO;
        return INVALID_SOCKET;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Read before closesocket, which may overwrite the thread's last error. Only a refused
        // connection, where nothing listens on the port, keeps an errno value of its own.
        error = ::WSAGetLastError() == WSAECONNREFUSED ? ECONNREFUSED : EIO;
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    // Every message is a request or an answer someone waits for: send it at once.
    const BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return s;
}

TcpMessages::~TcpMessages() {
    if (socket_ != INVALID_SOCKET) {
        ::closesocket(socket_);
    }
}

bool TcpMessages::Send(const std::vector<uint8_t>& message, bool& gone) {
    gone = false;
    // The size must fit the two-byte prefix, and an empty message is kept out because TakeMessage
    // treats a zero length as broken framing.
    if (socket_ == INVALID_SOCKET || message.empty() || message.size() > 0xFFFF) {
        return false;
    }
    std::vector<uint8_t> framed;
    framed.reserve(kTcpLengthBytes + message.size());
    // A message of 300 bytes gets the prefix 0x01 0x2C.
    framed.push_back(static_cast<uint8_t>(message.size() >> 8));
    framed.push_back(static_cast<uint8_t>(message.size() & 0xFF));
    framed.insert(framed.end(), message.begin(), message.end());
    size_t done = 0;
    while (done < framed.size()) {
        // send may accept only part of the bytes, so each round goes on from `done`.
        const int n = ::send(socket_, reinterpret_cast<const char*>(framed.data() + done),
                             static_cast<int>(framed.size() - done), 0);
        if (n == SOCKET_ERROR) {
            gone = HangUpError(::WSAGetLastError());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TcpMessages::Receive(uint32_t waitMs, bool& timedOut) {
    timedOut = false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    // select wants seconds and microseconds apart: 1500 ms becomes 1 s and 500000 us.
    timeval bound{static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000};
    const int ready = ::select(0, &readable, nullptr, nullptr, &bound);
    if (ready == SOCKET_ERROR) {
        return false;
    }
    // Running out of time still returns true, so that false is left to mean the connection can't
    // be used any more.
    if (ready == 0) {
        timedOut = true;
        return true;
    }
    uint8_t piece[4096];
    // One read may bring part of a message or several at once; TakeMessage finds the boundaries.
    const int n = ::recv(socket_, reinterpret_cast<char*>(piece), sizeof piece, 0);
    if (n <= 0) {
        return false;  // closed by the peer, or failed
    }
    received_.insert(received_.end(), piece, piece + n);
    return true;
}

std::optional<std::vector<uint8_t>> TcpMessages::TakeMessage(bool& broken) {
    broken = false;
    while (received_.size() >= kTcpLengthBytes) {
        const size_t length = static_cast<size_t>(received_[0] << 8 | received_[1]);
        // Checked before the body is complete, so a bad prefix fails at once instead of leaving
        // the caller waiting for bytes that may not come. Refusing zero also lets Await read the
        // kind byte without a size test.
        if (length == 0 || length > kMaxVirtualHidAnswer) {
            broken = true;  // no message of ours: the stream can no longer be followed
            return std::nullopt;
        }
        // The prefix stays in the buffer with the partial body, and the next call reads the length
        // again.
        if (received_.size() < kTcpLengthBytes + length) {
            return std::nullopt;
        }
        std::vector<uint8_t> message(
            received_.begin() + kTcpLengthBytes,
            received_.begin() + static_cast<long>(kTcpLengthBytes + length));
        received_.erase(received_.begin(),
                        received_.begin() + static_cast<long>(kTcpLengthBytes + length));
        // The stale message can be dropped only now that it is whole; cutting its first bytes
        // earlier would lose the place where the next one starts.
        if (skipPartial_) {
            skipPartial_ = false;  // it started before the request now waiting
            continue;
        }
        return message;
    }
    return std::nullopt;
}

void TcpMessages::DiscardStale() {
    if (socket_ == INVALID_SOCKET) {
        return;
    }
    bool timedOut = false;
    // A zero wait drains the socket up to 4096 bytes at a time until nothing is readable. A closed
    // connection also ends the loop and is left for the following Send or Await to report.
    while (Receive(0, timedOut) && !timedOut) {
    }
    bool broken = false;
    while (TakeMessage(broken)) {
    }
    // What remains is the start of an old answer. If 5 of its 12 bytes are here, the other 7
    // arrive after the new request has gone out, and without this mark Await could return it as
    // the new answer when the kinds match. A broken prefix stays in the buffer, where Await meets
    // it again and reports the connection gone.
    if (!received_.empty() && !broken) {
        skipPartial_ = true;
    }
}

std::optional<std::vector<uint8_t>> TcpMessages::Await(uint8_t kind, Clock::time_point deadline,
                                                       bool& gone) {
    gone = false;
    while (socket_ != INVALID_SOCKET) {
        bool broken = false;
        // Buffered messages are looked at before the clock, so an answer that has already arrived
        // counts even when the deadline has passed.
        while (auto message = TakeMessage(broken)) {
            if ((*message)[0] == kind) {
                return message;
            }
        }
        if (broken) {
            gone = true;
            return std::nullopt;
        }
        const uint32_t waitMs = MillisecondsUntil(deadline);
        if (waitMs == 0) {
            return std::nullopt;
        }
        bool timedOut = false;
        if (!Receive(waitMs, timedOut)) {
            gone = true;
            return std::nullopt;
        }
        // A time-out loops back to check the clock: select may wake a hair early.
    }
    return std::nullopt;
}

bool TcpMessages::HungUp() {
    if (socket_ == INVALID_SOCKET) {
        return true;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval none{0, 0};
    // A close by the peer makes the socket readable with nothing to read, so a socket that isn't
    // readable has not hung up.
    if (::select(0, &readable, nullptr, nullptr, &none) != 1) {
        return false;
    }
    char byte = 0;
    // Peeking leaves the byte in place; taking it would shift the framing for the next Receive.
    const int n = ::recv(socket_, &byte, 1, MSG_PEEK);
    return n == 0 || (n == SOCKET_ERROR && HangUpError(::WSAGetLastError()));
}

VirtualHidTcpTransport::~VirtualHidTcpTransport() {
    if (lock_ != nullptr) {
        ::CloseHandle(lock_);
    }
}

IoFault VirtualHidTcpTransport::Ask(uint8_t kind, const uint8_t* body, size_t size,
                                    Clock::time_point deadline, std::vector<uint8_t>& answer) {
    // Answers left over from a request that timed out must not pass for this one's.
    messages_.DiscardStale();
    std::vector<uint8_t> message{kind};
    message.insert(message.end(), body, body + size);
    bool gone = false;
    if (!messages_.Send(message, gone)) {
        return gone ? IoFault::Gone : IoFault::TimedOut;
    }
    auto reply = messages_.Await(kind, deadline, gone);
    if (!reply) {
        return gone ? IoFault::Gone : IoFault::TimedOut;
    }
    // Byte 0 repeats the kind and byte 1 is the status, 0 for success. An answer too short to hold
    // a status is a refusal too, so on IoFault::None `answer` has at least two bytes.
    if (reply->size() < 2 || (*reply)[1] != 0) {
        return IoFault::Refused;
    }
    answer = std::move(*reply);
    return IoFault::None;
}

IoFault VirtualHidTcpTransport::Output(const uint8_t* report, int32_t count,
                                       Clock::time_point deadline) {
    std::vector<uint8_t> answer;
    return Ask('O', report, static_cast<size_t>(count), deadline, answer);
}

IoFault VirtualHidTcpTransport::Input(uint8_t* report, int32_t capacity, Clock::time_point deadline,
                                      int32_t& got) {
    got = 0;
    const uint16_t max = static_cast<uint16_t>(std::min(capacity, 0xFFFF));
    // Byte 0 of `report` must hold the report ID on entry. ID 1 with a capacity of 64 sends 01 00
    // 40 after the kind.
    const uint8_t request[] = {report[0], static_cast<uint8_t>(max >> 8),
                               static_cast<uint8_t>(max & 0xFF)};
    std::vector<uint8_t> answer;
    const IoFault fault = Ask('I', request, sizeof request, deadline, answer);
    if (fault != IoFault::None) {
        return fault;
    }
    // A device that sends more than it was allowed is cut to what the buffer holds.
    const size_t n = std::min(answer.size() - 2, static_cast<size_t>(std::max(capacity, 0)));
    // Skips the kind and the status. Ask has made sure both are there, so the subtraction above
    // can't wrap: an answer of 66 bytes leaves 64 of report.
    std::memcpy(report, answer.data() + 2, n);
    got = static_cast<int32_t>(n);
    return IoFault::None;
}

HANDLE LockVirtualHidTcp(uint16_t port, int& error) {
    // The object lives as long as a handle to it is open, crash included.
    const std::string name = "Local\\lumarc-hid-lock-tcp-" + std::to_string(port);
    // Nobody waits on the mutex or owns it; that it exists is the lock, so the handle may be
    // closed from another thread than the one that made it.
    HANDLE lock = ::CreateMutexA(nullptr, FALSE, name.c_str());
    if (lock == nullptr) {
        error = ErrnoOf(::GetLastError());
        return nullptr;
    }
    // CreateMutexA also succeeds when the name exists and returns a handle to that same object.
    // Keeping it would hold the port locked after the first holder has gone.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(lock);
        error = EBUSY;
        return nullptr;
    }
    return lock;
}

std::optional<HidDeviceInfo> DescribeVirtualHidTcp(const std::string& path, uint16_t port,
                                                   uint32_t timeoutMs) {
    int error = 0;
    // `messages` takes the socket even when it is invalid, and closes a valid one on every return
    // below.
    TcpMessages messages(ConnectLoopback(port, error));
    if (!messages.Valid()) {
        return std::nullopt;
    }
    bool gone = false;
    if (!messages.Send({'D'}, gone)) {
        return std::nullopt;
    }
    // The time starts here, so connecting and sending are not counted in `timeoutMs`. A hang-up
    // and a time-out both end as nothing.
    auto answer = messages.Await('D', Clock::now() + std::chrono::milliseconds(timeoutMs), gone);
    if (!answer) {
        return std::nullopt;
    }
    auto info = ParseDescribeAnswer(*answer);
    if (info) {
        info->path = path;
    }
    return info;
}

}  // namespace lumarc::win_port
