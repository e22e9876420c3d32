// Protocol 1 over a real pty: the test plays the reader on the master side.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

#include "../../link/port/cx_comm.h"
#include "../../link/src/exchange.h"
#include "../../link/src/routines.h"
#include "lumarc.h"
#include "peers.h"

namespace lumarc::test {
namespace {

const Bytes kRequestF1{0x00, 0x04, 0x00, 0xF1, 0xF5};

// Waits end no earlier than their bound; beyond this much later only a hang ends them. How soon
// they end is measured in bench/.
constexpr int kHangMs = 3000;

int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class SerialExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override { Attach(); }

    // A fresh pty with the port opened on its slave side, and a fresh reply buffer.
    void Attach() {
        peerStore = std::make_unique<PtyPeer>();
        port.SetName(peerStore->SlavePath());
        ASSERT_TRUE(port.Open());
        ASSERT_TRUE(port.ApplyMode(SerialMode{115200, Parity::None, 8, StopBits::One}));
        ASSERT_TRUE(port.Setup());
        reply.fill(0xEE);
        replyLength = -7;
    }

    uint32_t Run(uint32_t command, const Bytes& data, int32_t timeoutMs = 100,
                 int32_t capacity = kFrameBufferSize) {
        return SerialExchange(port, command, data.empty() ? nullptr : data.data(),
                              static_cast<int32_t>(data.size()),
                              ReplySink{reply.data(), capacity, &replyLength}, timeoutMs);
    }

    PtyPeer& Peer() { return *peerStore; }

    bool ReplyUntouched() const {
        return replyLength == -7 &&
               std::all_of(reply.begin(), reply.end(), [](uint8_t b) { return b == 0xEE; });
    }

    std::unique_ptr<PtyPeer> peerStore;
    CxComm port;
    std::array<uint8_t, kFrameBufferSize> reply{};
    int32_t replyLength = -7;
};

struct ReplyCase {
    const char* name;
    std::vector<Step> afterRequest;  // what the reader does once it has the request
    uint32_t status;
};

TEST_F(SerialExchangeTest, StatusOfEveryReplyShape) {
    const ReplyCase cases[] = {
        {"reader status FF (complemented command)",
         {Step::SendBytes({0x00, 0x05, 0x00, 0x0E, 0xFF, 0xF4})},
         0xFF},
        {"checksum altered", {Step::SendBytes({0x00, 0x05, 0x00, 0xF1, 0x41, 0xB6})}, 0x1005},
        {"other command echoed", {Step::SendBytes(Frame1(0, 0xF2, {0x41}))}, 0x1007},
        {"LEN below 4", {Step::SendBytes({0x00, 0x03, 0x00, 0xF1, 0xF2})}, 0x1006},
        {"LEN beyond the buffer", {Step::SendBytes({0x0A, 0x00, 0x00, 0xF1})}, 0x1006},
        {"failure reply carrying status 0", {Step::SendBytes(Frame1(0, 0x0E, {0x00}))}, 0x0001},
        {"silence", {}, 0x1004},
        {"half a header", {Step::SendBytes({0x00, 0x05})}, 0x1004},
        {"header only, then silence", {Step::SendBytes({0x00, 0x05, 0x00, 0xF1})}, 0x1004},
        {"short body, then silence", {Step::SendBytes({0x00, 0x07, 0x00, 0xF1, 0x41})}, 0x1004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Attach();
        std::vector<Step> script{Step::ExpectBytes(5)};
        script.insert(script.end(), c.afterRequest.begin(), c.afterRequest.end());
        Peer().Play(script);
        EXPECT_EQ(Run(0xF1, {}), c.status);
        EXPECT_EQ(Peer().Finish(), kRequestF1);
        EXPECT_TRUE(ReplyUntouched());
        port.Close();
    }
}

TEST_F(SerialExchangeTest, ReplyDataDecoded) {
    Peer().Play({Step::ExpectBytes(5), Step::SendBytes({0x00, 0x05, 0x00, 0xF1, 0x41, 0xB5})});
    EXPECT_EQ(Run(0xF1, {}), RF_OK);
    EXPECT_EQ(Peer().Finish(), kRequestF1);
    EXPECT_EQ(replyLength, 1);
    EXPECT_EQ(reply[0], 0x41);
    EXPECT_EQ(reply[1], 0xEE);
}

TEST_F(SerialExchangeTest, RequestWithDataAndTwoByteLength) {
    Bytes data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    Bytes answer(600, 0x5A);
    const Bytes request = Frame1(0, 0x11, data);
    ASSERT_EQ(request[0], 0x01);
    ASSERT_EQ(request[1], 0x30);
    Peer().Play({Step::ExpectBytes(request.size()), Step::SendBytes(Frame1(0, 0x11, answer))});
    EXPECT_EQ(Run(0x11, data), RF_OK);
    EXPECT_EQ(Peer().Finish(), request);
    EXPECT_EQ(replyLength, 600);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 600), answer);
}

