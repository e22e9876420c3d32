// Scripted peers that play the reader: one on the master side of a real pty, one serving a
// virtual HID socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_frames.h"

namespace lumarc::test {
using Clock = std::chrono::steady_clock;

// One step of what the reader does. Pauses model a slow reader; what must happen before what
// is ordered by hand-offs (AwaitRelease, AwaitTaken, Notify), never by a pause.
struct Step {
    enum Kind { Expect, Send, SendPaced, HangUp, AwaitRelease, AwaitTaken, Notify } kind;
    Bytes bytes;      // Expect: how many (size) bytes to take; Send/SendPaced: what to send
    int gapMs = 0;    // SendPaced: pause before every byte after the first
    int delayMs = 0;  // Send: pause before sending
    static Step ExpectBytes(size_t n) { return {Expect, Bytes(n), 0, 0}; }
    static Step SendBytes(Bytes b, int delayMs = 0) { return {Send, std::move(b), 0, delayMs}; }
    static Step Paced(Bytes b, int gapMs) { return {SendPaced, std::move(b), gapMs, 0}; }
    static Step HangUpNow() { return {HangUp, {}, 0, 0}; }
    // Waits until the test calls Release().
    static Step WaitForRelease() { return {AwaitRelease, {}, 0, 0}; }
    // Waits until the port has taken every byte sent so far.
    static Step WaitUntilTaken() { return {AwaitTaken, {}, 0, 0}; }
    // Lets the test's WaitForNotice() return.
    static Step NotifyTest() { return {Notify, {}, 0, 0}; }
};

class PtyPeer {
  public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    // Runs the steps on a thread of their own.
    void Play(std::vector<Step> steps);
    // Waits for the script to end; what the reader received.
    Bytes Finish();

    // Lets the script go on past its next WaitForRelease step.
    void Release();
    // Waits until the script has passed its next NotifyTest step; false after a bound that only
    // a broken test reaches.
    bool WaitForNotice();

  private:
    void Run(const std::vector<Step>& steps);

    int master_ = -1;
    // The slave side held open from the start (before the port takes it for itself), so the
    // reader sees what the port has not read yet.
    int slave_ = -1;
    int release_[2] = {-1, -1};
    int notice_[2] = {-1, -1};
    std::string slavePath_;
    std::thread thread_;
    Bytes received_;
};

// A virtual HID device on a SOCK_SEQPACKET socket. `handler` gets every request message and
// returns the answer message, or nothing to stay silent.
class HidPeer {
  public:
    using Handler = std::function<std::optional<Bytes>(const Bytes& request)>;
    explicit HidPeer(Handler handler);
    ~HidPeer();
    HidPeer(const HidPeer&) = delete;
    HidPeer& operator=(const HidPeer&) = delete;

    const std::string& Path() const { return path_; }
    // Every request seen so far, in order.
    std::vector<Bytes> Requests();

    // An answer to D for the given ids and product string.
    static Bytes Describe(uint16_t vendor, uint16_t product, const std::string& name);

  private:
    void Serve();
    Handler handler_;
    std::string dir_;
    std::string path_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Bytes> requests_;
};

// A temporary folder removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }
    // Creates a file with `content`, making parent folders.
    void Write(const std::string& relative, const std::string& content) const;
    void Mkdir(const std::string& relative) const;
    void Symlink(const std::string& target, const std::string& relative) const;

  private:
    std::string path_;
};

}  // namespace lumarc::test
