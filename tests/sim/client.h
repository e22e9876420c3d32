// Raw clients of the simulated reader for tests: a pty client and a virtual HID client.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Folds the bytes from `from` up to but not including `to`, and stops at the end of the vector, so
// the defaults cover the whole of it. An empty range gives 0. A run of bytes folded together with
// its own checksum also gives 0, which is how the decoders below check a frame.
inline std::uint8_t Xor(const Bytes& b, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    std::uint8_t x = 0;
    for (std::size_t i = from; i < b.size() && i < to; ++i)
        x ^= b[i];
    return x;
}

// Builds a protocol 1 frame: two length bytes (high first), sequence, command, data, checksum. The
// length counts itself but not the checksum, so it is the data size plus 4. P1(0xF1) gives 00 04
// 00 F1 F5, where F5 is 04 xor F1.
inline Bytes P1(std::uint8_t command, const Bytes& data = {}, std::uint8_t seq = 0) {
    const std::size_t len = data.size() + 4;
    Bytes f(len + 1, 0);
    f[0] = static_cast<std::uint8_t>(len >> 8);
    f[1] = static_cast<std::uint8_t>(len);
    f[2] = seq;
    f[3] = command;
    std::copy(data.begin(), data.end(), f.begin() + 4);
    f.back() = Xor(f, 0, len);
    return f;
}

// Builds a protocol 2 frame: five fixed lead bytes, two length bytes, two command bytes, data,
// checksum. Unlike protocol 1, the length leaves itself out and counts the checksum: P2(0x2001)
// ends in 00 03 20 01 22. A command with a zero high byte goes out with F0 in that place, so
// 0x00F1 is sent as F0 F1.
inline Bytes P2(std::uint16_t command, const Bytes& data = {}) {
    const std::size_t len = data.size() + 3;
    const auto cmd = static_cast<std::uint8_t>(command >> 8);
    Bytes f(9 + data.size() + 1, 0);
    const std::uint8_t head[9] = {0xAA,
                                  0xAA,
                                  0xAA,
                                  0x96,
                                  0x69,
                                  static_cast<std::uint8_t>(len >> 8),
                                  static_cast<std::uint8_t>(len),
                                  cmd == 0 ? std::uint8_t{0xF0} : cmd,
                                  static_cast<std::uint8_t>(command)};
    std::copy(head, head + 9, f.begin());
    std::copy(data.begin(), data.end(), f.begin() + 9);
    // The checksum starts at the length bytes; the five lead bytes before them stay out of it.
    f.back() = Xor(f, 5, f.size() - 1);
    return f;
}

// A decoded protocol 1 reply: status 0 with data, or the reader's refusal code.
struct P1Reply {
    // Set once length and checksum hold, even when the echo fits neither form; status then stays
    // -1.
    bool complete = false;
    std::uint8_t echo = 0;
    int status = -1;
    Bytes data;
};

// Sorts a reply by its echoed command byte. The command itself means success, and the data lies
// between the echo and the checksum. Its complement means a refusal with the code in the next
// byte: a refused 0x10 comes back as 0xEF.
inline P1Reply DecodeP1(const Bytes& f, std::uint8_t command) {
    P1Reply r;
    if (f.size() < 5)
        return r;
    std::size_t len = static_cast<std::size_t>(f[0] << 8 | f[1]);
    // The length must cover its own four-byte head and the checksum must have arrived before the
    // fold may run over len + 1 bytes. Bytes after the frame are ignored.
    if (len < 4 || f.size() < len + 1 || Xor(f, 0, len + 1) != 0)
        return r;
    r.complete = true;
    r.echo = f[3];
    if (f[3] == command) {
        r.status = 0;
        r.data.assign(f.begin() + 4, f.begin() + static_cast<long>(len));
    } else if (f[3] == static_cast<std::uint8_t>(command ^ 0xFF)) {
        r.status = f[4];
    }
    return r;
}