TEST_F(SerialExchangeTest, ReplyLongerThanTheCallersBufferWritesNothing) {
    Peer().Play({Step::ExpectBytes(5), Step::SendBytes(Frame1(0, 0xF1, {1, 2, 3}))});
    EXPECT_EQ(Run(0xF1, {}, 100, 2), RF_ERR_LENGTH);
    Peer().Finish();
    EXPECT_TRUE(ReplyUntouched());
}

TEST_F(SerialExchangeTest, NoReplyBufferStoresNoCount) {
    Peer().Play({Step::ExpectBytes(5), Step::SendBytes(Frame1(0, 0xF1, {1, 2, 3}))});
    const Bytes none;
    EXPECT_EQ(SerialExchange(port, 0xF1, nullptr, 0, ReplySink{nullptr, 0, &replyLength}, 100),
              RF_OK);
    Peer().Finish();
    EXPECT_EQ(replyLength, -7);
}

TEST_F(SerialExchangeTest, CommandAboveOneByteIsAnEchoError) {
    Peer().Play({Step::ExpectBytes(5), Step::SendBytes(Frame1(0, 0x01, {}))});
    EXPECT_EQ(Run(0x2001, {}), RF_ERR_ECHO);
    EXPECT_EQ(Peer().Finish(), Frame1(0, 0x01, {}));
}

TEST_F(SerialExchangeTest, SerialFramesCarryZeroButAdvanceTheSequence) {
    FrameSequence() = 254;
    Peer().Play({Step::ExpectBytes(5), Step::SendBytes(Frame1(0, 0xF1, {})), Step::ExpectBytes(5),
                 Step::SendBytes(Frame1(0, 0xF1, {}))});
    EXPECT_EQ(Run(0xF1, {}), RF_OK);
    EXPECT_EQ(Run(0xF1, {}), RF_OK);
    Bytes both = kRequestF1;
    both.insert(both.end(), kRequestF1.begin(), kRequestF1.end());
    EXPECT_EQ(Peer().Finish(), both);
    EXPECT_EQ(FrameSequence(), 0);
}

TEST_F(SerialExchangeTest, StaleInputIsDiscardedBeforeSending) {
    // A late answer to an earlier request must not pass for the next one.
    Peer().Play({Step::SendBytes(Frame1(0, 0xF1, {0x99}))});
    Peer().Finish();
    Peer().Play({Step::ExpectBytes(5), Step::SendBytes(Frame1(0, 0xF1, {0x42}))});
    // The stale bytes sit in the slave's input queue until the exchange purges it.
    EXPECT_EQ(Run(0xF1, {}), RF_OK);
    Peer().Finish();
    EXPECT_EQ(reply[0], 0x42);
}

TEST_F(SerialExchangeTest, HeaderTimeOutIsNeverEarly) {
    for (int timeout : {100, 200}) {
        SCOPED_TRACE(timeout);
        Attach();  // a fresh line: a call right after a time-out first lets a late answer pass
        Peer().Play({Step::ExpectBytes(5)});
        auto start = Clock::now();
        EXPECT_EQ(Run(0xF1, {}, timeout), RF_ERR_TIMEOUT);
        int elapsed = ElapsedMs(start);
        Peer().Finish();
        EXPECT_GE(elapsed, timeout);
        EXPECT_LT(elapsed, timeout + kHangMs);
    }
}

