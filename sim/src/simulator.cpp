#include "lumarcsim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine.h"
#include "frames.h"

namespace lumarcsim {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kVendorId = 0x0483;
constexpr std::uint16_t kProductId = 0x5750;
// A partial request is dropped when its wire time plus this margin has passed since its first
// byte, however the rest trickles in.
constexpr auto kPartialFrameMargin = std::chrono::milliseconds(100);
// When accept fails for want of descriptors, the listening socket stays readable: wait this long
// before trying again rather than spinning.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);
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
    return baud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / baud) : std::chrono::nanoseconds(0);
}

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A socket left behind by a simulator that died: it exists, is a socket, and connecting to it is
// refused. Only such a file may be removed before binding.
bool IsStaleSocket(const sockaddr_un& addr) {
    struct stat st {};
    if (::lstat(addr.sun_path, &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 &&
                   errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

}  // namespace

// One reply on its way out, with what the fault in force does to its delivery.
struct Outgoing {
    enum class Mode { Normal, Silent, Slow, HangUp } mode = Mode::Normal;
    Bytes bytes;  // serial: the frame; HID: the input report
    std::chrono::milliseconds gap{0};
    Clock::time_point readyAt{};  // HID: not delivered before this
};

// Serial output waiting for the line: the I/O thread writes it when it is due, so a paced or
// slow reply never holds up the other transport.
struct SerialChunk {
    Bytes bytes;
    std::size_t pos = 0;
    Clock::time_point notBefore{};    // the first byte's earliest time
    std::chrono::nanoseconds pause{0};  // after the previous chunk's last byte
    bool started = false;
    Clock::time_point due{};  // when the next byte may go
    std::chrono::nanoseconds byteTime{0};
    bool endsReply = false;
};

struct Simulator::Impl {
    explicit Impl(Scenario s) : engine(s) {}

    // --- shared state, guarded by mu ---
    mutable std::mutex mu;
    mutable std::condition_variable cv;
    Engine engine;
    std::vector<ReceivedFrame> frames;
    struct Rule {
        Fault fault;
        int remaining = 0;
        std::optional<std::uint16_t> command;
    };
    std::deque<Rule> rules;
    bool pacing = false;
    std::chrono::microseconds turnaround{300};
    std::size_t repliesDone = 0;
    std::size_t received = 0;
    std::size_t frameLogLimit = 0;
    std::string slavePath, socketPath, socketDir;

    // --- owned by the I/O thread once started ---
    int master = -1, slave = -1, listenFd = -1;
    int wake[2] = {-1, -1};
    std::string product;
    std::thread thread;
    std::atomic<bool> stopping{false};
    bool running = false;

    SerialDeframer serialIn;
    std::deque<SerialChunk> serialOut;
    Clock::time_point serialLastEnd{};
    std::optional<Clock::time_point> serialStalledSince;
    Clock::time_point acceptPausedUntil{};

    struct Conn {
        int fd = -1;
        bool waiting = false;
        std::size_t maxLen = 0;
    };
    std::vector<Conn> conns;
    HidReassembler hidIn;
    std::deque<Outgoing> hidReplies;

    Outgoing Handle(Transport t, Protocol p, std::span<const std::uint8_t> frame);
    void ApplyFault(const Fault& f, Transport t, Protocol p, std::uint8_t command, Outgoing& out);
    void Run();
    void ServeSerial();
    // Parses what arrived; returns when the next partial frame expires (or nothing to wait for).
    std::optional<Clock::time_point> ParseSerial(Clock::time_point now);
    void QueueSerial(const Outgoing& out, Clock::time_point readyAt, std::chrono::nanoseconds byteTime);
    // Writes what is due; returns when the next byte is due, if any.
    std::optional<Clock::time_point> PumpSerial(Clock::time_point now, bool* wantWrite);
    int LineBaud();
    void AcceptHid();
    bool ServeConn(Conn& c);  // false: connection closed
    void FeedReport(std::span<const std::uint8_t> report);
    // Hands ready replies to waiting connections; returns when the next one becomes ready.
    std::optional<Clock::time_point> DeliverHid();
    void ReplyDone() {
        std::lock_guard lock(mu);
        ++repliesDone;
        cv.notify_all();
    }
};

Outgoing Simulator::Impl::Handle(Transport t, Protocol p, std::span<const std::uint8_t> frame) {
    Request req = p == Protocol::Qm318 ? ParseP1(frame) : ParseP2(frame);
    std::lock_guard lock(mu);
    ReceivedFrame rec{
        t, p, req.command, req.sequence, req.intact, req.data, Bytes(frame.begin(), frame.end()),
        {}};

    // Protocol 2 carries the protocol 1 commands as CMD F0.
    std::uint16_t engineCommand = req.command;
    if (p == Protocol::IdReader && (req.command >> 8) == 0xF0)
        engineCommand = req.command & 0xFF;
    EngineResult result;
    if (!req.intact) {
        result.status = status::kFrameDamaged;
    } else {
        result = engine.Execute(engineCommand, req.data);
    }

    Outgoing out;
    if (p == Protocol::Qm318) {
        out.bytes = EncodeP1(static_cast<std::uint8_t>(req.command), req.sequence, result.status,
                             result.data);
    } else {
        out.bytes = EncodeP2(result.status == 0 ? result.successSw3 : result.status, result.data);
    }

    std::optional<Fault> fault;
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it->command && *it->command == req.command) {
            fault = it->fault;
            rules.erase(it);
            break;
        }
    }
    if (!fault) {
        for (auto it = rules.begin(); it != rules.end(); ++it) {
            if (!it->command) {
                fault = it->fault;
                if (--it->remaining <= 0)
                    rules.erase(it);
                break;
            }
        }
    }
    if (t == Transport::Hid) {
        // Input reports: protocol 1 from the report ID position on, protocol 2 behind report ID 0;
        // never shorter than the 65-byte report of the device.
        if (p == Protocol::IdReader)
            out.bytes.insert(out.bytes.begin(), 0x00);
        if (out.bytes.size() < kReportSize)
            out.bytes.resize(kReportSize, 0x00);
    }
    if (fault)
        ApplyFault(*fault, t, p, static_cast<std::uint8_t>(req.command), out);
    if (out.mode != Outgoing::Mode::Silent)
        rec.reply = out.bytes;
    frames.push_back(std::move(rec));
    if (frameLogLimit > 0 && frames.size() > frameLogLimit)
        frames.erase(frames.begin());
    ++received;
    cv.notify_all();
    return out;
}

