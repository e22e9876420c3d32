// The frame trace: the lines of one exchange against the simulated reader, bytes exactly as
// they went over the wire.
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "lumarc_trace.h"
#include "sim_link.h"

namespace commands_test {
namespace {

struct Line {
    unsigned long long micros = 0;
    std::string direction, device, hex, status;
};

Line Parse(const std::string& text) {
    Line line;
    std::istringstream in(text);
    in >> line.micros >> line.direction >> line.device >> line.hex >> line.status;
    EXPECT_TRUE(in && in.peek() == EOF) << "five fields: " << text;
    return line;
}

std::string Hex(const Bytes& bytes) {
    std::string out;
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        out += digits;
    }
    return out;
}

void Collect(const char* line, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

class TraceTest : public CommandTest {
  protected:
    void TearDown() override {
        lumarc_set_trace(nullptr, nullptr);
        CommandTest::TearDown();
    }
};

TEST_P(TraceTest, OneExchangeAsOnTheWire) {
    std::vector<std::string> lines;
    lumarc_set_trace(Collect, &lines);
    uint8_t info[RF_DEV_INFO_SIZE];
    int32_t length = 0;
    ASSERT_EQ(RF_DevInfo(info, &length), RF_OK);
    lumarc_set_trace(nullptr, nullptr);
    ASSERT_EQ(RF_DevInfo(info, &length), RF_OK);  // no sink: no line

    const auto frames = Sim().Frames();
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(lines.size(), 2u);
    const Line sent = Parse(lines[0]);
    const Line received = Parse(lines[1]);
    EXPECT_EQ(sent.direction, "tx");
    EXPECT_EQ(received.direction, "rx");
    EXPECT_EQ(sent.status, "0x0000");
    EXPECT_EQ(received.status, "0x0000");
    EXPECT_EQ(sent.device, received.device);
    EXPECT_FALSE(sent.device.empty());
    EXPECT_LE(sent.micros, received.micros);

    // Serial: the frame itself. HID: the 65-byte output report, protocol 1 with the frame from
    // the report ID position, protocol 2 behind report ID 0; the input report as delivered.
    Bytes wire = frames[0].raw;
    if (GetParam().transport == lumarcsim::Transport::Hid) {
        if (Reader().IdReader()) {
            wire.insert(wire.begin(), 0x00);
        }
        wire.resize(65, 0x00);
    }
    EXPECT_EQ(sent.hex, Hex(wire));
    EXPECT_EQ(received.hex, Hex(frames[0].reply));
    if (GetParam().transport == lumarcsim::Transport::Serial) {
        EXPECT_EQ(sent.hex, "000400F1F5");
    }
}

// A broken reply shows as it came, with the status the caller got.
TEST_P(TraceTest, FailedExchangeCarriesItsStatus) {
    std::vector<std::string> lines;
    lumarc_set_trace(Collect, &lines);
    Sim().InjectFault(lumarcsim::Fault{lumarcsim::FaultKind::BadChecksum});
    uint8_t info[RF_DEV_INFO_SIZE];
    int32_t length = 0;
    ASSERT_EQ(RF_DevInfo(info, &length), RF_ERR_CHECKSUM);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Parse(lines[0]).status, "0x1005");
    const Line received = Parse(lines[1]);
    EXPECT_EQ(received.status, "0x1005");
    EXPECT_EQ(received.hex, Hex(Sim().Frames().at(0).reply));
}

// Serial: the rest of a reply that came too slowly is discarded before the next request, and the
// trace shows those bytes as dropped, ahead of the request they could have passed for.
// (HID reports carry whole frames: serial only.)
using SerialTraceTest = TraceTest;

TEST_P(SerialTraceTest, LateBytesAreTracedAsDropped) {
    lumarcsim::Fault slow{lumarcsim::FaultKind::SlowBytes};
    slow.gap = std::chrono::milliseconds(60);  // twice the gap the library allows
    Sim().InjectFault(slow);
    uint8_t info[RF_DEV_INFO_SIZE];
    int32_t length = 0;
    ASSERT_EQ(RF_DevInfo(info, &length), RF_ERR_TIMEOUT);
    std::vector<std::string> lines;
    lumarc_set_trace(Collect, &lines);
    ASSERT_EQ(RF_DevInfo(info, &length), RF_OK);
    ASSERT_GE(lines.size(), 3u);
    std::string dropped;
    size_t i = 0;
    for (; i < lines.size() && Parse(lines[i]).direction == "drop"; ++i) {
        dropped += Parse(lines[i]).hex;
    }
    ASSERT_EQ(lines.size() - i, 2u) << "the request and its reply follow the dropped bytes";
    EXPECT_EQ(Parse(lines[i]).direction, "tx");
    // What was dropped is the tail of the slow reply.
    const std::string slowReply = Hex(Sim().Frames().at(0).reply);
    ASSERT_FALSE(dropped.empty());
    EXPECT_EQ(slowReply.substr(slowReply.size() - dropped.size()), dropped);
}

std::string Described(const std::string& line) {
    const int32_t length = lumarc_trace_describe(line.c_str(), nullptr, 0);
    if (length < 0) {
        return "<not a trace line>";
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    EXPECT_EQ(lumarc_trace_describe(line.c_str(), text.data(), static_cast<uint32_t>(text.size())),
              length);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Every frame of a real exchange is named by its export, on every link: what the reader said
// and what the caller got.
TEST_P(TraceTest, EveryFrameIsNamedByItsExport) {
    std::vector<std::string> lines;
    lumarc_set_trace(Collect, &lines);
    uint8_t info[RF_DEV_INFO_SIZE];
    int32_t length = 0;
    ASSERT_EQ(RF_DevInfo(info, &length), RF_OK);
    lumarc_set_trace(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Described(lines[0]).rfind("tx RF_DevInfo", 0), 0u) << Described(lines[0]);
    const std::string reply = Described(lines[1]);
    if (Reader().IdReader()) {
        // A protocol 2 reply carries no command: its SW3 and data.
        EXPECT_EQ(reply.rfind("rx reply SW3 0x", 0), 0u) << reply;
    } else {
        EXPECT_EQ(reply.rfind("rx RF_DevInfo: ", 0), 0u) << reply;
    }
    EXPECT_NE(reply.find("-> 0x0000 RF_OK"), std::string::npos) << reply;
}

// Lines no exchange of the simulator makes: a failed reply, the parameter command told apart by
// its first data byte, events, a cut frame, and what is no trace line at all.
TEST(TraceDescribe, LinesInWords) {
    const struct {
        std::string line, words;
    } cases[] = {
        {"1 rx /dev/ttyS0 000500EDFF17 0x00FF",
         "rx RF_M1_ReadBlock failed, reader status 0xFF -> 0x00FF RF_NO_CARD"},
        {"1 tx /dev/ttyS0 00050005009A 0x0000", "tx RF_DevGetPara: 00 -> 0x0000 RF_OK"},
        {"1 tx /dev/ttyS0 0006000501AA9A 0x0000", "tx RF_DevSetPara: 01 AA -> 0x0000 RF_OK"},
        {"1 tx /dev/ttyS0 0004 0x1004", "tx part of a frame (2 bytes) -> 0x1004 RF_ERR_TIMEOUT"},
        {"1 drop /dev/ttyS0 00050012 0x0000", "drop 4 late bytes -> 0x0000 RF_OK"},
        {"1 open /dev/ttyS0 busy_(EBUSY) 0x1001",
         "open busy (EBUSY) -> 0x1001 RF_ERR_PORT_NOT_OPEN"},
        {"1 tx hid.sock 00AAAAAA96690003F0F1F2 0x0000", "tx RF_DevInfo -> 0x0000 RF_OK"},
        {"1 tx hid.sock 00AAAAAA966900032001C0 0x0000", "tx RF_IDCard find -> 0x0000 RF_OK"},
        {"", "<not a trace line>"},
        {"tx /dev/ttyS0 00 0x0000", "<not a trace line>"},
        {"1 tx /dev/ttyS0 0G 0x0000", "<not a trace line>"},
        {"1 xx /dev/ttyS0 00 0x0000", "<not a trace line>"},
        {"1 tx /dev/ttyS0 00 0x0000 extra", "<not a trace line>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Described(c.line), c.words) << c.line;
    }
    // The text is cut to the buffer, NUL included, and the whole length still returned.
    const std::string line = "1 tx /dev/ttyS0 000400F1F5 0x0000";
    char small[6];
    EXPECT_EQ(lumarc_trace_describe(line.c_str(), small, sizeof small),
              static_cast<int32_t>(Described(line).size()));
    EXPECT_STREQ(small, "tx RF");
    EXPECT_EQ(lumarc_trace_describe(nullptr, small, sizeof small), -1);
}

INSTANTIATE_TEST_SUITE_P(Links, TraceTest, ::testing::Values(kSerialQm318, kHidQm318, kHidIdReader),
                         LinkName);
INSTANTIATE_TEST_SUITE_P(Links, SerialTraceTest, ::testing::Values(kSerialQm318), LinkName);

}  // namespace
}  // namespace commands_test
