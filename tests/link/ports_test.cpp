// The serial port class on a real pty.
#include <gtest/gtest.h>

#include <poll.h>

#include "../../link/port/cx_comm.h"
#include "../../link/port/cx_hid.h"
#include "peers.h"

namespace lumarc::test {
namespace {

int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(SerialPort, ClosedPortDoesNothing) {
    CxComm port;
    uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(port.Read(buffer, 4), 0);
    EXPECT_EQ(port.Write(buffer, 4), 0);
    EXPECT_FALSE(port.Setup());
    EXPECT_FALSE(port.Purge());
    EXPECT_EQ(buffer[0], 9);
    port.SetName("/nonexistent/tty");
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, ZeroByteReadLeavesTheBuffer) {
    PtyPeer peer;
    CxComm port;
    port.SetName(peer.SlavePath());
    ASSERT_TRUE(port.Open());
    uint8_t buffer[1] = {9};
    EXPECT_EQ(port.Read(buffer, 0), 0);
    EXPECT_EQ(buffer[0], 9);
}

TEST(SerialPort, OpenClosesTheOldHandleFirst) {
    PtyPeer first, second;
    CxComm port;
    port.SetName(first.SlavePath());
    ASSERT_TRUE(port.Open());
    port.SetName(second.SlavePath());
    ASSERT_TRUE(port.Open());
    // The first pty is free again: another port may take it.
    CxComm other;
    other.SetName(first.SlavePath());
    EXPECT_TRUE(other.Open());
}

TEST(SerialPort, ParityNOnAPtyAndRefusedSettings) {
    PtyPeer peer;
    CxComm port;
    port.SetName(peer.SlavePath());
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.ApplyMode({9600, Parity::None, 8, StopBits::One}));
    EXPECT_TRUE(port.ApplyMode({115200, Parity::None, 8, StopBits::Two}));
    // A pty carries 8 bits without parity only; a setting it drops must not pass for applied.
    EXPECT_FALSE(port.ApplyMode({9600, Parity::None, 7, StopBits::One}));
    EXPECT_FALSE(port.ApplyMode({9600, Parity::Even, 8, StopBits::One}));
    EXPECT_FALSE(port.ApplyMode({12345, Parity::None, 8, StopBits::One}));
}

TEST(SerialPort, TotalTimeOutReturnsWhatArrived) {
    PtyPeer peer;
    CxComm port;
    port.SetName(peer.SlavePath());
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.ApplyMode({115200, Parity::None, 8, StopBits::One}));
    ASSERT_TRUE(port.SetTimeouts(100, 0));
    peer.Play({Step::SendBytes({1, 2})});
    peer.Finish();
    uint8_t buffer[4] = {};
    auto start = Clock::now();
    EXPECT_EQ(port.Read(buffer, 4), 2);
    int elapsed = ElapsedMs(start);
    EXPECT_GE(elapsed, 100);
    EXPECT_LT(elapsed, 100 + 3000);  // only a hang waits longer
    EXPECT_EQ(buffer[1], 2);
}

TEST(SerialPort, GapBoundWithoutTotalAlsoBoundsTheFirstByte) {
    PtyPeer peer;
    CxComm port;
    port.SetName(peer.SlavePath());
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.ApplyMode({115200, Parity::None, 8, StopBits::One}));
    ASSERT_TRUE(port.SetTimeouts(CxBasePort::kNoLimit, 30));
    uint8_t buffer[4];
    auto start = Clock::now();
    EXPECT_EQ(port.Read(buffer, 4), 0);
    EXPECT_GE(ElapsedMs(start), 30);
}

TEST(HidPort, ClosedOrMissing) {
    CxHid port;
    uint8_t report[65] = {};
    EXPECT_EQ(port.Write(report, 65), 0);
    EXPECT_EQ(port.Read(report, 65), 0);
    EXPECT_FALSE(port.Open("/nonexistent/hidraw0"));
}

TEST(HidPort, VirtualDeviceThatNeverAnswersIsBounded) {
    HidPeer mute([](const Bytes&) { return std::nullopt; });
    CxHid port;
    ASSERT_TRUE(port.Open(mute.Path()));
    port.SetAnswerTimeout(100);
    uint8_t report[65] = {};
    auto start = Clock::now();
    EXPECT_EQ(port.Read(report, 65), 0);
    EXPECT_EQ(port.Write(report, 65), 0);
    EXPECT_GE(ElapsedMs(start), 200);
}

// Two programs on one reader would get each other's input reports: a device node and a
// virtual device are held by one port at a time, like a serial port.
TEST(HidPort, OneHolderPerDevice) {
    HidPeer device([](const Bytes&) { return Bytes{'O', 0}; });
    TempDir dir;
    dir.Write("hidraw9", "");  // a node stand-in: the lock is the same flock
    for (const std::string& path : {device.Path(), dir.Path() + "/hidraw9"}) {
        SCOPED_TRACE(path);
        CxHid first, second;
        ASSERT_TRUE(first.Open(path));
        EXPECT_FALSE(second.Open(path));
        EXPECT_FALSE(second.IsOpen());
        first.Close();
        EXPECT_TRUE(second.Open(path));
    }
}

TEST(HidPort, LateAnswerCannotPassForTheNext) {
    // The device answers each input request twice; the second copy is stale by the next call.
    int calls = 0;
    HidPeer twice([&calls](const Bytes& r) -> std::optional<Bytes> {
        if (r[0] != 'I')
            return Bytes{'O', 0};
        ++calls;
        return Bytes{'I', 0, 0x00, static_cast<uint8_t>(calls)};
    });
    CxHid port;
    ASSERT_TRUE(port.Open(twice.Path()));
    uint8_t report[8] = {};
    EXPECT_EQ(port.Read(report, 8), 2);
    EXPECT_EQ(report[1], 1);
    EXPECT_EQ(port.Read(report, 8), 2);
    EXPECT_EQ(report[1], 2);
}

TEST(HidPort, InputRequestCarriesReportIdAndLimit) {
    HidPeer device([](const Bytes& r) -> std::optional<Bytes> {
        if (r[0] != 'I')
            return Bytes{'O', 0};
        // Answers more than allowed: the port keeps only what fits.
        return Bytes{'I', 0, r[1], 1, 2, 3, 4, 5, 6, 7, 8, 9};
    });
    CxHid port;
    ASSERT_TRUE(port.Open(device.Path()));
    uint8_t report[4] = {0x07, 0, 0, 0};
    EXPECT_EQ(port.Read(report, 4), 4);
    auto requests = device.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (Bytes{'I', 0x07, 0x00, 0x04}));
    EXPECT_EQ(report[0], 0x07);
    EXPECT_EQ(report[3], 3);
}

// A read of nothing always says why: an empty input report is the device refusing one.
TEST(HidPort, EmptyInputReportIsARefusal) {
    HidPeer device([](const Bytes& r) -> std::optional<Bytes> { return Bytes{r[0], 0}; });
    CxHid port;
    ASSERT_TRUE(port.Open(device.Path()));
    uint8_t report[8] = {};
    EXPECT_EQ(port.Read(report, 8), 0);
    EXPECT_EQ(port.LastFault(), IoFault::Refused);
}

}  // namespace
}  // namespace lumarc::test
