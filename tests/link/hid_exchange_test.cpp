// Protocol 1 and protocol 2 over a scripted virtual HID device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "../../link/port/cx_hid.h"
#include "../../link/src/exchange.h"
#include "../../link/src/routines.h"
#include "lumarc.h"
#include "peers.h"

namespace lumarc::test {
namespace {

// A device that accepts every output report (unless told to refuse) and answers each input
// report request with the next scripted report; nothing scripted means silence.
struct ScriptedDevice {
    std::mutex mutex;
    std::deque<std::optional<Bytes>> inputs;  // nullopt: refuse the request
    bool refuseOutput = false;

    std::optional<Bytes> Handle(const Bytes& request) {
        std::lock_guard guard(mutex);
        if (request[0] == 'D') {
            return HidPeer::Describe(0x0483, 0x5750, "Test reader");
        }
        if (request[0] == 'O') {
            return Bytes{'O', static_cast<uint8_t>(refuseOutput ? 1 : 0)};
        }
        if (inputs.empty()) {
            return std::nullopt;
        }
        auto next = inputs.front();
        inputs.pop_front();
        if (!next) {
            return Bytes{'I', 1};
        }
        Bytes answer{'I', 0};
        answer.insert(answer.end(), next->begin(), next->end());
        return answer;
    }
};

// A report as the device hands it: the frame from the report ID position, padded to 65.
Bytes Report(Bytes frame, size_t size = 65) {
    if (frame.size() < size)
        frame.resize(size, 0);
    return frame;
}

// A protocol 2 reply as the device hands it: report ID 0, the frame, padding to 65; `flip`
// is XORed into the checksum.
Bytes Report2(Bytes frame, uint8_t flip = 0) {
    frame.back() ^= flip;
    frame.insert(frame.begin(), 0x00);
    return Report(std::move(frame));
}

// A reply announcing more than the report holds (and no padding to make up for it).
Bytes Frame2ReplyCut() {
    Bytes frame = Frame2Reply(0x90, {1, 2, 3, 4});
    frame.insert(frame.begin(), 0x00);
    frame.resize(frame.size() - 2);
    return frame;
}

uint8_t XorOfRange(const Bytes& bytes, size_t from, size_t to) {
    uint8_t x = 0;
    for (size_t i = from; i < to; ++i)
        x ^= bytes[i];
    return x;
}

class HidExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(port.Open(peer.Path()));
        port.SetAnswerTimeout(300);
        reply.fill(0xEE);
        FrameSequence() = 0;
    }

    void Script(std::optional<Bytes> input) {
        std::lock_guard guard(device.mutex);
        device.inputs.push_back(std::move(input));
    }

    // The output reports the device got, in order.
    std::vector<Bytes> OutputReports() {
        std::vector<Bytes> reports;
        for (auto& r : peer.Requests()) {
            if (r[0] == 'O')
                reports.emplace_back(r.begin() + 1, r.end());
        }
        return reports;
    }

    uint32_t Run1(uint32_t command, const Bytes& data, int32_t capacity = kFrameBufferSize) {
        return HidExchange(port, command, data.empty() ? nullptr : data.data(),
                           static_cast<int32_t>(data.size()),
                           ReplySink{reply.data(), capacity, &replyLength});
    }
    uint32_t Run2(uint32_t command, const Bytes& data, int32_t capacity = kFrameBufferSize) {
        return IdReaderExchange(port, command, data.empty() ? nullptr : data.data(),
                                static_cast<int32_t>(data.size()),
                                ReplySink{reply.data(), capacity, &replyLength});
    }
    bool ReplyUntouched() const {
        return replyLength == -7 &&
               std::all_of(reply.begin(), reply.end(), [](uint8_t b) { return b == 0xEE; });
    }

    ScriptedDevice device;
    HidPeer peer{[this](const Bytes& r) { return device.Handle(r); }};
    CxHid port;
    std::array<uint8_t, kFrameBufferSize> reply{};
    int32_t replyLength = -7;
};