void Simulator::Impl::ApplyFault(const Fault& f, Transport t, Protocol p, std::uint8_t command,
                                 Outgoing& out) {
    Bytes& b = out.bytes;
    // Offset of the frame in the bytes sent, and where its LEN field and its end lie.
    const std::size_t base = (t == Transport::Hid && p == Protocol::IdReader) ? 1 : 0;
    const std::size_t lenAt = base + (p == Protocol::Qm318 ? 0 : 5);
    auto getLen = [&] { return static_cast<std::size_t>(b[lenAt] << 8 | b[lenAt + 1]); };
    auto setLen = [&](std::size_t v) {
        b[lenAt] = static_cast<std::uint8_t>(v >> 8);
        b[lenAt + 1] = static_cast<std::uint8_t>(v);
    };
    auto frameEnd = [&] { return base + (p == Protocol::Qm318 ? getLen() + 1 : getLen() + 7); };
    auto fix = [&] {
        Bytes frame(b.begin() + static_cast<long>(base), b.begin() + static_cast<long>(frameEnd()));
        p == Protocol::Qm318 ? FixChecksumP1(frame) : FixChecksumP2(frame);
        std::copy(frame.begin(), frame.end(), b.begin() + static_cast<long>(base));
    };
    switch (f.kind) {
        case FaultKind::Silence:
            out.mode = Outgoing::Mode::Silent;
            break;
        case FaultKind::BadChecksum:
            b[frameEnd() - 1] ^= 0x5A;
            break;
        case FaultKind::WrongEcho:
            // Protocol 2 has no command echo; its SW1 SW2 change instead.
            if (p == Protocol::Qm318) {
                b[3] = static_cast<std::uint8_t>(b[3] ^ 0x40);
            } else {
                b[base + 7] = 0x6F;
                b[base + 8] = 0x00;
            }
            fix();
            break;
        case FaultKind::ShortLen:
            setLen(getLen() >= 2 ? getLen() - 2 : 0);
            break;
        case FaultKind::LongLen: {
            // Past the bytes delivered: on HID past the whole report.
            std::size_t over = t == Transport::Hid ? b.size() + 8 : 8;
            setLen(getLen() + over);
            break;
        }
        case FaultKind::OverLong: {
            std::size_t end = frameEnd();
            Bytes extra(static_cast<std::size_t>(std::max(0, f.extra)));
            for (std::size_t i = 0; i < extra.size(); ++i)
                extra[i] = static_cast<std::uint8_t>(i);
            b.resize(end);
            b.insert(b.end() - 1, extra.begin(), extra.end());
            setLen(getLen() + extra.size());
            fix();
            if (t == Transport::Hid && b.size() < kReportSize)
                b.resize(kReportSize, 0x00);
            break;
        }
        case FaultKind::SlowBytes:
            out.mode = Outgoing::Mode::Slow;
            out.gap = f.gap;
            break;
        case FaultKind::HangUp:
            out.mode = Outgoing::Mode::HangUp;
            if (t == Transport::Serial)
                b.resize(std::max<std::size_t>(1, frameEnd() / 2));
            break;
        case FaultKind::ReaderStatus: {
            Bytes refusal = p == Protocol::Qm318 ? EncodeP1(command, b[2], f.readerStatus, {})
                                                 : EncodeP2(f.readerStatus, {});
            if (base)
                refusal.insert(refusal.begin(), 0x00);
            if (t == Transport::Hid && refusal.size() < kReportSize)
                refusal.resize(kReportSize, 0x00);
            b = refusal;
            break;
        }
    }
}

