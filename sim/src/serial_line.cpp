// The serial line: a pty whose master side the I/O thread reads and writes, paced on request.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>

#include "simulator_impl.h"

namespace lumarcsim {

namespace {

// A partial request is dropped when its wire time plus this margin has passed since its first
// byte, however the rest trickles in.
constexpr auto kPartialFrameMargin = std::chrono::milliseconds(100);
// Output nobody reads for this long is lost, as on a wire.
constexpr auto kStalledOutputLimit = std::chrono::milliseconds(1000);

int BaudOf(speed_t s) {
    switch (s) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        case B230400:
            return 230400;
        default:
            return 0;
    }
}

// Time one byte takes on a line at `baud` with 10 bits a byte (start, 8 data, stop).
std::chrono::nanoseconds ByteTime(int baud) {
    return baud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / baud)
                    : std::chrono::nanoseconds(0);
}

}  // namespace

bool Simulator::Impl::OpenSerial(std::string* what) {
    char name[256] = {};
    termios tio{};
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B9600);
    tio.c_cflag |= CLOCAL | CREAD;
    if (::openpty(&master, &slave, name, &tio, nullptr) != 0) {
        *what = "openpty";
        return false;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    std::lock_guard lock(mu);
    slavePath = name;
    return true;
}

int Simulator::Impl::LineBaud() {
    termios tio{};
    if (slave < 0 || ::tcgetattr(slave, &tio) != 0)
        return 0;
    return BaudOf(::cfgetospeed(&tio));
}

void Simulator::Impl::ServeSerial() {
    std::uint8_t buf[4096];
    for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            serialIn.Feed(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)),
                          Clock::now());
            continue;
        }
        break;  // EAGAIN, or EIO while no client has the slave open
    }
}

std::optional<Clock::time_point> Simulator::Impl::ParseSerial(Clock::time_point now) {
    bool paced;
    std::chrono::microseconds turn;
    {
        std::lock_guard lock(mu);
        paced = pacing;
        turn = turnaround;
    }
    const int baud = LineBaud();
    const auto byteTime = ByteTime(baud > 0 ? baud : 9600);
    std::optional<Clock::time_point> expires;
    while (auto frame = serialIn.Next(now, byteTime, kPartialFrameMargin, &expires)) {
        // On a paced line the request is whole only once its last byte has crossed the wire,
        // and the reader takes its turnaround before it answers.
        const auto wire = byteTime * static_cast<long>(frame->bytes.size());
        const auto readyAt = paced ? frame->firstByte + wire + turn : now;
        QueueSerial(Handle(Transport::Serial, Protocol::Qm318, frame->bytes), readyAt,
                    paced ? ByteTime(baud) : std::chrono::nanoseconds(0));
    }
    return expires;
}

void Simulator::Impl::QueueSerial(const Outgoing& out, Clock::time_point readyAt,
                                  std::chrono::nanoseconds byteTime) {
    if (out.mode == Outgoing::Mode::Silent || out.bytes.empty()) {
        ReplyDone();
        return;
    }
    SerialChunk first;
    first.notBefore = readyAt;
    first.byteTime = byteTime;
    if (out.mode == Outgoing::Mode::Slow) {
        // The pause falls inside the body (after its first byte), where a byte gap limit
        // applies; a body of one byte can only wait before it starts.
        std::size_t head = std::min<std::size_t>(out.bytes.size() > 5 ? 5 : 4, out.bytes.size());
        first.bytes.assign(out.bytes.begin(), out.bytes.begin() + static_cast<long>(head));
        SerialChunk rest;
        rest.bytes.assign(out.bytes.begin() + static_cast<long>(head), out.bytes.end());
        rest.pause = out.gap;
        rest.byteTime = byteTime;
        rest.endsReply = true;
        serialOut.push_back(std::move(first));
        serialOut.push_back(std::move(rest));
        return;
    }
    first.bytes = out.bytes;
    first.endsReply = true;
    serialOut.push_back(std::move(first));
}

std::optional<Clock::time_point> Simulator::Impl::PumpSerial(Clock::time_point now,
                                                             bool* wantWrite) {
    *wantWrite = false;
    while (!serialOut.empty()) {
        SerialChunk& c = serialOut.front();
        if (!c.started) {
            c.started = true;
            c.due = std::max({now, c.notBefore, serialLastEnd + c.pause});
        }
        if (c.pos == c.bytes.size()) {
            serialLastEnd = c.due;
            bool ends = c.endsReply;
            serialOut.pop_front();
            if (ends)
                ReplyDone();
            continue;
        }
        // Bytes leave in bursts of up to a millisecond of line time, as a USB serial adapter
        // hands them over once per USB frame; each burst goes when its last byte is due, so a
        // reply still ends when its wire time says.
        if (c.byteTime.count() > 0) {
            const auto perBurst = std::max<std::size_t>(
                1, static_cast<std::size_t>(std::chrono::milliseconds(1) / c.byteTime));
            const std::size_t burst = std::min(perBurst, c.bytes.size() - c.pos);
            const auto burstDue = c.due + c.byteTime * static_cast<long>(burst - 1);
            if (now < burstDue)
                return burstDue;
        } else if (now < c.due) {
            return c.due;
        }
        std::size_t n = c.bytes.size() - c.pos;
        if (c.byteTime.count() > 0)
            n = std::min<std::size_t>(n, 1 + static_cast<std::size_t>((now - c.due) / c.byteTime));
        ssize_t w = ::write(master, c.bytes.data() + c.pos, n);
        if (w > 0) {
            serialStalledSince.reset();
            c.pos += static_cast<std::size_t>(w);
            c.due = c.byteTime.count() > 0 ? c.due + c.byteTime * w : now;
            continue;
        }
        if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!serialStalledSince)
                serialStalledSince = now;
            if (now - *serialStalledSince < kStalledOutputLimit) {
                *wantWrite = true;
                return *serialStalledSince + kStalledOutputLimit;
            }
        }
        // Nobody reads, or the line is gone: what is queued is lost, as on a wire.
        serialStalledSince.reset();
        for (const auto& chunk : serialOut) {
            if (chunk.endsReply)
                ReplyDone();
        }
        serialOut.clear();
    }
    return std::nullopt;
}

}  // namespace lumarcsim
