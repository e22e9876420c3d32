// ISO14443-4, SAM and identity-card commands against the simulated reader.
#include "sim_link.h"

namespace commands_test {
namespace {

using lumarcsim::CardFamily;

const Bytes kSelectMf{0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00};
const Bytes kSelectFile{0x00, 0xA4, 0x00, 0x00, 0x02, 0x00, 0x01};
// The last byte is the expected length, so a good answer is four data bytes and then the two-byte
// status word.
const Bytes kReadBinary4{0x00, 0xB0, 0x00, 0x00, 0x04};
const Bytes kOk{0x90, 0x00};
// The two ATRs differ in length, 4 and 9 bytes, so an answer from the wrong SAM slot cannot pass.
const Bytes kAtr1{0x3B, 0x02, 0x14, 0x50};
const Bytes kAtr2{0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00};

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

// Byte i is seed + 7 * i modulo 256: seed 0x30 gives 30 37 3E 45. As 7 is odd, values repeat only
// after 256 bytes, so data shifted by a few bytes fails a comparison.
Bytes Pattern(size_t count, uint8_t seed) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

// Both fixtures share this field of three cards and two SAMs. Photo and fingerprint use different
// seeds, so swapped buffers would show. Note that sams[0] is the slot the commands and
// SetSamPresent() call SAM 1.
lumarcsim::Scenario SmartcardScenario() {
    lumarcsim::Scenario scenario;
    auto a4 = lumarcsim::MakeTypeA4("a4", {0x08, 0x12, 0x34, 0x56});
    a4.fileData = Pattern(32, 0x30);
    auto b4 = lumarcsim::MakeTypeB4("b4", {0x11, 0x22, 0x33, 0x44});
    auto id = lumarcsim::MakeIdCard("id");
    id.photo = Pattern(1024, 0x01);
    id.fingerprint = Pattern(512, 0x02);
    id.serial = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    scenario.cards = {a4, b4, id};
    scenario.sams[0].atr = kAtr1;
    scenario.sams[1].atr = kAtr2;
    return scenario;
}

// A reset call's output: the response bytes its length byte names.
template <typename Reset>
uint32_t CallReset(Reset reset, Bytes& out) {
    uint8_t response[RF_RESET_RESPONSE_SIZE] = {};
    // 0xEE marks a length the call never wrote. It then comes out as the single byte EE with no
    // response bytes, distinct from a written 0, which gives 00.
    uint8_t length = 0xEE;
    const uint32_t status = reset(response, &length);
    out = Bytes(response, response + (length == 0xEE ? 0 : length));
    out.insert(out.begin(), length);
    return status;
}

// An APDU call's output: the buffer's first *length bytes after the call.
template <typename Cos>
uint32_t CallApdu(Cos cos, const Bytes& command, Bytes& out) {
    // The same buffer carries the command in and the response out, so it is padded to the full
    // APDU size before the call.
    Bytes buffer = command;
    buffer.resize(RF_APDU_BUFFER_SIZE, 0xEE);
    // In: the command's size. Out: the response's size. If a failing call leaves it alone, the
    // output is the command itself.
    int32_t length = static_cast<int32_t>(command.size());
    const uint32_t status = cos(buffer.data(), &length);
    out.assign(buffer.begin(), buffer.begin() + length);
    return status;
}

class SmartcardTest : public CommandTest {
  protected:
    lumarcsim::Scenario MakeScenario() override { return SmartcardScenario(); }
};

// The rows form one session on one connection: find, activate, select, read, then the SAMs. Moving
// a row can change what the reader answers to the ones after it.
TEST_P(SmartcardTest, Table) {
    const auto a4 = Sim().Card("a4")->spec;
    const auto b4 = Sim().Card("b4")->spec;
    const Bytes serial = Sim().Card("id")->spec.serial;
    // Matches the layout CallReset produces: kAtr1 becomes 04 3B 02 14 50.
    auto withLength = [](const Bytes& response) {
        return Concat({static_cast<uint8_t>(response.size())}, response);
    };
    // These are 30 37 3E 45, so the read row expects six bytes once 90 00 is appended.
    const Bytes fileStart(a4.fileData.begin(), a4.fileData.begin() + 4);

    RunTable({
        {"find the Type A card",
         [](Bytes&) {
             // The card record is not copied to the output, so this row checks only the request
             // and the status.
             TypeACardInfo info{};
             return RF_14443A_Find(0x80, &info);
         },
         {{0x10, {0x80}}},
         RF_OK,
         {}},
        {"activate Type A: the ATS",
         [](Bytes& out) {
             // The argument is wider than a byte; the request carries 0x109 & 0xFF = 0x09.
             return CallReset([](uint8_t* r, uint8_t* l) { return RF_14443_RST(0x109, r, l); },
                              out);
         },
         {{0x41, {0x09}}},
         RF_OK,
         withLength(a4.ats)},
        {"APDU answered by a bare status word",
         [](Bytes& out) { return CallApdu(RF_14443_COS, kSelectMf, out); },
         {{0x43, kSelectMf}},
         RF_OK,
         kOk},
        {"select the file",
         [](Bytes& out) { return CallApdu(RF_14443_COS, kSelectFile, out); },
         {{0x43, kSelectFile}},
         RF_OK,
         kOk},
        {"5-byte APDU with data in the response",
         [](Bytes& out) { return CallApdu(RF_14443_COS, kReadBinary4, out); },
         {{0x43, kReadBinary4}},
         RF_OK,
         Concat(fileStart, kOk)},
        {"a refused activation writes length 0",
         [](Bytes& out) {
             // CallReset preset the length to 0xEE, so the expected 00 can only come from the call
             // writing it.
             return CallReset([](uint8_t* r, uint8_t* l) { return RF_14443_RST(0x49, r, l); }, out);
         },
         {{0x41, {0x49}}},
         lumarcsim::status::kBadRequest,
         {0x00}},
        {"activate Type B",
         [](Bytes& out) {
             return CallReset([](uint8_t* r, uint8_t* l) { return RF_14443_RST(0x0A, r, l); }, out);
         },
         {{0x41, {0x0A}}},
         RF_OK,
         withLength(b4.atqb)},
        {"SAM 1 reset sends the low bytes",
         [](Bytes& out) {
             // Both arguments are cut to a byte: 0x105 travels as 05 and 0x201 as 01.
             return CallReset(
                 [](uint8_t* r, uint8_t* l) { return RF_SAM1_RST(0x105, 0x201, r, l); }, out);
         },
         {{0x46, {0x05, 0x01}}},
         RF_OK,
         withLength(kAtr1)},
        {"SAM 1 APDU",
         [](Bytes& out) { return CallApdu(RF_SAM1_COS, kSelectMf, out); },
         {{0x47, kSelectMf}},
         RF_OK,
         kOk},
        {"SAM 2 reset with 230400 baud and 1.8 V",
         [](Bytes& out) {
             return CallReset([](uint8_t* r, uint8_t* l) { return RF_SAM2_RST(6, 2, r, l); }, out);
         },
         {{0x48, {0x06, 0x02}}},
         RF_OK,
         withLength(kAtr2)},
        {"SAM 2 APDU",
         [](Bytes& out) { return CallApdu(RF_SAM2_COS, kSelectMf, out); },
         {{0x49, kSelectMf}},
         RF_OK,
         kOk},
        {"an empty SAM slot: the reset's length byte is 32",
         [this](Bytes& out) {
             // The SAM is not put back, so the next row's APDU meets the empty slot too.
             Sim().SetSamPresent(2, false);
             uint8_t atr[RF_RESET_RESPONSE_SIZE];
             // CallReset would put all 32 named bytes in the output. Here only the first is kept:
             // still 0xEE, it shows that the call set a length without storing a response there.
             std::fill(std::begin(atr), std::end(atr), 0xEE);
             uint8_t length = 0;
             const uint32_t status = RF_SAM2_RST(0, 0, atr, &length);
             out = {length, atr[0]};
             return status;
         },
         {{0x48, {0x00, 0x00}}},
         RF_NO_CARD,
         {32, 0xEE}},
        {"a failed APDU keeps the command and its length",
         [](Bytes& out) { return CallApdu(RF_SAM2_COS, kSelectMf, out); },
         {{0x49, kSelectMf}},
         RF_NO_CARD,
         kSelectMf},
        {"identity-card serial number",
         [](Bytes& out) {
             // The call reports no length, so the whole prefilled buffer is compared, and a byte
             // left unwritten stays 0xEE and fails.
             out.assign(RF_IDCARD_SN_SIZE, 0xEE);
             return RF_IDCard_ReadSN(out.data());
         },
         {{0x68, {0x00}}},
         RF_OK,
         serial},
    });
}

// One table serves all three links because Requests() folds the protocol 2 form of one-byte
// commands back to the plain number.
INSTANTIATE_TEST_SUITE_P(Links, SmartcardTest,
                         ::testing::Values(kSerialQm318, kHidQm318, kHidIdReader), LinkName);

// The caller's identity-card buffers, prefilled so that an untouched one shows.
struct IdBuffers {
    GuardedBuffer text{RF_IDCARD_TEXT_SIZE};
    GuardedBuffer photo{RF_IDCARD_PHOTO_SIZE};
    GuardedBuffer fingerprint{RF_IDCARD_FINGERPRINT_SIZE};
    // No real length is negative, so even a 0 written by a failing call is noticed.
    int32_t photoLength = -7;
    int32_t fingerprintLength = -7;