// --- serial --------------------------------------------------------------------------------------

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
        if (now < c.due)
            return c.due;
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

// --- virtual HID
// -----------------------------------------------------------------------------------

void Simulator::Impl::AcceptHid() {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
        conns.push_back(Conn{fd});
    } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The pending connection stays queued and the socket readable: back off, keep serving.
        acceptPausedUntil = Clock::now() + kAcceptBackoff;
    }
}

bool Simulator::Impl::ServeConn(Conn& c) {
    std::uint8_t msg[8192];
    ssize_t n = ::recv(c.fd, msg, sizeof msg, 0);
    if (n == 0)
        return false;
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    auto send = [&](const Bytes& m) { ::send(c.fd, m.data(), m.size(), MSG_NOSIGNAL); };
    // A client asks one thing at a time: a new message means it gave up on an input report it
    // was waiting for, and a reply delivered to that stale request would be lost to the next.
    c.waiting = false;
    switch (msg[0]) {
        case 'D': {
            Bytes m{'D', kVendorId >> 8, kVendorId & 0xFF, kProductId >> 8, kProductId & 0xFF};
            m.insert(m.end(), product.begin(), product.end());
            send(m);
            break;
        }
        case 'O':
            if (n < 2) {
                send({'O', 1});
                break;
            }
            send({'O', 0});
            FeedReport(std::span<const std::uint8_t>(msg + 1, static_cast<std::size_t>(n - 1)));
            break;
        case 'I':
            if (n < 4 || msg[1] != 0) {
                send({'I', 1});
                break;
            }
            c.waiting = true;
            c.maxLen = static_cast<std::size_t>(msg[2] << 8 | msg[3]);
            break;
        default:
            return false;  // not our protocol
    }
    return true;
}

void Simulator::Impl::FeedReport(std::span<const std::uint8_t> r) {
    auto request = hidIn.Feed(r);
    if (!request)
        return;
    const Bytes& frame = request->bytes;
    const bool hidP2 = request->protocol2;
    // A new request makes replies nobody fetched stale.
    hidReplies.clear();
    Outgoing out = Handle(Transport::Hid, hidP2 ? Protocol::IdReader : Protocol::Qm318, frame);
    ReplyDone();  // the report is ready; it is handed over whole when asked for
    if (out.mode == Outgoing::Mode::Silent)
        return;
    out.readyAt = Clock::now() + (out.mode == Outgoing::Mode::Slow ? out.gap
                                                                    : std::chrono::milliseconds(0));
    hidReplies.push_back(std::move(out));
    DeliverHid();
}

