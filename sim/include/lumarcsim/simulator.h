// The simulated reader: a protocol 1 pty and a virtual HID device served by an I/O thread.
//
// Every method is thread-safe. Start() returns once both transports are ready, so a client may
// open SerialPath() and HidSocketPath() at once; tests wait for events with WaitForFrames()
// rather than sleeping.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumarcsim/scenario.h"

namespace lumarcsim {

// Reader status codes the simulated firmware answers with (documented in docs/simulator.md).
namespace status {
inline constexpr std::uint8_t kUnknownCommand = 0x02;
inline constexpr std::uint8_t kBadRequest = 0x03;    // data length or a parameter value
inline constexpr std::uint8_t kOutOfRange = 0x04;    // block, page or sector not on the card
inline constexpr std::uint8_t kNotSupported = 0x05;  // the selected card is of another kind
inline constexpr std::uint8_t kAuthFailed = 0x06;    // wrong key
inline constexpr std::uint8_t kWrongState =
    0x07;  // not authenticated / not activated / out of order
inline constexpr std::uint8_t kAccessDenied = 0x08;  // access conditions forbid it
inline constexpr std::uint8_t kNotValueBlock = 0x09;
inline constexpr std::uint8_t kLocked = 0x0A;  // Ultralight page is locked
inline constexpr std::uint8_t kValueOverflow = 0x0C;
inline constexpr std::uint8_t kSamNotPowered = 0x0D;
inline constexpr std::uint8_t kSectorBlocked = 0x0E;  // sector trailer holds invalid access bits
inline constexpr std::uint8_t kFrameDamaged = 0x20;   // request checksum or LEN wrong
inline constexpr std::uint8_t kNoCard = 0xFF;

// An ISO15693 tag's own error codes (ISO/IEC 15693-3, error code table), passed on unchanged
// as the reader's status for the addressed commands.
namespace iso15693 {
inline constexpr std::uint8_t kNotRecognised = 0x02;       // unknown command or format error
inline constexpr std::uint8_t kOptionNotSupported = 0x03;  // an option or parameter value
inline constexpr std::uint8_t kUnknownError = 0x0F;
inline constexpr std::uint8_t kBlockNotAvailable = 0x10;
inline constexpr std::uint8_t kAlreadyLocked = 0x11;
inline constexpr std::uint8_t kBlockLocked = 0x12;  // content cannot be changed
inline constexpr std::uint8_t kProgramFailed = 0x13;
inline constexpr std::uint8_t kLockFailed = 0x14;
}  // namespace iso15693
}  // namespace status

enum class Transport { Serial, Hid };
enum class Protocol { Qm318 = 1, IdReader = 2 };

enum class FaultKind {
    Silence,       // no reply at all
    BadChecksum,   // last byte altered
    WrongEcho,     // protocol 1: byte 3 carries another command (checksum kept valid)
    ShortLen,      // LEN announces fewer bytes than follow
    LongLen,       // LEN announces more bytes than follow
    OverLong,      // intact reply with `extra` more data bytes
    SlowBytes,     // serial: a pause of `gap` after the first body byte; HID: delivery delayed
    HangUp,        // serial: half the frame, then nothing; HID: the connection is closed
    ReaderStatus,  // a refusal with `readerStatus` in place of the reply
};

struct Fault {
    FaultKind kind = FaultKind::Silence;
    std::uint8_t readerStatus = 0;      // ReaderStatus
    int extra = 2600;                   // OverLong: added data bytes
    std::chrono::milliseconds gap{60};  // SlowBytes
};

struct ReceivedFrame {
    Transport transport = Transport::Serial;
    Protocol protocol = Protocol::Qm318;
    std::uint16_t command = 0;  // protocol 1: the command byte; protocol 2: CMD * 256 + PARA
    std::uint8_t sequence = 0;  // protocol 1 byte 2
    bool intact = true;         // checksum and LEN were right
    Bytes data;                 // request data, framing removed
    Bytes raw;                  // the whole request frame
    Bytes reply;                // the frame sent back (after faults); empty when silent
};

struct CardSnapshot {
    CardSpec spec;  // memory, locks, AFI, DSFID as they are now
    bool inField = false;
};

struct ReaderState {
    std::array<std::uint8_t, 8> parameters{};
    std::uint8_t beepControl = 0;
    std::uint8_t beepPattern = 0;
    int beepCount = 0;
    std::string selectedCard;  // Type A card currently selected, empty when none
    // Bit rates (kbit/s) towards the activated ISO14443-4 card and from it; 106 by default.
    int bitRateToCard = 106;
    int bitRateFromCard = 106;
};

struct StartOptions {
    bool serial = true;
    bool hid = true;
    // Empty: a fresh path under $XDG_RUNTIME_DIR or /tmp. A stale socket there that nobody
    // listens on (connect refused) is replaced; anything else there makes Start() fail.
    std::string socketPath;
    // Not empty: the HID reader is also offered as a file driven like a hidraw node (the report
    // ioctls, poll), served through FUSE at this path, which must not exist yet. Needs a build
    // with FUSE and a usable /dev/fuse; removed again by Stop().
    std::string hidrawPath;
    // 0 to 65535: the virtual HID device is also served over TCP on the loopback interface (for
    // programs under wine, which has no Unix sockets), each message with its length before it
    // (2 bytes, big-endian); 0 takes a free port. Negative: not served.
    int hidTcpPort = -1;
    std::string productString = "Lumarc Simulated Reader";
    // Received frames kept for Frames(); 0 keeps all. A long-running simulator sets a bound.
    std::size_t frameLogLimit = 0;
    // With pacing on: the reader's pause between the last request byte and its first reply byte.
    std::chrono::microseconds turnaround{300};
};

class Simulator {
  public:
    explicit Simulator(Scenario scenario = DefaultScenario());
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the pty and the socket and starts the I/O thread. False with *error on failure.
    bool Start(const StartOptions& options = {}, std::string* error = nullptr);
    // Stops the thread, closes the pty, removes the socket. Also done by the destructor.
    void Stop();