    uint32_t ReadInfo() { return RF_IDCard_ReadInfo(text.data(), photo.data(), &photoLength); }
    uint32_t ReadFinger() {
        return RF_IDCard_ReadFinger(text.data(), photo.data(), &photoLength, fingerprint.data(),
                                    &fingerprintLength);
    }
    // The buffer comparisons include the guard regions, so a stray write past the end counts as a
    // touch as well.
    bool Untouched() const {
        return text.Untouched() && photo.Untouched() && fingerprint.Untouched() &&
               photoLength == -7 && fingerprintLength == -7;
    }
};

// The high bytes 0x20 and 0x30 are neither F0 nor 00, so Requests() reports these commands
// unchanged. None of them carries data.
const Request kFind{0x2001, {}};
const Request kSelect{0x2002, {}};
const Request kReadInfo{0x3001, {}};
const Request kReadFinger{0x3010, {}};

class IdCardTest : public CommandTest {
  protected:
    lumarcsim::Scenario MakeScenario() override { return SmartcardScenario(); }
};

TEST_P(IdCardTest, ReadInfoRunsThreeExchanges) {
    const auto card = Sim().Card("id")->spec;
    // The expected text is encoded from the card's own fields and must fill RF_IDCARD_TEXT_SIZE
    // exactly to compare equal.
    const Bytes text = *lumarcsim::EncodeIdText(card.text, nullptr);
    IdBuffers buffers;
    ASSERT_EQ(buffers.ReadInfo(), RF_OK);
    EXPECT_EQ(Requests(), (std::vector<Request>{kFind, kSelect, kReadInfo}));
    EXPECT_EQ(buffers.text.Content(RF_IDCARD_TEXT_SIZE), text);
    ASSERT_EQ(buffers.photoLength, static_cast<int32_t>(card.photo.size()));
    EXPECT_EQ(buffers.photo.Content(card.photo.size()), card.photo);
    EXPECT_TRUE(buffers.text.GuardIntact());
    EXPECT_TRUE(buffers.photo.GuardIntact());
}

TEST_P(IdCardTest, ReadFingerAddsTheFingerprint) {
    const auto card = Sim().Card("id")->spec;
    IdBuffers buffers;
    ASSERT_EQ(buffers.ReadFinger(), RF_OK);
    // The fingerprint read takes the place of kReadInfo as the third exchange; it is not a fourth
    // one.
    EXPECT_EQ(Requests(), (std::vector<Request>{kFind, kSelect, kReadFinger}));
    EXPECT_EQ(buffers.text.Content(RF_IDCARD_TEXT_SIZE),
              *lumarcsim::EncodeIdText(card.text, nullptr));
    ASSERT_EQ(buffers.photoLength, static_cast<int32_t>(card.photo.size()));
    EXPECT_EQ(buffers.photo.Content(card.photo.size()), card.photo);
    ASSERT_EQ(buffers.fingerprintLength, static_cast<int32_t>(card.fingerprint.size()));
    EXPECT_EQ(buffers.fingerprint.Content(card.fingerprint.size()), card.fingerprint);
    EXPECT_TRUE(buffers.photo.GuardIntact());
    EXPECT_TRUE(buffers.fingerprint.GuardIntact());
}

// The first failing step ends the read; nothing reaches the caller's buffers.
TEST_P(IdCardTest, FailureAtEachStepStopsThere) {
    const std::vector<Request> info{kFind, kSelect, kReadInfo};
    const std::vector<Request> finger{kFind, kSelect, kReadFinger};
    for (bool withFingerprint : {false, true}) {
        const auto& steps = withFingerprint ? finger : info;
        // Each read fails once at each of its three steps, six rounds in all. With failing = 1 the
        // fault sits on 0x2002, and the expected log is kFind, kSelect.
        for (size_t failing = 0; failing < steps.size(); ++failing) {
            SCOPED_TRACE(testing::Message()
                         << (withFingerprint ? "finger" : "info") << " step " << failing);
            // The rounds share one connection and one log, so requests of the round before must go
            // first.
            Reader().Clear();
            lumarcsim::Fault fault;
            fault.kind = lumarcsim::FaultKind::ReaderStatus;
            fault.readerStatus = 0x80;
            // Tying the fault to a command lets the earlier steps succeed.
            Sim().InjectFaultOnCommand(fault, steps[failing].command);
            IdBuffers buffers;
            EXPECT_EQ(withFingerprint ? buffers.ReadFinger() : buffers.ReadInfo(), 0x80u);
            EXPECT_EQ(Requests(), std::vector<Request>(steps.begin(), steps.begin() + failing + 1));
            EXPECT_TRUE(buffers.Untouched());
            // A fault left behind could strike the next round at the wrong step.
            Sim().ClearFaults();
        }
    }
}

TEST_P(IdCardTest, NoCardIsTheFindStepsStatus) {
    // The Type A and Type B cards stay in the field, so the find step must not accept either in
    // place of the identity card.
    ASSERT_TRUE(Sim().RemoveCard("id"));
    IdBuffers buffers;
    EXPECT_EQ(buffers.ReadInfo(), RF_NO_CARD);
    EXPECT_EQ(Requests(), std::vector<Request>{kFind});
    EXPECT_TRUE(buffers.Untouched());
}

// Lengths the caller's buffers cannot take are refused whole.
TEST_P(IdCardTest, OversizedPhotoOrFingerprintIsRefused) {
    struct Case {
        const char* name;
        size_t photo;
        size_t fingerprint;
        bool finger;
        uint32_t status;
    };
    // Each limit is tried at 1024 and one byte above. The fingerprint cases use a photo of 100
    // bytes, so only the fingerprint's length can cause their refusal.
    const Case cases[] = {
        {"photo of 1024 bytes", 1024, 0, false, RF_OK},
        {"photo of 1025 bytes", 1025, 0, false, RF_ERR_LENGTH},
        {"photo of 1025 bytes with fingerprint", 1025, 0, true, RF_ERR_LENGTH},
        {"fingerprint of 1024 bytes", 100, 1024, true, RF_OK},
        {"fingerprint of 1025 bytes", 100, 1025, true, RF_ERR_LENGTH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This is a copy: the new lengths reach the simulator only through AddCard() below.
        auto card = Sim().Card("id")->spec;
        card.photo = Pattern(c.photo, 3);
        card.fingerprint = Pattern(c.fingerprint, 5);
        Sim().AddCard(card);
        IdBuffers buffers;
        ASSERT_EQ(c.finger ? buffers.ReadFinger() : buffers.ReadInfo(), c.status);
        if (c.status != RF_OK) {
            // With a fingerprint of 1025 bytes, the valid 100-byte photo and its length must be
            // withheld too.
            EXPECT_TRUE(buffers.Untouched());
            continue;
        }
        EXPECT_EQ(buffers.photoLength, static_cast<int32_t>(c.photo));
        EXPECT_EQ(buffers.photo.Content(c.photo), card.photo);
        EXPECT_TRUE(buffers.photo.GuardIntact());
        EXPECT_TRUE(buffers.fingerprint.GuardIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Links, IdCardTest, ::testing::Values(kHidIdReader), LinkName);

// The identity-card commands need two command bytes: the reader protocol cannot carry them and
// the find step fails, whatever the reader answers to the truncated command.
class IdCardOverReaderProtocolTest : public IdCardTest {};

TEST_P(IdCardOverReaderProtocolTest, FindStepFails) {
    IdBuffers buffers;
    // The log is not cleared between the two reads, so the counts 1 and then 2 mean one request
    // per read. Only the count is checked, as the command arrives truncated.
    EXPECT_NE(buffers.ReadInfo(), RF_OK);
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_NE(buffers.ReadFinger(), RF_OK);
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_TRUE(buffers.Untouched());
}

INSTANTIATE_TEST_SUITE_P(Links, IdCardOverReaderProtocolTest,
                         ::testing::Values(kSerialQm318, kHidQm318), LinkName);

}  // namespace
}  // namespace commands_test