std::optional<Clock::time_point> Simulator::Impl::DeliverHid() {
    std::optional<Clock::time_point> next;
    for (std::size_t i = 0; i < conns.size() && !hidReplies.empty(); ++i) {
        Conn& c = conns[i];
        if (!c.waiting)
            continue;
        if (hidReplies.front().readyAt > Clock::now()) {
            next = hidReplies.front().readyAt;  // a slow report: delivered later, nothing waits
            break;
        }
        Outgoing out = std::move(hidReplies.front());
        hidReplies.pop_front();
        c.waiting = false;
        if (out.mode == Outgoing::Mode::HangUp) {
            CloseFd(c.fd);
            continue;
        }
        Bytes m{'I', 0};
        m.insert(m.end(), out.bytes.begin(),
                 out.bytes.begin() + static_cast<long>(std::min(out.bytes.size(), c.maxLen)));
        ::send(c.fd, m.data(), m.size(), MSG_NOSIGNAL);
    }
    conns.erase(std::remove_if(conns.begin(), conns.end(), [](const Conn& c) { return c.fd < 0; }),
                conns.end());
    return next;
}

// --- I/O thread
// ----------------------------------------------------------------------------------------

void Simulator::Impl::Run() {
    bool wantWrite = false;
    constexpr Clock::time_point kNever = Clock::time_point::max();
    Clock::time_point wakeAt = kNever;
    while (!stopping) {
        std::vector<pollfd> fds;
        fds.push_back({wake[0], POLLIN, 0});
        const Clock::time_point now = Clock::now();
        const std::size_t masterAt = fds.size();
        if (master >= 0)
            fds.push_back({master, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0});
        const std::size_t listenAt = fds.size();
        const bool accepting = listenFd >= 0 && now >= acceptPausedUntil;
        if (accepting)
            fds.push_back({listenFd, POLLIN, 0});
        std::size_t connBase = fds.size();
        for (const auto& c : conns)
            fds.push_back({c.fd, POLLIN, 0});

        if (listenFd >= 0 && !accepting && acceptPausedUntil < wakeAt)
            wakeAt = acceptPausedUntil;
        timespec ts{};
        timespec* timeout = nullptr;
        if (wakeAt != kNever) {
            auto left = std::max(Clock::duration::zero(), wakeAt - now);
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeout = &ts;
        }
        int rc = ::ppoll(fds.data(), fds.size(), timeout, nullptr);
        if (rc < 0 && errno != EINTR)
            break;
        if (stopping)
            break;
        if (rc > 0 && fds[0].revents) {
            char drain[64];
            while (::read(wake[0], drain, sizeof drain) > 0) {
            }
        }
        if (rc > 0 && master >= 0 && (fds[masterAt].revents & POLLIN))
            ServeSerial();
        if (rc > 0 && accepting && (fds[listenAt].revents & POLLIN))
            AcceptHid();
        for (std::size_t k = connBase; rc > 0 && k < fds.size(); ++k) {
            if (!fds[k].revents)
                continue;
            auto it = std::find_if(conns.begin(), conns.end(),
                                   [&](const Conn& c) { return c.fd == fds[k].fd; });
            if (it == conns.end())
                continue;
            if (!ServeConn(*it))
                CloseFd(it->fd);
        }
        conns.erase(
            std::remove_if(conns.begin(), conns.end(), [](const Conn& c) { return c.fd < 0; }),
            conns.end());

        // Timers: partial serial frames, serial output due, slow HID reports.
        const Clock::time_point later = Clock::now();
        wakeAt = kNever;
        auto earliest = [&](std::optional<Clock::time_point> t) {
            if (t && *t < wakeAt)
                wakeAt = *t;
        };
        if (master >= 0) {
            earliest(ParseSerial(later));
            earliest(PumpSerial(later, &wantWrite));
        }
        earliest(DeliverHid());
    }
}