TEST_F(HidExchangeTest, Protocol1RequestIsOneZeroPaddedReportWithTheSequence) {
    Script(Report(Frame1(0, 0xF1, {0x41})));
    EXPECT_EQ(Run1(0xF1, {}), RF_OK);
    EXPECT_EQ(replyLength, 1);
    EXPECT_EQ(reply[0], 0x41);
    auto reports = OutputReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], Report({0x00, 0x04, 0x00, 0xF1, 0xF5}));
}

TEST_F(HidExchangeTest, SequenceNumbersCountAndWrap) {
    FrameSequence() = 254;
    for (int i = 0; i < 3; ++i)
        Script(Report(Frame1(0, 0xF1, {})));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Run1(0xF1, {}), RF_OK);
    auto reports = OutputReports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], Report(Frame1(254, 0xF1, {})));
    EXPECT_EQ(reports[1], Report(Frame1(255, 0xF1, {})));
    EXPECT_EQ(reports[2], Report(Frame1(0, 0xF1, {})));
}

TEST_F(HidExchangeTest, LongRequestContinuesInFurtherReports) {
    Bytes data(150);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    const Bytes frame = Frame1(0, 0x11, data);  // 155 bytes: 65 + 64 + 26
    Script(Report(Frame1(0, 0x11, {})));
    EXPECT_EQ(Run1(0x11, data), RF_OK);
    auto reports = OutputReports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], Bytes(frame.begin(), frame.begin() + 65));
    Bytes second{0x00};
    second.insert(second.end(), frame.begin() + 65, frame.begin() + 129);
    EXPECT_EQ(reports[1], second);
    Bytes third{0x00};
    third.insert(third.end(), frame.begin() + 129, frame.end());
    EXPECT_EQ(reports[2], Report(third));
}

TEST_F(HidExchangeTest, Protocol1ReplyStatuses) {
    struct Case {
        const char* name;
        std::optional<Bytes> input;  // nullopt: the device refuses; empty: silence
        uint32_t status;
    } cases[] = {
        {"reader status", Report({0x00, 0x05, 0x00, 0x0E, 0xFF, 0xF4}), 0xFF},
        {"checksum", Report({0x00, 0x05, 0x00, 0xF1, 0x41, 0xB6}), RF_ERR_CHECKSUM},
        {"echo", Report(Frame1(0, 0xF2, {})), RF_ERR_ECHO},
        {"frame beyond the report", Frame1(0, 0xF1, {1, 2, 3}) /* cut below */, RF_ERR_LENGTH},
        {"LEN below 4", Report({0x00, 0x03, 0x00, 0xF1, 0xF2}), RF_ERR_LENGTH},
        // No input report is no reply, never a length error.
        {"refused", std::nullopt, RF_ERR_TIMEOUT},
        {"silence", Bytes{}, RF_ERR_TIMEOUT},
    };
    cases[3].input->pop_back();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.input || !c.input->empty())
            Script(c.input);
        EXPECT_EQ(Run1(0xF1, {}), c.status);
        EXPECT_TRUE(ReplyUntouched());
    }
}

TEST_F(HidExchangeTest, InputReportLongerThan65Bytes) {
    Bytes data(400, 0x33);
    Script(Frame1(0x01, 0xF1, data));  // LEN high byte 0x01 sits in the report ID position
    EXPECT_EQ(Run1(0xF1, {}), RF_OK);
    EXPECT_EQ(replyLength, 400);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 400), data);
}

TEST_F(HidExchangeTest, OverlongRepliesWriteNothing) {
    Script(Report(Frame1(0, 0xF1, {1, 2, 3})));
    EXPECT_EQ(Run1(0xF1, {}, 2), RF_ERR_LENGTH);
    Script(Report(Frame2Reply(0x90, {1, 2, 3})));
    EXPECT_EQ(Run2(0xF1, {}, 2), RF_ERR_LENGTH);
    EXPECT_TRUE(ReplyUntouched());
}