// Owns the descriptor of the pty from construction to destruction. A failed open leaves it at -1,
// which ok() reports, so a test can check before it exchanges frames.
class SerialClient {
  public:
    explicit SerialClient(const std::string& path) {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal. With O_NONBLOCK
        // the waiting is left to poll in Read, where it has a limit.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) {
            // Raw mode keeps the line discipline from holding bytes back until a newline, echoing
            // them or translating them, all of which would damage binary frames.
            termios t{};
            ::tcgetattr(fd_, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~SerialClient() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    void Send(const Bytes& b) { [[maybe_unused]] auto n = ::write(fd_, b.data(), b.size()); }

    // Reads until `want` bytes arrived, or `gap` passes without a byte (after the first), or
    // `first` passes before the first byte. Returns what arrived.
    Bytes Read(std::size_t want, std::chrono::milliseconds first = std::chrono::milliseconds(2000),
               std::chrono::milliseconds gap = std::chrono::milliseconds(300)) {
        Bytes out;
        while (out.size() < want) {
            pollfd p{fd_, POLLIN, 0};
            // The gap starts anew with each piece received, so a long reply may take longer in
            // total than either limit.
            int ms = static_cast<int>((out.empty() ? first : gap).count());
            if (::poll(&p, 1, ms) <= 0)
                break;
            std::uint8_t buf[4096];
            // Asking for no more than is still wanted leaves the bytes of a following frame in the
            // kernel for the next Read.
            ssize_t n = ::read(fd_, buf, std::min(sizeof buf, want - out.size()));
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    // One whole reply frame as LEN announces it.
    Bytes ReadFrame() {
        Bytes head = Read(2);
        if (head.size() < 2)
            return head;
        std::size_t len = static_cast<std::size_t>(head[0] << 8 | head[1]);
        // LEN counts the two bytes already read but not the checksum, so len + 1 - 2 bytes remain:
        // 3 for a LEN of 4.
        Bytes rest = Read(len - 1);
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    }
    P1Reply Exchange(std::uint8_t command, const Bytes& data = {}) {
        Send(P1(command, data));
        return DecodeP1(ReadFrame(), command);
    }

  private:
    int fd_ = -1;
};

// Speaks to the virtual HID device over either of two sockets. Ask carries one request and its
// answer; Output and Input wrap it for reports, and the Exchange methods split frames into reports
// and decode what comes back. The receive time-out bounds the waits for answers.
class HidClient {
  public:
    // The device over TCP on the loopback interface: each message with its length before it.
    explicit HidClient(int tcpPort) : stream_(true) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(tcpPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        SetTimeout(std::chrono::milliseconds(2000));
    }
    explicit HidClient(const std::string& path) {
        // A SEQPACKET socket keeps message borders, so one send is one message and no length is
        // put before it.
        fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // Copying one byte less than the array holds keeps the final zero of the cleared structure
        // as terminator.
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        SetTimeout(std::chrono::milliseconds(2000));
    }
    void SetTimeout(std::chrono::milliseconds t) {
        // Splits milliseconds into whole seconds and microseconds: 1500 ms becomes 1 s and 500000
        // us.
        timeval tv{static_cast<time_t>(t.count() / 1000),
                   static_cast<suseconds_t>(t.count() % 1000 * 1000)};
        if (fd_ >= 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~HidClient() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // Returns the answer message, empty when none arrived (time-out or closed).
    Bytes Ask(const Bytes& msg) {
        if (stream_) {
            Bytes framed{static_cast<std::uint8_t>(msg.size() >> 8),
                         static_cast<std::uint8_t>(msg.size() & 0xFF)};
            framed.insert(framed.end(), msg.begin(), msg.end());
            ::send(fd_, framed.data(), framed.size(), MSG_NOSIGNAL);
            return ReceiveMessage();
        }
        ::send(fd_, msg.data(), msg.size(), MSG_NOSIGNAL);
        Bytes buf(8192);
        ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
        buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return buf;
    }
    bool Output(Bytes report) {
        // Pads to the report ID position plus 64 bytes; a longer report keeps its size.
        report.resize(std::max<std::size_t>(report.size(), 65), 0);
        report.insert(report.begin(), 'O');
        Bytes a = Ask(report);
        return a.size() == 2 && a[0] == 'O' && a[1] == 0;
    }
    // The input report (report ID position first), empty on failure.
    Bytes Input() {
        Bytes a = Ask({'I', 0, 0x0A, 0x00});
        // The answer repeats the request letter and then carries a zero for success; the report
        // starts after these two bytes.
        if (a.size() < 2 || a[0] != 'I' || a[1] != 0)
            return {};
        return Bytes(a.begin() + 2, a.end());
    }
    // Sends a protocol 1 frame: frame bytes 0 to 64 in the first report (the first in the report
    // ID position), then report ID 0 and the next 64 bytes per report.
    P1Reply ExchangeP1(std::uint8_t command, const Bytes& data = {}, std::uint8_t seq = 0) {
        Bytes f = P1(command, data, seq);
        Output(
            Bytes(f.begin(), f.begin() + static_cast<long>(std::min<std::size_t>(f.size(), 65))));
        // A frame of 70 bytes leaves five for a second report, which Output pads with zeros.
        for (std::size_t off = 65; off < f.size(); off += 64) {
            Bytes piece{0x00};
            piece.insert(piece.end(), f.begin() + static_cast<long>(off),
                         f.begin() + static_cast<long>(std::min(f.size(), off + 64)));
            Output(piece);
        }
        return DecodeP1(Input(), command);
    }
    // Protocol 2: returns SW3 (or -1) and the data.
    int ExchangeP2(std::uint16_t command, const Bytes& data, Bytes* reply) {
        Bytes f = P2(command, data);
        // The report ID position shifts the frame by one byte, in the reply as well: the length is
        // at 6 and 7 there, not at 5 and 6.
        f.insert(f.begin(), 0x00);
        Output(f);
        Bytes r = Input();
        if (r.size() < 11)
            return -1;
        std::size_t len = static_cast<std::size_t>(r[6] << 8 | r[7]);
        // The length counts from byte 8 up to and including the checksum at len + 7, so folding
        // from byte 6 through the checksum must give 0.
        if (r.size() < len + 8 || Xor(r, 6, len + 8) != 0)
            return -1;
        // Data starts after the byte returned below and stops before the checksum. A caller that
        // passes null wants the code alone; on failure the vector is left as it was.
        if (reply)
            reply->assign(r.begin() + 11, r.begin() + static_cast<long>(len + 7));
        return r[10];
    }

    // Over TCP: the next message, without its length; empty when none came.
    Bytes ReceiveMessage() {
        std::uint8_t length[2];
        // TCP may deliver a message in pieces; MSG_WAITALL gathers them. A short count means a
        // time-out, an error or a closed connection.
        if (::recv(fd_, length, 2, MSG_WAITALL) != 2)
            return {};
        Bytes buf(static_cast<std::size_t>(length[0] << 8 | length[1]));
        ssize_t n = ::recv(fd_, buf.data(), buf.size(), MSG_WAITALL);
        buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return buf;
    }
    // Sends raw bytes, framing or not.
    void SendRaw(const Bytes& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Whether the device closed the connection (waits at most the receive time-out).
    bool Closed() {
        std::uint8_t byte;
        // A result of 0 is the end of the connection. A time-out gives -1 and a waiting byte gives
        // 1, so both count as still open; that byte is consumed.
        return ::recv(fd_, &byte, 1, 0) == 0;
    }

  private:
    bool stream_ = false;
    int fd_ = -1;
};

}  // namespace simtest