// --- public API
// -----------------------------------------------------------------------------------------

Simulator::Simulator(Scenario scenario) : impl_(std::make_unique<Impl>(std::move(scenario))) {}

Simulator::~Simulator() {
    Stop();
}

bool Simulator::Start(const StartOptions& options, std::string* error) {
    Impl& m = *impl_;
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what + (errno ? std::string(": ") + std::strerror(errno) : std::string());
        Stop();
        return false;
    };
    if (m.running)
        return fail("already started");
    m.product = options.productString;
    {
        std::lock_guard lock(m.mu);
        m.frameLogLimit = options.frameLogLimit;
        m.turnaround = std::max(std::chrono::microseconds(0), options.turnaround);
    }
    m.stopping = false;
    if (::pipe2(m.wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail("pipe");
    m.running = true;

    if (options.serial) {
        char name[256] = {};
        termios tio{};
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B9600);
        tio.c_cflag |= CLOCAL | CREAD;
        if (::openpty(&m.master, &m.slave, name, &tio, nullptr) != 0)
            return fail("openpty");
        ::fcntl(m.master, F_SETFL, ::fcntl(m.master, F_GETFL) | O_NONBLOCK);
        ::fcntl(m.master, F_SETFD, FD_CLOEXEC);
        ::fcntl(m.slave, F_SETFD, FD_CLOEXEC);
        std::lock_guard lock(m.mu);
        m.slavePath = name;
    }
    if (options.hid) {
        std::string path = options.socketPath;
        if (path.empty()) {
            const char* runtime = std::getenv("XDG_RUNTIME_DIR");
            std::string dir =
                std::string(runtime && *runtime ? runtime : "/tmp") + "/lumarc-sim-XXXXXX";
            if (::mkdtemp(dir.data()) == nullptr)
                return fail("cannot create a directory for the socket");
            m.socketDir = dir;
            path = dir + "/hid.sock";
        }
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) {
            errno = 0;
            return fail("socket path too long: " + path);
        }
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        m.listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m.listenFd < 0)
            return fail("socket");
        if (IsStaleSocket(addr))
            ::unlink(path.c_str());
        if (::bind(m.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return fail("bind " + path);
        {
            std::lock_guard lock(m.mu);
            m.socketPath = path;
        }
        ::chmod(path.c_str(), 0600);
        if (::listen(m.listenFd, 16) != 0)
            return fail("listen");
    }
    m.thread = std::thread([&m] { m.Run(); });
    return true;
}

void Simulator::Stop() {
    Impl& m = *impl_;
    if (!m.running)
        return;
    m.stopping = true;
    if (m.wake[1] >= 0) {
        char c = 1;
        [[maybe_unused]] auto w = ::write(m.wake[1], &c, 1);
    }
    if (m.thread.joinable())
        m.thread.join();
    for (auto& c : m.conns)
        CloseFd(c.fd);
    m.conns.clear();
    CloseFd(m.master);
    CloseFd(m.slave);
    CloseFd(m.listenFd);
    CloseFd(m.wake[0]);
    CloseFd(m.wake[1]);
    std::lock_guard lock(m.mu);
    if (!m.socketPath.empty())
        ::unlink(m.socketPath.c_str());
    if (!m.socketDir.empty())
        ::rmdir(m.socketDir.c_str());
    m.socketPath.clear();
    m.socketDir.clear();
    m.slavePath.clear();
    m.running = false;
}

std::string Simulator::SerialPath() const {
    std::lock_guard lock(impl_->mu);
    return impl_->slavePath;
}

std::string Simulator::HidSocketPath() const {
    std::lock_guard lock(impl_->mu);
    return impl_->socketPath;
}

bool Simulator::InsertCard(const std::string& id) {
    std::lock_guard lock(impl_->mu);
    return impl_->engine.Insert(id);
}

bool Simulator::RemoveCard(const std::string& id) {
    std::lock_guard lock(impl_->mu);
    return impl_->engine.Remove(id);
}

void Simulator::AddCard(const CardSpec& card) {
    std::lock_guard lock(impl_->mu);
    impl_->engine.AddCard(card);
}