// A reply that stalls part-way is a time-out, not a length error: what came was sound as far as
// it went. Nothing reaches the caller's buffer.
TEST_F(SerialExchangeTest, ReaderStallingMidReplyIsATimeOut) {
    const Bytes frame = Frame1(0, 0xF1, {1, 2, 3, 4, 5, 6});
    struct Case {
        const char* name;
        Bytes sent;
    } cases[] = {
        {"after the header", {frame.begin(), frame.begin() + 4}},
        {"mid-body", {frame.begin(), frame.begin() + 7}},
        {"before the checksum", {frame.begin(), frame.end() - 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attach();
        Peer().Play({Step::ExpectBytes(5), Step::SendBytes(c.sent)});
        auto start = Clock::now();
        EXPECT_EQ(Run(0xF1, {}, 200), RF_ERR_TIMEOUT);
        int elapsed = ElapsedMs(start);
        Peer().Finish();
        EXPECT_TRUE(ReplyUntouched());
        EXPECT_GE(elapsed, 30);  // never before one gap, whatever the case
        EXPECT_LT(elapsed, 200 + kHangMs);
    }
}

// Once the body has started, a pause longer than the gap ends the read. The time-out is long
// and the body's bound with it, so only the gap can end the read: the reader holds the rest of
// the body back until the call has returned (or, if the call never returns, for its own bound,
// after which the whole frame arrives and passes).
TEST_F(SerialExchangeTest, GapRuleBetweenBodyBytes) {
    const Bytes frame = Frame1(0, 0xF1, Bytes(40, 0x5A));
    const Bytes header(frame.begin(), frame.begin() + 4);
    const Bytes head(frame.begin() + 4, frame.begin() + 14);
    const Bytes rest(frame.begin() + 14, frame.end());

    // Pieces of the body without a pause pass.
    Peer().Play({Step::ExpectBytes(5), Step::SendBytes(header), Step::Paced(head, 0),
                 Step::SendBytes(rest)});
    EXPECT_EQ(Run(0xF1, {}, 10000), RF_OK);
    Peer().Finish();
    EXPECT_EQ(replyLength, 40);

    Attach();
    Peer().Play({Step::ExpectBytes(5), Step::SendBytes(header), Step::SendBytes(head),
                 Step::WaitForRelease(), Step::SendBytes(rest)});
    const auto start = Clock::now();
    EXPECT_EQ(Run(0xF1, {}, 10000), RF_ERR_TIMEOUT);
    const int elapsed = ElapsedMs(start);
    Peer().Release();
    Peer().Finish();
    EXPECT_TRUE(ReplyUntouched());
    EXPECT_GE(elapsed, 30);  // never before one gap
    EXPECT_LT(elapsed, kHangMs);
}

TEST_F(SerialExchangeTest, FirstBodyByteMayTakeTheWholeTimeOut) {
    const Bytes frame = Frame1(0, 0xF1, {7});
    Peer().Play({Step::ExpectBytes(5), Step::SendBytes({frame.begin(), frame.begin() + 4}),
                 Step::SendBytes({frame.begin() + 4, frame.end()}, 60)});
    EXPECT_EQ(Run(0xF1, {}, 300), RF_OK);
    Peer().Finish();
    EXPECT_EQ(reply[0], 7);
}

TEST_F(SerialExchangeTest, HangUpEndsTheWaitAtOnce) {
    const Bytes header{0x00, 0x08, 0x00, 0xF1};
    struct Case {
        const char* name;
        std::vector<Step> script;
        uint32_t status;
    } cases[] = {
        {"before the header", {Step::ExpectBytes(5), Step::HangUpNow()}, RF_ERR_TIMEOUT},
        {"mid-header",
         {Step::ExpectBytes(5), Step::SendBytes({0x00, 0x05}), Step::HangUpNow()},
         RF_ERR_TIMEOUT},
        // The kernel drops unread input at a hang-up: the reader hangs up once the port has
        // taken the header and the first body bytes.
        {"mid-body",
         {Step::ExpectBytes(5), Step::SendBytes(header), Step::SendBytes({0x01, 0x02}),
          Step::WaitUntilTaken(), Step::HangUpNow()},
         RF_ERR_TIMEOUT},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Attach();
        Peer().Play(c.script);
        auto start = Clock::now();
        const uint32_t status = Run(0xF1, {}, 20000);
        const int elapsed = ElapsedMs(start);
        Peer().Finish();
        EXPECT_EQ(status, c.status);
        EXPECT_LT(elapsed, kHangMs);  // far below the 20 s the reader was given
        // The port is closed: every later call says so, until the next connect.
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(Run(0xF1, {}), RF_ERR_PORT_NOT_OPEN);
    }
}

// The reader answers once the caller gave up: the answer must not pass for the reply to the next
// request, though it echoes the same command (serial frames carry no sequence). It comes before
// the next call or while that call waits for the line to settle (as late again as the time-out);
// either way it is dropped.
TEST_F(SerialExchangeTest, LateReplyIsNeverTakenByTheNextCall) {
    Peer().Play({Step::ExpectBytes(5), Step::WaitForRelease(),
                 Step::SendBytes(Frame1(0, 0xF1, {0x99})), Step::ExpectBytes(5),
                 Step::SendBytes(Frame1(0, 0xF1, {0x42}))});
    EXPECT_EQ(Run(0xF1, {}, 500), RF_ERR_TIMEOUT);
    Peer().Release();
    EXPECT_EQ(Run(0xF1, {}, 100), RF_OK);
    Peer().Finish();
    EXPECT_EQ(replyLength, 1);
    EXPECT_EQ(reply[0], 0x42);
}

// After a broken or over-long frame the rest of what the reader sends is discarded first.
TEST_F(SerialExchangeTest, UncleanFramesAreFollowedByQuiet) {
    const Bytes good = Frame1(0, 0xF1, {0x42});
    struct Case {
        const char* name;
        Bytes first;  // the reply to the first request, tail included
        uint32_t status;
        size_t split = 6;  // bytes sent at once; the rest once the first call has returned
    } cases[] = {
        {"checksum wrong, then the tail of another frame",
         {0x00, 0x05, 0x00, 0xF1, 0x41, 0xB6, 0x00, 0x05, 0x00, 0xF1, 0x99, 0x6D},
         RF_ERR_CHECKSUM},
        {"a whole second frame behind the first",
         [] {
             Bytes both = Frame1(0, 0xF1, {0x41});
             const Bytes late = Frame1(0, 0xF1, {0x99});
             both.insert(both.end(), late.begin(), late.end());
             return both;
         }(),
         RF_OK, 12},
        {"LEN beyond the buffer, then more",
         {0x0A, 0x00, 0x00, 0xF1, 0x01, 0x02, 0x03},
         RF_ERR_LENGTH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attach();
        // The tail comes after the first call, before the next one.
        const size_t split = std::min(c.first.size(), c.split);
        Peer().Play(
            {Step::ExpectBytes(5), Step::SendBytes({c.first.begin(), c.first.begin() + split}),
             Step::WaitForRelease(), Step::SendBytes({c.first.begin() + split, c.first.end()}),
             Step::NotifyTest(), Step::ExpectBytes(5), Step::SendBytes(good)});
        EXPECT_EQ(Run(0xF1, {}, 100), c.status);
        Peer().Release();
        ASSERT_TRUE(Peer().WaitForNotice());
        replyLength = -7;
        EXPECT_EQ(Run(0xF1, {}, 100), RF_OK);
        Peer().Finish();
        EXPECT_EQ(replyLength, 1);
        EXPECT_EQ(reply[0], 0x42);
    }
}

// A reader dripping its reply one byte every 10 ms (under the 30 ms gap) cannot hold the call
// past the time-out plus the frame's wire time and one gap: the call gives up long before the
// 650 ms drip has brought the whole frame.
TEST_F(SerialExchangeTest, WholeReplyIsBoundedByItsWireTime) {
    Peer().Play({Step::ExpectBytes(5), Step::Paced(Frame1(0, 0xF1, Bytes(60, 0x11)), 10)});
    auto start = Clock::now();
    EXPECT_EQ(Run(0xF1, {}, 100), RF_ERR_TIMEOUT);
    const int elapsed = ElapsedMs(start);
    Peer().Finish();
    EXPECT_TRUE(ReplyUntouched());
    EXPECT_LT(elapsed, kHangMs);
}

// Output that never drains (suspended, or flow control nobody releases) holds a write no longer
// than the bytes' wire time plus a margin.
TEST_F(SerialExchangeTest, StalledOutputIsBounded) {
    ASSERT_TRUE(port.ApplyMode(SerialMode{4000000, Parity::None, 8, StopBits::One}));
    // The peer never reads: the pty's buffers fill and stay full.
    Bytes big(256 * 1024, 0x55);
    auto start = Clock::now();
    const int32_t written = port.Write(big.data(), static_cast<int32_t>(big.size()));
    const int elapsed = ElapsedMs(start);
    EXPECT_LT(written, static_cast<int32_t>(big.size()));
    EXPECT_EQ(port.LastFault(), IoFault::TimedOut);
    // 656 ms of wire time and the 100 ms margin; an unbounded write would never return.
    EXPECT_LT(elapsed, 656 + 100 + kHangMs);
    // An exchange on the stalled line gives up the same way and says so.
    EXPECT_EQ(Run(0xF1, {}, 100), RF_ERR_TIMEOUT);
}

TEST_F(SerialExchangeTest, ClosedPortAndOverlongRequest) {
    Bytes tooLong(kFrameBufferSize - 4);
    EXPECT_EQ(Run(0xF1, tooLong), RF_ERR_LENGTH);
    port.Close();
    EXPECT_EQ(Run(0xF1, {}), RF_ERR_PORT_NOT_OPEN);
    EXPECT_TRUE(ReplyUntouched());
}

}  // namespace
}  // namespace lumarc::test
