#include "lumarcsim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "engine.h"
#include "frames.h"

namespace lumarcsim {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kVendorId = 0x0483;
constexpr std::uint16_t kProductId = 0x5750;
constexpr std::size_t kReportSize = 65;
// A partial request that sees no further byte for this long is dropped.
constexpr auto kPartialFrameLifetime = std::chrono::milliseconds(200);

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

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

// One reply on its way out, with what the fault in force does to its delivery.
struct Outgoing {
    enum class Mode { Normal, Silent, Slow, HangUp } mode = Mode::Normal;
    Bytes bytes;  // serial: the frame; HID: the input report
    std::chrono::milliseconds gap{0};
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

    Bytes serialIn;
    Clock::time_point serialLast;

    struct Conn {
        int fd = -1;
        bool waiting = false;
        std::size_t maxLen = 0;
    };
    std::vector<Conn> conns;
    Bytes hidFrame;  // request being reassembled
    std::size_t hidExpected = 0;
    bool hidP2 = false;
    std::deque<Outgoing> hidReplies;

    Outgoing Handle(Transport t, Protocol p, std::span<const std::uint8_t> frame);
    void ApplyFault(const Fault& f, Transport t, Protocol p, std::uint8_t command, Outgoing& out);
    void Run();
    void ServeSerial();
    void WriteSerial(const Outgoing& out);
    void WriteAll(const std::uint8_t* p, std::size_t n);
    void AcceptHid();
    bool ServeConn(Conn& c);  // false: connection closed
    void FeedReport(std::span<const std::uint8_t> report);
    void DeliverHid();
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

void Simulator::Impl::ServeSerial() {
    std::uint8_t buf[4096];
    for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            serialIn.insert(serialIn.end(), buf, buf + n);
            serialLast = Clock::now();
            continue;
        }
        break;  // EAGAIN, or EIO while no client has the slave open
    }
    while (serialIn.size() >= 2) {
        std::size_t len = static_cast<std::size_t>(serialIn[0] << 8 | serialIn[1]);
        if (len < 4 || len + 1 > kMaxFrame) {
            serialIn.erase(serialIn.begin());  // not a frame start: resynchronise
            continue;
        }
        if (serialIn.size() < len + 1)
            break;
        Bytes frame(serialIn.begin(), serialIn.begin() + static_cast<long>(len + 1));
        serialIn.erase(serialIn.begin(), serialIn.begin() + static_cast<long>(len + 1));
        WriteSerial(Handle(Transport::Serial, Protocol::Qm318, frame));
        ReplyDone();
    }
}

void Simulator::Impl::WriteAll(const std::uint8_t* p, std::size_t n) {
    bool paced;
    {
        std::lock_guard lock(mu);
        paced = pacing;
    }
    int baud = 0;
    if (paced) {
        termios tio{};
        if (::tcgetattr(slave, &tio) == 0)
            baud = BaudOf(::cfgetospeed(&tio));
    }
    const auto byteTime =
        baud > 0 ? std::chrono::nanoseconds(10'000'000'000LL / baud) : std::chrono::nanoseconds(0);
    auto next = Clock::now();
    std::size_t done = 0;
    while (done < n && !stopping) {
        std::size_t chunk = baud > 0 ? 1 : n - done;
        if (baud > 0) {
            std::this_thread::sleep_until(next);
            next += byteTime;
        }
        ssize_t w = ::write(master, p + done, chunk);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
        } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd pfd{master, POLLOUT, 0};
            if (::poll(&pfd, 1, 1000) <= 0)
                return;  // nobody reads: the reply is lost, as on a wire
        } else {
            return;
        }
    }
}

void Simulator::Impl::WriteSerial(const Outgoing& out) {
    switch (out.mode) {
        case Outgoing::Mode::Silent:
            return;
        case Outgoing::Mode::Slow: {
            // The pause falls inside the body (after its first byte), where a byte gap limit
            // applies;
            // a body of one byte can only wait before it starts.
            std::size_t head =
                std::min<std::size_t>(out.bytes.size() > 5 ? 5 : 4, out.bytes.size());
            WriteAll(out.bytes.data(), head);
            std::this_thread::sleep_for(out.gap);
            WriteAll(out.bytes.data() + head, out.bytes.size() - head);
            return;
        }
        default:
            WriteAll(out.bytes.data(), out.bytes.size());
    }
}

// --- virtual HID
// -----------------------------------------------------------------------------------