std::vector<std::string> Simulator::CardsInField() const {
    std::lock_guard lock(impl_->mu);
    return impl_->engine.InField();
}

std::vector<std::string> Simulator::AllCards() const {
    std::lock_guard lock(impl_->mu);
    return impl_->engine.All();
}

void Simulator::SetSamPresent(int slot, bool present) {
    std::lock_guard lock(impl_->mu);
    impl_->engine.SetSamPresent(slot, present);
}

void Simulator::InjectFault(const Fault& fault, int count) {
    if (count <= 0)
        return;
    std::lock_guard lock(impl_->mu);
    impl_->rules.push_back({fault, count, std::nullopt});
}

void Simulator::InjectFaultOnCommand(const Fault& fault, std::uint16_t command) {
    std::lock_guard lock(impl_->mu);
    impl_->rules.push_back({fault, 1, command});
}

void Simulator::ClearFaults() {
    std::lock_guard lock(impl_->mu);
    impl_->rules.clear();
}

void Simulator::SetPacing(bool on) {
    std::lock_guard lock(impl_->mu);
    impl_->pacing = on;
}

void Simulator::SetTurnaround(std::chrono::microseconds turnaround) {
    std::lock_guard lock(impl_->mu);
    impl_->turnaround = std::max(std::chrono::microseconds(0), turnaround);
}

std::vector<ReceivedFrame> Simulator::Frames() const {
    std::lock_guard lock(impl_->mu);
    return impl_->frames;
}

void Simulator::ClearFrames() {
    std::lock_guard lock(impl_->mu);
    impl_->frames.clear();
    impl_->repliesDone = 0;
    impl_->received = 0;
}

bool Simulator::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mu);
    return impl_->cv.wait_for(lock, timeout, [&] { return impl_->received >= count; });
}

bool Simulator::WaitForReplies(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mu);
    return impl_->cv.wait_for(lock, timeout, [&] { return impl_->repliesDone >= count; });
}

std::optional<CardSnapshot> Simulator::Card(const std::string& id) const {
    std::lock_guard lock(impl_->mu);
    return impl_->engine.Snapshot(id);
}

ReaderState Simulator::Reader() const {
    std::lock_guard lock(impl_->mu);
    return impl_->engine.State();
}

std::uint8_t Simulator::Execute(std::uint16_t command, const Bytes& data, Bytes* reply) {
    std::lock_guard lock(impl_->mu);
    EngineResult r = impl_->engine.Execute(command, data);
    if (reply)
        *reply = r.data;
    return r.status;
}

// --- control commands ----------------------------------------------------------------------------

namespace {

const char* kHelp =
    "commands: list | insert ID | remove ID | sam 1|2 in|out | pacing on|off | "
    "fault KIND [COUNT] | fault-on CMD KIND | clear-faults | frames | quit; "
    "kinds: silence checksum echo short-len long-len overlong[=N] slow[=MS] hangup status=XX";

// Bounds of the control arguments: enough to pass every buffer and every time-out of the
// library, never so much that one command costs the simulator its memory or its time.
constexpr long kMaxOverlong = 8192;   // bytes added to a reply
constexpr long kMaxSlowMs = 10000;    // pause inside a slow reply
constexpr long kMaxFaultCount = 1000000;

// A decimal (or, with base 16, hex) number in full, within lo..hi; nullopt otherwise.
std::optional<long> Number(const std::string& text, long lo, long hi, int base = 10) {
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    long v = 0;
    for (char ch : text) {
        int d = ch >= '0' && ch <= '9'   ? ch - '0'
                : base == 16 && ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                : base == 16 && ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                       : -1;
        if (d < 0)
            return std::nullopt;
        v = v * base + d;
    }
    if (v < lo || v > hi)
        return std::nullopt;
    return v;
}

bool ParseFault(const std::string& text, Fault* f) {
    std::string name = text, arg;
    const bool hasArg = text.find('=') != std::string::npos;
    if (hasArg) {
        name = text.substr(0, text.find('='));
        arg = text.substr(text.find('=') + 1);
    }
    static const std::pair<const char*, FaultKind> plain[] = {
        {"silence", FaultKind::Silence},     {"checksum", FaultKind::BadChecksum},
        {"echo", FaultKind::WrongEcho},      {"short-len", FaultKind::ShortLen},
        {"long-len", FaultKind::LongLen},    {"hangup", FaultKind::HangUp},
    };
    for (const auto& [n, kind] : plain) {
        if (name == n) {
            f->kind = kind;
            return !hasArg;
        }
    }
    if (name == "overlong") {
        f->kind = FaultKind::OverLong;
        if (!hasArg)
            return true;
        auto v = Number(arg, 1, kMaxOverlong);
        if (v)
            f->extra = static_cast<int>(*v);
        return v.has_value();
    }
    if (name == "slow") {
        f->kind = FaultKind::SlowBytes;
        if (!hasArg)
            return true;
        auto v = Number(arg, 0, kMaxSlowMs);
        if (v)
            f->gap = std::chrono::milliseconds(*v);
        return v.has_value();
    }
    if (name == "status") {
        f->kind = FaultKind::ReaderStatus;
        auto v = Number(arg, 1, 0xFF, 16);
        if (v)
            f->readerStatus = static_cast<std::uint8_t>(*v);
        return v.has_value();
    }
    return false;
}

}  // namespace

