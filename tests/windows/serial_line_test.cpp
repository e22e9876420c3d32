// The serial port backend and protocol 1 over a real COM port under wine: the test plays the
// reader on a second COM port joined to the first back to back (two ptys relayed by
// pty_link.py), as the Linux tests play it on a pty's master side.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../../link/port/cx_comm.h"
#include "../../link/src/exchange.h"
#include "../../link/src/routines.h"
#include "lumarc.h"
#include "raw_com_port.h"
#include "test_frames.h"

namespace lumarc::test {
namespace {

using Clock = std::chrono::steady_clock;

// Waits end no earlier than their bound; beyond this much later only a hang ends them.
constexpr int kHangMs = 3000;

const Bytes kRequestF1{0x00, 0x04, 0x00, 0xF1, 0xF5};

int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// The reader's side of the line: a COM port of its own, raw, waiting without a bound of its own
// beyond `kHangMs`.
class ComPeer {
  public:
    explicit ComPeer(const std::string& name) {
        // Reads wait for the count asked, at most kHangMs in all.
        handle_ = OpenRawComPort(name, kHangMs);
    }
    ~ComPeer() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }

    Bytes Take(size_t count) {
        Bytes bytes(count);
        DWORD n = 0;
        ::ReadFile(handle_, bytes.data(), static_cast<DWORD>(count), &n, nullptr);
        bytes.resize(n);
        return bytes;
    }
    void Send(const Bytes& bytes) {
        DWORD n = 0;
        ::WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

class SerialLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string portName = Environment("LUMARC_WIN_LINE_PORT");
        const std::string peerName = Environment("LUMARC_WIN_LINE_PEER");
        if (portName.empty() || peerName.empty()) {
            GTEST_SKIP() << "set LUMARC_WIN_LINE_PORT and LUMARC_WIN_LINE_PEER to two COM ports "
                            "joined back to back (scripts/test-windows.sh does)";
        }
        peer_ = std::make_unique<ComPeer>(peerName);
        ASSERT_TRUE(peer_->Open()) << peerName;
        port.SetName(portName);
        ASSERT_TRUE(port.Open()) << portName;
        ASSERT_TRUE(port.ApplyMode(SerialMode{115200, Parity::None, 8, StopBits::One}));
        ASSERT_TRUE(port.Setup());
        reply.fill(0xEE);
        replyLength = -7;
    }

    uint32_t Run(uint32_t command, int32_t timeoutMs) {
        return SerialExchange(port, command, nullptr, 0,
                              ReplySink{reply.data(), kFrameBufferSize, &replyLength}, timeoutMs);
    }

    // Whether bytes the peer sent reach the port's input within kHangMs.
    bool InputArrives() {
        if (!port.SetTimeouts(kHangMs, 0))
            return false;
        const auto until = Clock::now() + std::chrono::milliseconds(kHangMs);
        while (!port.InputPending() && Clock::now() < until)
            std::this_thread::yield();
        return port.InputPending();
    }

    // Runs `reader` as the reader's side while the test goes on; joined by the fixture.
    void Play(std::function<void(ComPeer&)> reader) {
        readerThread_ = std::thread([this, reader] { reader(*peer_); });
    }
    void TearDown() override {
        if (readerThread_.joinable()) {
            readerThread_.join();
        }
    }