TEST_F(HidExchangeTest, Protocol2RequestFraming) {
    Script(Report2(Frame2Reply(0x90, {})));
    Script(Report2(Frame2Reply(0x90, {})));
    EXPECT_EQ(Run2(0x2001, {}), RF_OK);
    EXPECT_EQ(Run2(0xF1, {0x01, 0x02}), RF_OK);
    auto reports = OutputReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0],
              Report({0x00, 0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0x20, 0x01, 0x22}));
    EXPECT_EQ(reports[1], Report({0x00, 0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x05, 0xF0, 0xF1, 0x01,
                                  0x02, 0x00 ^ 0x05 ^ 0xF0 ^ 0xF1 ^ 0x01 ^ 0x02}));
    EXPECT_EQ(FrameSequence(), 0);  // protocol 2 leaves the sequence alone
}

TEST_F(HidExchangeTest, Protocol2DataLimitIs54Bytes) {
    Script(Report2(Frame2Reply(0x90, {})));
    EXPECT_EQ(Run2(0x3010, Bytes(54, 0x11)), RF_OK);
    EXPECT_EQ(Run2(0x3010, Bytes(55, 0x11)), RF_ERR_LENGTH);
    auto reports = OutputReports();
    ASSERT_EQ(reports.size(), 1u);  // the long request was never sent
    EXPECT_EQ(reports[0].size(), 65u);
    EXPECT_EQ(reports[0][64], XorOfRange(reports[0], 6, 64));
}

TEST_F(HidExchangeTest, Protocol2ReplyStatuses) {
    struct Case {
        const char* name;
        std::optional<Bytes> input;
        uint32_t status;
    } cases[] = {
        {"SW3 80 is the reader's status", Report2(Frame2Reply(0x80, {1})), 0x80},
        {"SW3 00 would read as success", Report2(Frame2Reply(0x00, {})), RF_FAIL},
        {"checksum", Report2(Frame2Reply(0x90, {1}), 0x55), RF_ERR_CHECKSUM},
        {"LEN below 4", Report2({0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0, 0, 0x03}),
         RF_ERR_LENGTH},
        {"frame beyond the report", Frame2ReplyCut(), RF_ERR_LENGTH},
        {"input refused", std::nullopt, RF_ERR_TIMEOUT},
        {"silence", Bytes{}, RF_ERR_TIMEOUT},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.input || !c.input->empty())
            Script(c.input);
        EXPECT_EQ(Run2(0xF1, {}), c.status);
        EXPECT_TRUE(ReplyUntouched());
    }
}

TEST_F(HidExchangeTest, Protocol2SuccessCodesAndData) {
    for (uint8_t sw3 : {0x90, 0x9F, 0xF0}) {
        SCOPED_TRACE(sw3);
        Script(Report2(Frame2Reply(sw3, {0xCA, 0xFE})));
        replyLength = -7;
        EXPECT_EQ(Run2(0x3001, {}), RF_OK);
        EXPECT_EQ(replyLength, 2);
        EXPECT_EQ(reply[0], 0xCA);
        EXPECT_EQ(reply[1], 0xFE);
    }
    Script(Report2(Frame2Reply(0x9F, {})));
    replyLength = -7;
    EXPECT_EQ(Run2(0x2002, {}), RF_OK);
    EXPECT_EQ(replyLength, 0);
    // Without a reply buffer the count is still stored.
    Script(Report2(Frame2Reply(0x90, {1, 2, 3})));
    EXPECT_EQ(IdReaderExchange(port, 0x2002, nullptr, 0, ReplySink{nullptr, 0, &replyLength}),
              RF_OK);
    EXPECT_EQ(replyLength, 3);
}

TEST_F(HidExchangeTest, Protocol2RefusedOutputIsFailure) {
    device.refuseOutput = true;
    EXPECT_EQ(Run2(0x2001, {}), RF_FAIL);
    EXPECT_TRUE(ReplyUntouched());
}