std::string Simulator::Command(const std::string& line, bool* quit) {
    std::istringstream in(line);
    std::string cmd, a, b, extra;
    in >> cmd >> a >> b >> extra;
    if (cmd.empty())
        return "";
    if (!extra.empty())
        return "error: too many arguments (try help)";
    if (cmd == "help")
        return kHelp;
    if (cmd == "quit") {
        if (quit)
            *quit = true;
        return "ok";
    }
    if (cmd == "list") {
        std::string out = "cards:";
        for (const auto& id : AllCards())
            out += " " + id;
        out += "; in field:";
        for (const auto& id : CardsInField())
            out += " " + id;
        return out;
    }
    if ((cmd == "insert" || cmd == "remove") && !a.empty() && b.empty()) {
        bool ok = cmd == "insert" ? InsertCard(a) : RemoveCard(a);
        return ok ? "ok" : "error: no card named \"" + a + "\"";
    }
    if (cmd == "sam" && (a == "1" || a == "2") && (b == "in" || b == "out")) {
        SetSamPresent(a == "1" ? 1 : 2, b == "in");
        return "ok";
    }
    if (cmd == "pacing" && (a == "on" || a == "off") && b.empty()) {
        SetPacing(a == "on");
        return "ok";
    }
    if (cmd == "clear-faults" && a.empty()) {
        ClearFaults();
        return "ok";
    }
    if (cmd == "frames" && a.empty()) {
        std::string out = "last frames:";
        auto frames = Frames();
        for (std::size_t i = frames.size() > 10 ? frames.size() - 10 : 0; i < frames.size(); ++i) {
            char buf[16];
            std::snprintf(buf, sizeof buf, " %04X", frames[i].command);
            out += buf;
        }
        return out;
    }
    if (cmd == "fault") {
        Fault f;
        if (!ParseFault(a, &f))
            return "error: unknown fault \"" + a + "\" (overlong=1.." +
                   std::to_string(kMaxOverlong) + ", slow=0.." + std::to_string(kMaxSlowMs) +
                   ", status=01..FF)";
        auto count = b.empty() ? std::optional<long>(1) : Number(b, 1, kMaxFaultCount);
        if (!count)
            return "error: bad count \"" + b + "\" (1.." + std::to_string(kMaxFaultCount) + ")";
        InjectFault(f, static_cast<int>(*count));
        return "ok";
    }
    if (cmd == "fault-on") {
        auto command = Number(a, 0, 0xFFFF, 16);
        if (!command)
            return "error: bad command \"" + a + "\"";
        Fault f;
        if (!ParseFault(b, &f))
            return "error: unknown fault \"" + b + "\"";
        InjectFaultOnCommand(f, static_cast<std::uint16_t>(*command));
        return "ok";
    }
    return "error: unknown command (try help)";
}

}  // namespace lumarcsim
