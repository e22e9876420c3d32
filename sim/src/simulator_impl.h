// The simulator's insides, shared by the files that serve its transports, its faults and its
// control commands. Not part of the library's interface.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "frames.h"
#include "lumarcsim/simulator.h"

namespace lumarcsim {

using Clock = std::chrono::steady_clock;

inline void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// What the HID reader says it is, on the socket and on the hidraw file alike.
inline constexpr std::uint16_t kHidVendorId = 0x0483;
inline constexpr std::uint16_t kHidProductId = 0x5750;

// The HID reader offered as a file driven like a hidraw node, through FUSE (hidraw_fuse.cpp,
// or hidraw_fuse_none.cpp where the simulator is built without FUSE).
struct HidrawFile;
void CloseHidrawFile(HidrawFile* file);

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
    Clock::time_point notBefore{};      // the first byte's earliest time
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
    std::string slavePath, socketPath, socketDir, hidrawPath;

    // --- owned by the I/O thread once started ---
    int master = -1, slave = -1, listenFd = -1, tcpListenFd = -1;
    int tcpPort = -1;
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
        // A TCP connection: messages come with their length before them, gathered in `inbox`.
        bool stream = false;
        Bytes inbox;
    };
    std::vector<Conn> conns;
    HidReassembler hidIn;
    std::deque<Outgoing> hidReplies;
    std::unique_ptr<HidrawFile, void (*)(HidrawFile*)> hidraw{nullptr, CloseHidrawFile};

    // Runs one request through the engine and the faults in force (simulator.cpp).
    Outgoing Handle(Transport t, Protocol p, std::span<const std::uint8_t> frame);
    void Run();

    // Faults (faults.cpp). TakeFault expects mu held.
    std::optional<Fault> TakeFault(std::uint16_t command);
    void ApplyFault(const Fault& f, Transport t, Protocol p, std::uint8_t command, Outgoing& out);

    // The serial line (serial_line.cpp). False with *what (and errno) on failure.
    bool OpenSerial(std::string* what);
    void ServeSerial();
    // Parses what arrived; returns when the next partial frame expires (or nothing to wait for).
    std::optional<Clock::time_point> ParseSerial(Clock::time_point now);
    void QueueSerial(const Outgoing& out, Clock::time_point readyAt,
                     std::chrono::nanoseconds byteTime);
    // Writes what is due; returns when the next byte is due, if any.
    std::optional<Clock::time_point> PumpSerial(Clock::time_point now, bool* wantWrite);
    int LineBaud();

    // The virtual HID socket (hid_socket.cpp). An empty path: a fresh private directory.
    bool OpenHid(std::string path, std::string* what);
    void AcceptHid(int listener, bool stream);
    // The virtual HID device on 127.0.0.1:`port` (0: a free one).
    bool OpenHidTcp(int port, std::string* what);
    // One message of a connection: a request answered at once, or an input report awaited.
    bool HandleHidMessage(Conn& c, const std::uint8_t* msg, std::size_t n);
    void SendHid(Conn& c, const Bytes& message);
    bool ServeConn(Conn& c);  // false: connection closed
    void FeedReport(std::span<const std::uint8_t> report);
    // Hands ready replies to waiting clients; returns when the next one becomes ready.
    std::optional<Clock::time_point> DeliverHid();
    // The oldest reply if it is ready for a waiting client; else `next` learns when it will be.
    std::optional<Outgoing> TakeHidReply(std::optional<Clock::time_point>& next);

    // The hidraw file (hidraw_fuse.cpp): mounted at `path`, a file the simulator creates there.
    bool OpenHidrawFile(const std::string& path, std::string* what);
    int HidrawFileFd() const;  // the FUSE channel to poll, -1 when not served
    void ServeHidrawFile();    // the channel is readable
    void DeliverHidrawFile(std::optional<Clock::time_point>& next);
    void ReplyDone() {
        std::lock_guard lock(mu);
        ++repliesDone;
        cv.notify_all();
    }
};

}  // namespace lumarcsim