    std::string SerialPath() const;     // pty slave, empty when not serving serial
    std::string HidSocketPath() const;  // empty when not serving HID
    int HidTcpPort() const;             // the loopback port served, -1 when none
    std::string HidrawPath() const;     // empty when not serving the hidraw file

    // Field changes; false when no card has that id.
    bool InsertCard(const std::string& id);  // into the field, nearest the antenna (first)
    bool RemoveCard(const std::string& id);
    void AddCard(const CardSpec& card);  // replaces a card of the same id
    std::vector<std::string> CardsInField() const;
    std::vector<std::string> AllCards() const;
    void SetSamPresent(int slot, bool present);  // slot 1 or 2

    // Faults: the next `count` replies, or the next request carrying `command`.
    void InjectFault(const Fault& fault, int count = 1);
    void InjectFaultOnCommand(const Fault& fault, std::uint16_t command);
    void ClearFaults();
    // Paces the serial line at the baud rate the client set on the pty, 10 bits a byte, in both
    // directions: a request counts from its first byte plus its wire time, the reply starts after
    // the turnaround and leaves byte by byte.
    void SetPacing(bool on);
    void SetTurnaround(std::chrono::microseconds turnaround);

    // Requests received since Start() or ClearFrames(), oldest first (the newest
    // frameLogLimit of them when a limit is set).
    std::vector<ReceivedFrame> Frames() const;
    void ClearFrames();
    // Waits until at least `count` requests have been received since Start() or ClearFrames();
    // false on time-out.
    bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;

    // Waits until the replies to at least `count` requests have been handed to their transport
    // completely (silent ones count at once); false on time-out.
    bool WaitForReplies(std::size_t count, std::chrono::milliseconds timeout) const;

    std::optional<CardSnapshot> Card(const std::string& id) const;
    ReaderState Reader() const;

    // One control command line (the language of the terminal and the control socket, see
    // docs/simulator.md); returns its one-line answer ("ok", "error: ...", or the listing), empty
    // for a blank line. Sets *quit on "quit".
    std::string Command(const std::string& line, bool* quit = nullptr);

    // Runs one request through the reader engine without a transport (protocol 1 command
    // numbers, or the two-byte identity-card commands); returns the status (0 success) and
    // fills *reply with the reply data.
    std::uint8_t Execute(std::uint16_t command, const Bytes& data, Bytes* reply);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumarcsim
