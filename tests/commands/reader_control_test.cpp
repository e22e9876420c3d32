// Reader control commands against the simulated reader.
#include <chrono>
#include <thread>

#include "sim_link.h"

namespace commands_test {
namespace {

// Tests the commands that address the reader itself, and how the connection behaves when calls
// overlap, the reader stays silent or it disappears. The table compares request bytes, status and
// output for the information text, the parameters and the beep and LED command. The later tests
// call the library directly because they check threads, timing or connection state, which a row
// does not express. Their preset length of -7 shows whether a failed call left the caller's
// variable alone.
constexpr char kInfo[] = "Lumarc Test Reader 2.0";
// The parameters the simulated reader starts with. The first parameter read expects them, so it
// must run before the row that writes new ones.
const Bytes kStoredParameters{0x02, 0x00, 0x00, 0x0A, 0x14, 0x00, 0x00, 0x00};

class ReaderControlTest : public CommandTest {
  protected:
    lumarcsim::Scenario MakeScenario() override {
        lumarcsim::Scenario scenario;
        scenario.readerInfo = kInfo;
        std::copy(kStoredParameters.begin(), kStoredParameters.end(), scenario.parameters.begin());
        return scenario;
    }
};

// Output of a call that fills a buffer and a length: the buffer's first `length` bytes.
Bytes Filled(const uint8_t* buffer, int32_t length) {
    // The length must lie between 0 and the size of the buffer, as nothing here checks it.
    return Bytes(buffer, buffer + length);
}

TEST_P(ReaderControlTest, Table) {
    // Subtracting 1 drops the terminating null, which is not part of the expected answer; 22
    // characters remain.
    const Bytes text(kInfo, kInfo + sizeof kInfo - 1);
    const Bytes record{0x04, 0x01, 0x02, 0x0A, 0x14, 0x03, 0x12, 0x34};
    // Reading and writing parameters share command 0x05. The first payload byte tells them apart:
    // 0x00 reads, 0x01 writes and is followed by the eight record bytes.
    Bytes setRequest{0x01};
    setRequest.insert(setRequest.end(), record.begin(), record.end());
    Bytes refusedRecord = record;
    // The other seven bytes stay as in the accepted record, so the refusal can come from this byte
    // alone.
    refusedRecord[0] = 0x09;  // no such baud rate: the reader refuses
    Bytes refusedRequest{0x01};
    refusedRequest.insert(refusedRequest.end(), refusedRecord.begin(), refusedRecord.end());

    RunTable({
        {"information text",
         [](Bytes& out) {
             uint8_t buffer[RF_DEV_INFO_SIZE] = {};
             int32_t length = -1;
             const uint32_t status = RF_DevInfo(buffer, &length);
             out = Filled(buffer, length);
             return status;
         },
         {{0xF1, {}}},
         RF_OK,
         text},
        {"information without a length",
         [](Bytes& out) {
             uint8_t buffer[RF_DEV_INFO_SIZE] = {};
             const uint32_t status = RF_DevInfo(buffer, nullptr);
             // The call returns no length here, so the number of bytes to compare comes from the
             // expected text.
             out = Filled(buffer, sizeof kInfo - 1);
             return status;
         },
         {{0xF1, {}}},
         RF_OK,
         text},
        {"read parameters",
         [](Bytes& out) {
             uint8_t buffer[RF_DEV_PARA_SIZE] = {};
             int32_t length = -1;
             const uint32_t status = RF_DevGetPara(buffer, &length);
             out = Filled(buffer, length);
             return status;
         },
         {{0x05, {0x00}}},
         RF_OK,
         kStoredParameters},
        {"write parameters: the answer replaces record and length",
         [&](Bytes& out) {
             Bytes buffer = record;
             // The answer is written into the same buffer, so it is enlarged to the full
             // RF_DEV_PARA_SIZE before the call.
             buffer.resize(RF_DEV_PARA_SIZE, 0xEE);
             // Goes in as the length of the record to send and comes back as the length of the
             // answer.
             int32_t length = 8;
             const uint32_t status = RF_DevSetPara(buffer.data(), &length);
             out = Filled(buffer.data(), length);
             return status;
         },
         {{0x05, setRequest}},
         RF_OK,
         record},
        {"read back what was written",
         [](Bytes& out) {
             uint8_t buffer[RF_DEV_PARA_SIZE] = {};
             int32_t length = -1;
             const uint32_t status = RF_DevGetPara(buffer, &length);
             out = Filled(buffer, length);
             return status;
         },
         {{0x05, {0x00}}},
         RF_OK,
         record},
        {"write refused by the reader leaves record and length",
         [&](Bytes& out) {
             Bytes buffer = refusedRecord;
             int32_t length = 8;
             const uint32_t status = RF_DevSetPara(buffer.data(), &length);
             // After the refusal the length must still be 8, so this yields the record exactly as
             // it was passed in.
             out = Filled(buffer.data(), length);
             return status;
         },
         {{0x05, refusedRequest}},
         lumarcsim::status::kBadRequest,
         refusedRecord},
        {"beep and LEDs send the low bytes",
         [](Bytes&) { return RF_DevBeepLed(0x145, 0x203); },
         {{0x04, {0x01, 0x45, 0x03}}},
         RF_OK,
         {}},
    });
    // The row checks what was sent; these lines check what the simulated reader took from it. The
    // low byte of 0x145 is 0x45 and that of 0x203 is 0x03.
    EXPECT_EQ(Sim().Reader().beepControl, 0x45);
    EXPECT_EQ(Sim().Reader().beepPattern, 0x03);
}

// Two threads calling at once: each call runs its exchange whole, so every answer is its own.
TEST_P(ReaderControlTest, CallsFromTwoThreadsNeverMix) {
    const Bytes text(kInfo, kInfo + sizeof kInfo - 1);
    constexpr int kCalls = 100;
    // Each thread has its own counter, and both are read after join(), so they need no lock.
    int infoFailures = 0;
    int paraFailures = 0;
    std::thread other([&] {
        for (int i = 0; i < kCalls; ++i) {
            uint8_t buffer[RF_DEV_INFO_SIZE] = {};
            int32_t length = 0;
            // The two threads ask for different things, a 22-byte text and an 8-byte record, so an
            // answer delivered to the wrong thread fails the comparison.
            if (RF_DevInfo(buffer, &length) != RF_OK || Filled(buffer, length) != text) {
                ++infoFailures;
            }
        }
    });
    for (int i = 0; i < kCalls; ++i) {
        uint8_t buffer[RF_DEV_PARA_SIZE] = {};
        int32_t length = 0;
        if (RF_DevGetPara(buffer, &length) != RF_OK ||
            Filled(buffer, length) != kStoredParameters) {
            ++paraFailures;
        }
    }
    other.join();
    EXPECT_EQ(infoFailures, 0);
    EXPECT_EQ(paraFailures, 0);
    // 100 calls from each thread make 200 requests, so none was lost or sent twice.
    EXPECT_EQ(Requests().size(), 2u * kCalls);
}

// A silent reader is a time-out on every link, never a length error, and the next call works.
TEST_P(ReaderControlTest, SilentReaderIsATimeOut) {
    // The fault affects one exchange: the first call below times out and the second succeeds
    // without reconnecting.
    Sim().InjectFault(lumarcsim::Fault{lumarcsim::FaultKind::Silence});
    uint8_t buffer[RF_DEV_INFO_SIZE];
    int32_t length = -7;
    EXPECT_EQ(RF_DevInfo(buffer, &length), RF_ERR_TIMEOUT);
    EXPECT_EQ(length, -7);
    EXPECT_EQ(RF_DevInfo(buffer, &length), RF_OK);
}

// The reader goes away (the simulator stops: its pty hangs up, its socket closes). The call that
// finds out says time-out at once; every later call says "port not open" until a new connect.
TEST_P(ReaderControlTest, VanishedReaderClosesTheConnection) {
    Sim().Stop();
    uint8_t buffer[RF_DEV_INFO_SIZE];
    int32_t length = -7;
    // Measured with the steady clock, so a change of the system time cannot distort the limit
    // below.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RF_DevInfo(buffer, &length), RF_ERR_TIMEOUT);
    // The lost connection has to be noticed as such; a call that waited much longer for an answer
    // would exceed this second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(RF_DevInfo(buffer, &length), RF_ERR_PORT_NOT_OPEN);
    const uint8_t request[] = {0x20, 0x01};
    // A raw exchange and a card command follow the reader command to show that the closed state
    // holds for different kinds of call.
    EXPECT_EQ(RF_Data_Transcive(request, 2, buffer, &length), RF_ERR_PORT_NOT_OPEN);
    EXPECT_EQ(RF_M1_ValueInit(4, 1), RF_ERR_PORT_NOT_OPEN);
    // Checked at the end, so it covers the three failed calls that were given the length.
    EXPECT_EQ(length, -7);
}

INSTANTIATE_TEST_SUITE_P(Links, ReaderControlTest,
                         ::testing::Values(kSerialQm318, kHidQm318, kHidIdReader), LinkName);

}  // namespace
}  // namespace commands_test