void Simulator::Impl::AcceptHid() {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0)
        conns.push_back(Conn{fd});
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
    bool continuation =
        hidExpected > 0 && hidFrame.size() < hidExpected && !r.empty() && r[0] == 0x00;
    if (continuation) {
        hidFrame.insert(hidFrame.end(), r.begin() + 1, r.end());
    } else {
        hidFrame.clear();
        hidExpected = 0;
        hidP2 = r.size() >= 8 && std::equal(kPreamble, kPreamble + 5, r.begin() + 1);
        if (hidP2) {
            // Report ID 0, then the frame.
            hidExpected = static_cast<std::size_t>(r[6] << 8 | r[7]) + 7;
            hidFrame.assign(r.begin() + 1, r.begin() + static_cast<long>(std::min<std::size_t>(
                                                           r.size(), kReportSize)));
        } else if (r.size() >= 2) {
            // The frame starts in the report ID position, so this report carries frame bytes
            // 0 to 64; each further report carries report ID 0 and the next 64.
            hidExpected = static_cast<std::size_t>(r[0] << 8 | r[1]) + 1;
            hidFrame.assign(r.begin(),
                            r.begin() + static_cast<long>(std::min(r.size(), kReportSize)));
        }
        if (hidExpected < 5 || hidExpected > kMaxFrame) {
            hidExpected = 0;  // not a frame of either protocol
            hidFrame.clear();
            return;
        }
    }
    if (hidFrame.size() < hidExpected)
        return;
    hidFrame.resize(hidExpected);
    Bytes frame;
    frame.swap(hidFrame);
    hidExpected = 0;
    // A new request makes replies nobody fetched stale.
    hidReplies.clear();
    Outgoing out = Handle(Transport::Hid, hidP2 ? Protocol::IdReader : Protocol::Qm318, frame);
    ReplyDone();  // the report is ready; it is handed over whole when asked for
    if (out.mode == Outgoing::Mode::Silent)
        return;
    hidReplies.push_back(std::move(out));
    DeliverHid();
}

void Simulator::Impl::DeliverHid() {
    for (std::size_t i = 0; i < conns.size() && !hidReplies.empty(); ++i) {
        Conn& c = conns[i];
        if (!c.waiting)
            continue;
        Outgoing out = std::move(hidReplies.front());
        hidReplies.pop_front();
        c.waiting = false;
        if (out.mode == Outgoing::Mode::HangUp) {
            CloseFd(c.fd);
            continue;
        }
        if (out.mode == Outgoing::Mode::Slow)
            std::this_thread::sleep_for(out.gap);
        Bytes m{'I', 0};
        m.insert(m.end(), out.bytes.begin(),
                 out.bytes.begin() + static_cast<long>(std::min(out.bytes.size(), c.maxLen)));
        ::send(c.fd, m.data(), m.size(), MSG_NOSIGNAL);
    }
    conns.erase(std::remove_if(conns.begin(), conns.end(), [](const Conn& c) { return c.fd < 0; }),
                conns.end());
}

// --- I/O thread
// ----------------------------------------------------------------------------------------

void Simulator::Impl::Run() {
    while (!stopping) {
        std::vector<pollfd> fds;
        fds.push_back({wake[0], POLLIN, 0});
        if (master >= 0)
            fds.push_back({master, POLLIN, 0});
        if (listenFd >= 0)
            fds.push_back({listenFd, POLLIN, 0});
        std::size_t connBase = fds.size();
        for (const auto& c : conns)
            fds.push_back({c.fd, POLLIN, 0});

        int timeout = -1;
        if (!serialIn.empty()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                serialLast + kPartialFrameLifetime - Clock::now());
            timeout = static_cast<int>(std::max<long>(0, left.count()) + 1);
        }
        int rc = ::poll(fds.data(), fds.size(), timeout);
        if (rc < 0 && errno != EINTR)
            break;
        if (stopping)
            break;
        if (!serialIn.empty() && Clock::now() - serialLast > kPartialFrameLifetime)
            serialIn.clear();
        if (rc <= 0)
            continue;
        if (fds[0].revents) {
            char drain[64];
            while (::read(wake[0], drain, sizeof drain) > 0) {
            }
        }
        std::size_t i = 1;
        if (master >= 0) {
            if (fds[i].revents & POLLIN)
                ServeSerial();
            ++i;
        }
        if (listenFd >= 0) {
            if (fds[i].revents & POLLIN)
                AcceptHid();
            ++i;
        }
        for (std::size_t k = connBase; k < fds.size(); ++k) {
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
        DeliverHid();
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

}  // namespace lumarcsim