// A report the device refuses ends the exchange at once: no further report, no input request.
TEST_F(HidExchangeTest, RefusedOutputReportEndsTheExchange) {
    device.refuseOutput = true;
    EXPECT_EQ(Run1(0x11, Bytes(150, 0x01)), RF_FAIL);  // three reports' worth
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][0], 'O');
    EXPECT_TRUE(ReplyUntouched());
}

// A device that answers nothing: the whole exchange, however many reports, shares one answer
// bound, and says time-out. The bound is the device's answer time-out, or the call's time-out
// plus the reader's 500 ms turnaround when that is shorter. Never early; later than the ceiling
// only when each report call waited its own bound, or the answer time-out was waited for.
TEST_F(HidExchangeTest, SilentDeviceIsOneAnswerBound) {
    struct Case {
        const char* name;
        uint32_t answerMs;
        int32_t timeoutMs;  // -1: the call sets none
        int boundMs;
        int ceilingMs;
    } cases[] = {
        {"answer time-out", 1500, -1, 1500, 3 * 1500},
        {"call's time-out and turnaround", 10000, 100, 600, 5000},
    };
    HidPeer mute([](const Bytes&) { return std::nullopt; });
    const Bytes request(150, 0x01);  // three output reports
    for (const Case& c : cases) {
        for (int protocol : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", protocol " + std::to_string(protocol));
            CxHid silent;
            ASSERT_TRUE(silent.Open(mute.Path()));
            silent.SetAnswerTimeout(c.answerMs);
            const auto start = Clock::now();
            const ReplySink sink{reply.data(), kFrameBufferSize, &replyLength};
            const uint32_t status =
                protocol == 1 ? HidExchange(silent, 0x11, request.data(), 150, sink, c.timeoutMs)
                              : IdReaderExchange(silent, 0x2001, nullptr, 0, sink, c.timeoutMs);
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            EXPECT_EQ(status, RF_ERR_TIMEOUT);
            EXPECT_GE(elapsed.count(), c.boundMs);
            EXPECT_LT(elapsed.count(), c.ceilingMs);
            EXPECT_TRUE(silent.IsOpen());
        }
    }
    EXPECT_TRUE(ReplyUntouched());
}

// A device that went away (the virtual device closed its end) closes the port: the call says
// time-out at once, every later one "port not open".
TEST_F(HidExchangeTest, VanishedDeviceClosesThePort) {
    for (int protocol : {1, 2}) {
        SCOPED_TRACE(protocol);
        auto gone = std::make_unique<HidPeer>([](const Bytes&) { return Bytes{'O', 0}; });
        CxHid hid;
        ASSERT_TRUE(hid.Open(gone->Path()));
        gone.reset();
        const ReplySink sink{reply.data(), kFrameBufferSize, &replyLength};
        auto run = [&] {
            return protocol == 1 ? HidExchange(hid, 0xF1, nullptr, 0, sink)
                                 : IdReaderExchange(hid, 0x2001, nullptr, 0, sink);
        };
        const auto start = Clock::now();
        EXPECT_EQ(run(), RF_ERR_TIMEOUT);
        // At once: a hang would wait the 2 s answer time-out.
        EXPECT_LT(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(),
            1500);
        EXPECT_FALSE(hid.IsOpen());
        EXPECT_EQ(run(), RF_ERR_PORT_NOT_OPEN);
    }
    EXPECT_TRUE(ReplyUntouched());
}

TEST_F(HidExchangeTest, ClosedPortAndDeviceGone) {
    port.Close();
    EXPECT_EQ(Run1(0xF1, {}), RF_ERR_PORT_NOT_OPEN);
    EXPECT_EQ(Run2(0xF1, {}), RF_ERR_PORT_NOT_OPEN);
    EXPECT_TRUE(ReplyUntouched());
}

}  // namespace
}  // namespace lumarc::test
