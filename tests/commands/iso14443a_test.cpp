// ISO14443A search and halt, Ultralight and MIFARE One commands against the simulated reader.
#include <cstring>

#include "sim_link.h"

namespace commands_test {
namespace {

using lumarcsim::CardFamily;

// Runs the ISO14443A calls against a simulated reader and compares, row by row, the request bytes,
// the status and the bytes the caller gets back. A row holds a name, a closure making the call,
// the expected requests, the expected status and the expected output. Records and read buffers
// start as 0xEE, so a byte that a call should leave alone shows up when it changes. Rows of one
// table act on the same card and build on each other: a search comes before authentication, and a
// write before the read that expects its data.
const Bytes kUid4{0xA1, 0xB2, 0xC3, 0xD4};
const Bytes kUid7{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
const Bytes kKeyA(6, 0xFF);
// A transport trailer as a read shows it: key A hidden, access bits, key B.
const Bytes kTrailerRead{0,    0,    0,    0,    0,    0,    0xFF, 0x07,
                         0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The trailer as it is sent. It differs from kTrailerRead in the first six bytes, where key A is
// written but comes back as zeros.
const Bytes kTrailerWritten{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                            0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Joins the parts in order; an empty part adds nothing. Concat({{0x05}, block5}) gives the 17
// payload bytes of a one-block write: block number, then data.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Counts up from first and wraps after 0xFF because of the cast. Pattern(16, 0x50) gives 0x50 to
// 0x5F.
Bytes Pattern(size_t count, uint8_t first) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

// The record as bytes, so a row can compare it whole (uid beyond uidLength included).
Bytes RecordBytes(const TypeACardInfo& info) {
    Bytes bytes(sizeof info);
    // Copies the whole object, including any padding, so both records being compared must start
    // from Prefilled(); otherwise bytes that no one set could differ.
    std::memcpy(bytes.data(), &info, sizeof info);
    return bytes;
}

TypeACardInfo Prefilled() {
    TypeACardInfo info;
    std::memset(&info, 0xEE, sizeof info);
    return info;
}

// Expected record: the caller's 0xEE bytes survive beyond the UID.
Bytes ExpectedRecord(const Bytes& uid, Bytes atqa, uint8_t sak) {
    TypeACardInfo info = Prefilled();
    // The UID must fit info.uid and atqa must hold two bytes, as neither is checked here.
    std::memcpy(info.uid, uid.data(), uid.size());
    info.uidLength = static_cast<uint8_t>(uid.size());
    info.atqa[0] = atqa[0];
    info.atqa[1] = atqa[1];
    info.sak = sak;
    return RecordBytes(info);
}

// Builds a row for one search. The mode is captured by value because the closure runs after this
// function has returned, and the same mode is the single payload byte expected after command 0x10.
Row FindRow(std::string name, uint32_t mode, uint32_t status, Bytes record) {
    return {std::move(name),
            [mode](Bytes& out) {
                TypeACardInfo info = Prefilled();
                const uint32_t result = RF_14443A_Find(mode, &info);
                // Taken whatever the status is, so a failed search can be compared with an
                // untouched record.
                out = RecordBytes(info);
                return result;
            },
            {{0x10, {static_cast<uint8_t>(mode)}}},
            status,
            std::move(record)};
}

class Iso14443aTest : public CommandTest {
  protected:
    lumarcsim::Scenario MakeScenario() override {
        lumarcsim::Scenario scenario;
        auto m1 = lumarcsim::MakeMifare("m1", CardFamily::Mifare1K, kUid4);
        m1.atqa = {0x04, 0x00};
        m1.sak = 0x08;
        auto ul = lumarcsim::MakeUltralight("ul", kUid7);
        ul.atqa = {0x44, 0x00};
        ul.sak = 0x00;
        // The Ultralight starts outside the field, so searches in the MIFARE table meet m1 alone.
        // The Ultralight test swaps the two cards.
        ul.inField = false;
        scenario.cards = {m1, ul};
        return scenario;
    }
};

TEST_P(Iso14443aTest, MifareOneTable) {
    const Bytes untouched = RecordBytes(Prefilled());
    // A copy made before the table runs, so later writes to the card do not change the expected
    // bytes.
    const Bytes memory = Sim().Card("m1")->spec.memory;
    // Block 4 starts at byte 4 * 16 = 64. No row writes it, so the sector read must return its
    // initial content.
    const Bytes block4(memory.begin() + 64, memory.begin() + 80);
    const Bytes block5 = Pattern(16, 0x50);
    // Block 7 is the trailer of sector 1. It gets valid keys and access bytes because a plain
    // pattern there would change the access to the sector.
    const Bytes blocks67 = Concat({Pattern(16, 0x60), kTrailerWritten});
    // The order of the rows matters: search, authenticate sector 1 (blocks 4 to 7), write, read,
    // then the value commands on block 5. Authentication is called with 0x160 and 0x180 but
    // expects 0x60 and 0x80 in the request, as just the low bytes are sent. Value init replaces
    // the pattern in block 5, so the sector read has to come before it.
    RunTable({
        FindRow("find a 4-byte UID", 1, RF_OK, ExpectedRecord(kUid4, {0x04, 0x00}, 0x08)),
        {"authenticate sector 1 with key A",
         [](Bytes&) { return RF_M1_AuthSector(4, 0x160, 0x180, kKeyA.data()); },
         {{0x11, Concat({{0x04, 0x60, 0x80}, kKeyA})}},
         RF_OK,
         {}},
        {"write one block",
         [&](Bytes&) { return RF_M1_WriteBlock(5, block5.data(), 1); },
         {{0x13, Concat({{0x05}, block5})}},
         RF_OK,
         {}},
        {"write blocks 6 and 7, the end of the group",
         [&](Bytes&) { return RF_M1_WriteBlock(6, blocks67.data(), 2); },
         {{0x13, Concat({{0x06}, blocks67})}},
         RF_OK,
         {}},
        {"read the whole sector",
         [](Bytes& out) {
             // Four blocks of 16 bytes.
             Bytes buffer(64, 0xEE);
             const uint32_t status = RF_M1_ReadBlock(4, buffer.data(), 4);
             out = buffer;
             return status;
         },
         {{0x12, {0x04, 0x04}}},
         RF_OK,
         Concat({block4, block5, Pattern(16, 0x60), kTrailerRead})},
        {"read the last block of the group",
         [](Bytes& out) {
             Bytes buffer(16, 0xEE);
             const uint32_t status = RF_M1_ReadBlock(7, buffer.data(), 1);
             out = buffer;
             return status;
         },
         {{0x12, {0x07, 0x01}}},
         RF_OK,
         kTrailerRead},
        {"value init",
         [](Bytes&) { return RF_M1_ValueInit(5, 0); },
         {{0x14, {0x05, 0, 0, 0, 0}}},
         RF_OK,
         {}},
        {"increment by 1000, least significant byte first",
         [](Bytes&) { return RF_M1_ValueIncrement(5, 1000); },
         {{0x16, {0x05, 0xE8, 0x03, 0x00, 0x00}}},
         RF_OK,
         {}},
        {"decrement by -1",
         [](Bytes&) { return RF_M1_ValueDecrement(5, -1); },
         {{0x17, {0x05, 0xFF, 0xFF, 0xFF, 0xFF}}},
         RF_OK,
         {}},
        {"value read",
         [](Bytes& out) {
             int32_t value = 0;
             const uint32_t status = RF_M1_ValueRead(5, &value);
             // The two low bytes are enough here: 0 + 1000 - (-1) = 1001 = 0x03E9, which gives
             // 0xE9, 0x03.
             out = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
             return status;
         },
         {{0x15, {0x05}}},
         RF_OK,
         {0xE9, 0x03}},  // 1001
        {"backup into block 6",
         [](Bytes&) { return RF_M1_ValueBackup(5, 6); },
         {{0x18, {0x05, 0x06}}},
         RF_OK,
         {}},
        {"the backup holds the value",
         [](Bytes& out) {
             // Block 6 held a plain pattern until the backup row, so a readable value shows that
             // the backup replaced it.
             int32_t value = 0;
             const uint32_t status = RF_M1_ValueRead(6, &value);
             out = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
             return status;
         },
         {{0x15, {0x06}}},
         RF_OK,
         {0xE9, 0x03}},
        {"reader refusal leaves the value",
         [](Bytes& out) {
             int32_t value = 0x12345678;
             const uint32_t status = RF_M1_ValueRead(4, &value);  // block 4 is no value block
             // The lowest and highest bytes of the preset value, 0x78 and 0x12, show that the
             // failed read did not write to it.
             out = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 24)};
             return status;
         },
         {{0x15, {0x04}}},
         lumarcsim::status::kNotValueBlock,
         {0x78, 0x12}},
        // A card's refusal ends its selection, as on a real card: search again.
        FindRow("found again after the refusal", 0, RF_OK,
                ExpectedRecord(kUid4, {0x04, 0x00}, 0x08)),
        {"read outside the authenticated sector leaves the buffer",
         [](Bytes& out) {
             // Block 8 is the first block of sector 2, while the authentication row named block 4
             // in sector 1. There has also been no authentication since the card was found again.
             Bytes buffer(16, 0xEE);
             const uint32_t status = RF_M1_ReadBlock(8, buffer.data(), 1);
             out = buffer;
             return status;
         },
         {{0x12, {0x08, 0x01}}},
         lumarcsim::status::kWrongState,
         Bytes(16, 0xEE)},
        FindRow("found again to halt it", 0, RF_OK, ExpectedRecord(kUid4, {0x04, 0x00}, 0x08)),
        {"halt", [](Bytes&) { return RF_14443A_Halt(); }, {{0x1F, {}}}, RF_OK, {}},
        FindRow("a halted card ignores mode 0", 0, RF_NO_CARD, untouched),
        FindRow("mode 1 wakes it", 1, RF_OK, ExpectedRecord(kUid4, {0x04, 0x00}, 0x08)),
    });
}

TEST_P(Iso14443aTest, UltralightTable) {
    // The cards must be swapped before the table starts, since its first row expects the
    // Ultralight's UID.
    ASSERT_TRUE(Sim().RemoveCard("m1"));
    ASSERT_TRUE(Sim().InsertCard("ul"));
    // The full read comes before the page write in the table, so it expects this initial content.
    const Bytes memory = Sim().Card("ul")->spec.memory;
    const Bytes page4 = {0xCA, 0xFE, 0xBA, 0xBE};
    const Bytes sixteenPages = Pattern(64, 0x00);
    const Bytes writeAll = Concat({{0x04}, sixteenPages});
    // 65 request bytes do not fit one identity-card reader request.
    const bool tooLong = Reader().IdReader();

    // In the last row the identity-card reader expects an empty request list: the call must fail
    // with RF_ERR_LENGTH before anything is sent. On the other links the request reaches the
    // reader, which refuses it because pages 4 to 19 run past page 15.
    RunTable({
        FindRow("find a 7-byte UID", 1, RF_OK, ExpectedRecord(kUid7, {0x44, 0x00}, 0x00)),
        {"read all 16 pages",
         [](Bytes& out) {
             Bytes buffer(64, 0xEE);
             const uint32_t status = RF_UL_ReadPage(0, 16, buffer.data());
             out = buffer;
             return status;
         },
         {{0x1A, {0x00, 0x10}}},
         RF_OK,
         memory},
        {"write one page",
         [&](Bytes&) { return RF_UL_WritPage(4, 1, page4.data()); },
         {{0x1B, Concat({{0x04}, page4})}},
         RF_OK,
         {}},
        {"read it back",
         [](Bytes& out) {
             Bytes buffer(4, 0xEE);
             const uint32_t status = RF_UL_ReadPage(4, 1, buffer.data());
             out = buffer;
             return status;
         },
         {{0x1A, {0x04, 0x01}}},
         RF_OK,
         page4},
        {"16 pages make a 65-byte request (the card has no pages past 15)",
         [&](Bytes&) { return RF_UL_WritPage(4, 16, sixteenPages.data()); },
         tooLong ? std::vector<Request>{} : std::vector<Request>{{0x1B, writeAll}},
         tooLong ? RF_ERR_LENGTH : lumarcsim::status::kOutOfRange,
         {}},
    });
}

// Replies that do not fit the card record are refused and leave it as it was.
TEST_P(Iso14443aTest, FindRefusesRepliesThatDoNotFitTheRecord) {
    struct Case {
        const char* name;
        Bytes uid;
        Bytes atqa;
        uint32_t status;
    };
    const Bytes uid12 = Pattern(12, 0x10);
    // The limits are tried from both sides: 12 UID bytes are accepted and 13 refused. The last
    // case has no UID and one ATQA byte, which together with the SAK makes the two bytes in its
    // name.
    const Case cases[] = {
        {"12 UID bytes fit", uid12, {0x44, 0x00}, RF_OK},
        {"13 UID bytes do not", Pattern(13, 0x10), {0x44, 0x00}, RF_ERR_LENGTH},
        {"two bytes in all", {}, {0x44}, RF_ERR_LENGTH},
    };
    // With m1 gone, the card added in the loop is the one that can answer.
    ASSERT_TRUE(Sim().RemoveCard("m1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built with an ordinary 4-byte UID; the UID and ATQA of the case then replace the initial
        // ones.
        auto card = lumarcsim::MakeMifare("odd", CardFamily::Mifare1K, Pattern(4, 0x10));
        card.uid = c.uid;
        card.atqa = c.atqa;
        card.sak = 0x20;
        Sim().AddCard(card);
        TypeACardInfo info = Prefilled();
        EXPECT_EQ(RF_14443A_Find(1, &info), c.status);
        // ExpectedRecord is evaluated just for the accepted case, so the one-byte ATQA is never
        // indexed at position 1. A refused reply must leave all the 0xEE bytes.
        EXPECT_EQ(RecordBytes(info), c.status == RF_OK ? ExpectedRecord(uid12, c.atqa, 0x20)
                                                       : RecordBytes(Prefilled()));
        // Without a record only the status tells.
        EXPECT_EQ(RF_14443A_Find(1, nullptr), c.status);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, Iso14443aTest,
                         ::testing::Values(kSerialQm318, kHidQm318, kHidIdReader), LinkName);

}  // namespace
}  // namespace commands_test