    std::unique_ptr<ComPeer> peer_;
    std::thread readerThread_;
    CxComm port;
    std::array<uint8_t, kFrameBufferSize> reply{};
    int32_t replyLength = -7;
};

TEST_F(SerialLineTest, ReplyPassesAndRequestIsExact) {
    Bytes request;
    Play([&](ComPeer& p) {
        request = p.Take(kRequestF1.size());
        p.Send(Frame1(0, 0xF1, {0x42, 0x43}));
    });
    EXPECT_EQ(Run(0xF1, 500), RF_OK);
    readerThread_.join();
    EXPECT_EQ(request, kRequestF1);
    EXPECT_EQ(replyLength, 2);
    EXPECT_EQ(reply[0], 0x42);
}

// The port's own waits: a total bound, never early, and a read that ends with what came.
TEST_F(SerialLineTest, ReadTimeOutIsNeverEarly) {
    for (uint32_t total : {50u, 200u}) {
        SCOPED_TRACE(total);
        ASSERT_TRUE(port.SetTimeouts(total, 0));
        uint8_t buffer[8];
        const auto start = Clock::now();
        EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
        const int elapsed = ElapsedMs(start);
        EXPECT_EQ(port.LastFault(), IoFault::TimedOut);
        EXPECT_GE(elapsed, static_cast<int>(total));
        EXPECT_LT(elapsed, static_cast<int>(total) + kHangMs);
    }
}

// Once a byte has come, a pause longer than the gap ends the read with what arrived; the rest
// waits for the next read.
TEST_F(SerialLineTest, GapEndsTheReadWithWhatArrived) {
    ASSERT_TRUE(port.SetTimeouts(10000, kSerialGapMs));
    HANDLE released = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Play([&](ComPeer& p) {
        p.Send({1, 2, 3});
        ::WaitForSingleObject(released, kHangMs);  // the rest after the read returned
        p.Send({4, 5});
    });
    uint8_t buffer[5] = {};
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 3);
    const int elapsed = ElapsedMs(start);
    ::SetEvent(released);
    EXPECT_EQ(port.LastFault(), IoFault::TimedOut);
    EXPECT_GE(elapsed, static_cast<int>(kSerialGapMs));
    EXPECT_LT(elapsed, kHangMs);
    readerThread_.join();
    ASSERT_TRUE(port.SetTimeouts(kHangMs, 0));
    EXPECT_EQ(port.Read(buffer, 2), 2);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[1], 5);
    ::CloseHandle(released);
}

// A reply that stalls part-way is a time-out, and nothing reaches the caller's buffer.
TEST_F(SerialLineTest, ReaderStallingMidReplyIsATimeOut) {
    const Bytes frame = Frame1(0, 0xF1, {1, 2, 3, 4, 5, 6});
    Play([&](ComPeer& p) {
        p.Take(kRequestF1.size());
        p.Send(Bytes(frame.begin(), frame.begin() + 7));
    });
    const auto start = Clock::now();
    EXPECT_EQ(Run(0xF1, 200), RF_ERR_TIMEOUT);
    const int elapsed = ElapsedMs(start);
    EXPECT_EQ(replyLength, -7);
    EXPECT_TRUE(std::all_of(reply.begin(), reply.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_GE(elapsed, static_cast<int>(kSerialGapMs));
    EXPECT_LT(elapsed, 200 + kHangMs);
}

// Bytes nobody asked for (a late answer to an earlier request) never pass for the next reply.
TEST_F(SerialLineTest, StaleInputIsDiscardedBeforeSending) {
    peer_->Send(Frame1(0, 0xF1, {0x99}));
    // The stale frame is in the port's input before the request goes out.
    ASSERT_TRUE(InputArrives());
    Play([&](ComPeer& p) {
        p.Take(kRequestF1.size());
        p.Send(Frame1(0, 0xF1, {0x42}));
    });
    EXPECT_EQ(Run(0xF1, 500), RF_OK);
    EXPECT_EQ(replyLength, 1);
    EXPECT_EQ(reply[0], 0x42);
}

// The reader answers once the caller gave up: that answer is dropped, the next call gets its own.
TEST_F(SerialLineTest, LateReplyIsNeverTakenByTheNextCall) {
    HANDLE released = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    Play([&](ComPeer& p) {
        p.Take(kRequestF1.size());
        ::WaitForSingleObject(released, kHangMs);
        p.Send(Frame1(0, 0xF1, {0x99}));
        p.Take(kRequestF1.size());
        p.Send(Frame1(0, 0xF1, {0x42}));
    });
    EXPECT_EQ(Run(0xF1, 300), RF_ERR_TIMEOUT);
    ::SetEvent(released);
    // The late answer is in the port's input before the next request goes out: the next call
    // must drop it, not race it.
    ASSERT_TRUE(InputArrives());
    EXPECT_EQ(Run(0xF1, 500), RF_OK);
    EXPECT_EQ(replyLength, 1);
    EXPECT_EQ(reply[0], 0x42);
    ::CloseHandle(released);
}

TEST_F(SerialLineTest, SecondOpenOfAHeldPortIsBusy) {
    CxComm second;
    second.SetName(Environment("LUMARC_WIN_LINE_PORT"));
    EXPECT_FALSE(second.Open());
    EXPECT_EQ(second.OpenError(), EBUSY);
}

TEST_F(SerialLineTest, MissingPortSaysSo) {
    CxComm missing;
    missing.SetName("COM250");
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.OpenError(), ENOENT);
}

}  // namespace
}  // namespace lumarc::test
