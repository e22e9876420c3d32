// The simulator's request path, its I/O thread and its public interface. The transports, the
// faults and the control commands have their own files.
#include "lumarcsim/simulator.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "simulator_impl.h"

namespace lumarcsim {

// Parsing touches no shared state, so mu is taken only after it. From there one lock covers the
// engine, the fault rules and the log, so another thread sees a request's effects either complete
// or not at all.
Outgoing Simulator::Impl::Handle(Transport t, Protocol p, std::span<const std::uint8_t> frame) {
    Request req = p == Protocol::Qm318 ? ParseP1(frame) : ParseP2(frame);
    std::lock_guard lock(mu);
    ReceivedFrame rec{
        t, p, req.command, req.sequence, req.intact, req.data, Bytes(frame.begin(), frame.end()),
        {}};

    // Protocol 2 carries the protocol 1 commands as CMD F0.
    std::uint16_t engineCommand = req.command;
    // The engine knows only the short command: F031 runs as 31. req.command keeps all 16 bits for
    // the log and the fault lookup.
    if (p == Protocol::IdReader && (req.command >> 8) == 0xF0)
        engineCommand = req.command & 0xFF;
    EngineResult result;
    if (!req.intact) {
        // A damaged frame never reaches the engine, so it changes no card, but it is still logged
        // and answered with this status.
        result.status = status::kFrameDamaged;
    } else {
        result = engine.Execute(engineCommand, req.data);
    }

    Outgoing out;
    if (p == Protocol::Qm318) {
        out.bytes = EncodeP1(static_cast<std::uint8_t>(req.command), req.sequence, result.status,
                             result.data);
    } else {
        // Protocol 2 has no plain zero for success: status 0 is replaced by the successSw3 the
        // engine chose, while errors go out unchanged.
        out.bytes = EncodeP2(result.status == 0 ? result.successSw3 : result.status, result.data);
    }

    std::optional<Fault> fault = TakeFault(req.command);
    if (t == Transport::Hid) {
        // Input reports: protocol 1 from the report ID position on, protocol 2 behind report ID 0;
        // never shorter than the 65-byte report of the device.
        if (p == Protocol::IdReader)
            out.bytes.insert(out.bytes.begin(), 0x00);
        // This only pads, after the report ID is in place: a 10-byte protocol 2 reply becomes 11
        // bytes, then 65. A longer reply keeps its length.
        if (out.bytes.size() < kReportSize)
            out.bytes.resize(kReportSize, 0x00);
    }
    // The fault works on the finished report and before logging, so the log shows the altered
    // bytes. A silent reply leaves rec.reply empty.
    if (fault)
        ApplyFault(*fault, t, p, static_cast<std::uint8_t>(req.command), out);
    if (out.mode != Outgoing::Mode::Silent)
        rec.reply = out.bytes;
    frames.push_back(std::move(rec));
    // A limit of 0 keeps everything. With a limit of 3, the fourth frame pushes out the first,
    // while `received` goes on counting.
    if (frameLogLimit > 0 && frames.size() > frameLogLimit)
        frames.erase(frames.begin());
    ++received;
    cv.notify_all();
    return out;
}

// --- I/O thread ----------------------------------------------------------------------------------

void Simulator::Impl::Run() {
    // Each pass builds a new poll set, sleeps until a descriptor is ready or wakeAt comes, serves
    // what is ready and then runs the timers, which set the next wakeAt.
    bool wantWrite = false;
    constexpr Clock::time_point kNever = Clock::time_point::max();
    Clock::time_point wakeAt = kNever;
    while (!stopping) {
        std::vector<pollfd> fds;
        fds.push_back({wake[0], POLLIN, 0});
        const Clock::time_point now = Clock::now();
        // An index is meaningful only if its descriptor was really added. With no master, masterAt
        // is the slot of whatever comes next, so the checks after ppoll repeat the condition used
        // here.
        const std::size_t masterAt = fds.size();
        // POLLOUT is asked for only after PumpSerial met a full line; asking while the pty has
        // room would make ppoll return at once on every pass.
        if (master >= 0)
            fds.push_back({master, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0});
        const std::size_t listenAt = fds.size();
        // During a pause the listener stays out of the set, or a client waiting to connect would
        // wake the loop again and again. The result is kept so that the check after ppoll agrees
        // with it.
        const bool accepting = listenFd >= 0 && now >= acceptPausedUntil;
        if (accepting)
            fds.push_back({listenFd, POLLIN, 0});
        const std::size_t tcpListenAt = fds.size();
        const bool acceptingTcp = tcpListenFd >= 0 && now >= acceptPausedUntil;
        if (acceptingTcp)
            fds.push_back({tcpListenFd, POLLIN, 0});
        const int hidrawFd = HidrawFileFd();
        const std::size_t hidrawAt = fds.size();
        if (hidrawFd >= 0)
            fds.push_back({hidrawFd, POLLIN, 0});
        std::size_t connBase = fds.size();
        for (const auto& c : conns)
            fds.push_back({c.fd, POLLIN, 0});

        // Nothing else would wake the loop when the pause ends, so the sleep is cut short to put
        // the listeners back.
        if ((listenFd >= 0 || tcpListenFd >= 0) && now < acceptPausedUntil &&
            acceptPausedUntil < wakeAt)
            wakeAt = acceptPausedUntil;
        timespec ts{};
        timespec* timeout = nullptr;
        if (wakeAt != kNever) {
            // A deadline already past becomes a zero timeout: ppoll only looks, and the timers run
            // at once.
            auto left = std::max(Clock::duration::zero(), wakeAt - now);
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeout = &ts;
        }
        // ppoll takes nanoseconds, which pacing needs: a byte at 115200 baud lasts about 87
        // microseconds, far below poll's millisecond steps.
        int rc = ::ppoll(fds.data(), fds.size(), timeout, nullptr);
        if (rc < 0 && errno != EINTR)
            break;
        if (stopping)
            break;
        if (rc > 0 && fds[0].revents) {
            char drain[64];
            // The pipe does not block, so the read fails once it is empty and ends the loop. Bytes
            // left in it would keep ppoll from sleeping.
            while (::read(wake[0], drain, sizeof drain) > 0) {
            }
        }
        // This only gathers bytes in serialIn; ParseSerial turns them into requests further down.
        if (rc > 0 && master >= 0 && (fds[masterAt].revents & POLLIN))
            ServeSerial();
        if (rc > 0 && accepting && (fds[listenAt].revents & POLLIN))
            AcceptHid(listenFd, false);
        if (rc > 0 && acceptingTcp && (fds[tcpListenAt].revents & POLLIN))
            AcceptHid(tcpListenFd, true);
        if (rc > 0 && hidrawFd >= 0 && fds[hidrawAt].revents)
            ServeHidrawFile();
        for (std::size_t k = connBase; rc > 0 && k < fds.size(); ++k) {
            // Any event counts, including the hangups and errors poll reports unasked, so that
            // ServeConn can notice a closed connection.
            if (!fds[k].revents)
                continue;
            auto it = std::find_if(conns.begin(), conns.end(),
                                   [&](const Conn& c) { return c.fd == fds[k].fd; });
            if (it == conns.end())
                continue;
            // CloseFd leaves -1 in the entry, which marks it for the erase after the loop.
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
            // Parsing and pumping run on every pass, also after a bare timeout, since that is how
            // partial requests expire and paced bytes leave. Parsing goes first so that a new
            // reply can start in the same pass.
            earliest(ParseSerial(later));
            earliest(PumpSerial(later, &wantWrite));
        }
        earliest(DeliverHid());
    }
}

// --- public API ----------------------------------------------------------------------------------

Simulator::Simulator(Scenario scenario) : impl_(std::make_unique<Impl>(std::move(scenario))) {}

// A std::thread destroyed while joinable ends the program, so the I/O thread must be joined before
// Impl goes.
Simulator::~Simulator() {
    Stop();
}

bool Simulator::Start(const StartOptions& options, std::string* error) {
    Impl& m = *impl_;
    // The message is built before Stop, whose system calls may overwrite errno.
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
    // An earlier Stop left this true, and Run would return immediately.
    m.stopping = false;
    if (::pipe2(m.wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail("pipe");
    // This must be set before the transports open: Stop does nothing while it is false, so a later
    // failure would leak the pipe and whatever was already open.
    m.running = true;

    std::string what;
    // OpenSerial locks mu itself, and the mutex is not recursive, so mu must not be held here.
    if (options.serial && !m.OpenSerial(&what))
        return fail(what);
    if (options.hid && !m.OpenHid(options.socketPath, &what))
        return fail(what);
    // A negative port leaves TCP off; 0 still opens it, on a free port.
    if (options.hidTcpPort >= 0 && !m.OpenHidTcp(options.hidTcpPort, &what))
        return fail(what);
    if (!options.hidrawPath.empty()) {
        if (!m.OpenHidrawFile(options.hidrawPath, &what))
            return fail(what);
        std::lock_guard lock(m.mu);
        m.hidrawPath = options.hidrawPath;
    }
    // The thread starts last, when the descriptors are in place, and uses Impl by reference; Stop
    // joins it before Impl can be destroyed.
    m.thread = std::thread([&m] { m.Run(); });
    return true;
}

void Simulator::Stop() {
    Impl& m = *impl_;
    if (!m.running)
        return;
    // The flag goes before the byte, so that Run finds it set when the pipe wakes it. Without the
    // byte, a ppoll with no timeout could sleep on.
    m.stopping = true;
    if (m.wake[1] >= 0) {
        char c = 1;
        [[maybe_unused]] auto w = ::write(m.wake[1], &c, 1);
    }
    // There is no thread to join if Start failed early. The descriptors are closed only after the
    // join, as Run uses them until then.
    if (m.thread.joinable())
        m.thread.join();
    for (auto& c : m.conns)
        CloseFd(c.fd);
    m.conns.clear();
    CloseFd(m.master);
    CloseFd(m.slave);
    CloseFd(m.listenFd);
    CloseFd(m.tcpListenFd);
    m.hidraw.reset();  // unmounts the hidraw file and removes it
    CloseFd(m.wake[0]);
    CloseFd(m.wake[1]);
    // The lock waits until after the join: the I/O thread takes mu too, and holding it earlier
    // could deadlock.
    std::lock_guard lock(m.mu);
    if (!m.socketPath.empty())
        ::unlink(m.socketPath.c_str());
    // rmdir removes only an empty directory, so the socket has to be unlinked first.
    if (!m.socketDir.empty())
        ::rmdir(m.socketDir.c_str());
    m.socketPath.clear();
    m.socketDir.clear();
    m.tcpPort = -1;
    m.slavePath.clear();
    m.hidrawPath.clear();
    m.running = false;
}

std::string Simulator::SerialPath() const {
    std::lock_guard lock(impl_->mu);
    return impl_->slavePath;
}

std::string Simulator::HidrawPath() const {
    std::lock_guard lock(impl_->mu);
    return impl_->hidrawPath;
}

int Simulator::HidTcpPort() const {
    std::lock_guard lock(impl_->mu);
    return impl_->tcpPort;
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

// ParseSerial reads this when it handles requests; replies already queued keep their timing.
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

// The counters restart with the log, so later waits count from here. A reply still queued at this
// moment adds to the new total when it ends.
void Simulator::ClearFrames() {
    std::lock_guard lock(impl_->mu);
    impl_->frames.clear();
    impl_->repliesDone = 0;
    impl_->received = 0;
}

// `count` is the total since the last ClearFrames, not a number of further frames; if it is
// already reached, the call returns at once. Waiting releases mu, so Handle can go on.
bool Simulator::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mu);
    return impl_->cv.wait_for(lock, timeout, [&] { return impl_->received >= count; });
}

// Serial replies that a fault silenced or that nobody read count as done too, so a wait does not
// hang on them.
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

// This goes straight to the engine: no fault applies, and nothing is logged or counted. The reply
// data is stored whatever the status.
std::uint8_t Simulator::Execute(std::uint16_t command, const Bytes& data, Bytes* reply) {
    std::lock_guard lock(impl_->mu);
    EngineResult r = impl_->engine.Execute(command, data);
    if (reply)
        *reply = r.data;
    return r.status;
}

}  // namespace lumarcsim
