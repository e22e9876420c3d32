// The info line of an activation answer, the activation parameter byte and the ISO15693 page's
// highest-block-number rules, as tables.
#include <gtest/gtest.h>

#include <vector>

#include "pages/smartcard/activation_info.h"
#include "pages/smartcard/block_count.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The index picks the high nibble in steps of five (0, 5, A, F) and the card type picks the low
// one, 9 for Type A and A for Type B. Index 2 with Type A thus gives 0xA9. An index outside 0 to 3
// falls back to the high nibble of index 0, so 4 with Type B gives 0x0A.
TEST(ActivationParameter, BitRateNibbleAndCardType) {
    struct Case {
        int index;
        bool typeB;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {0, false, 0x09}, {1, false, 0x59}, {2, false, 0xA9},  {3, false, 0xF9},
        {0, true, 0x0A},  {3, true, 0xFA},  {-1, false, 0x09}, {4, true, 0x0A},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActivationParameter(c.index, c.typeB), c.expected)
            << "index " << c.index << " typeB " << c.typeB;
    }
}

// Starts from a zeroed record and sets uidLength to the seven bytes copied. The head string in the
// next test spells out these same values, so both must change together.
TypeACardInfo ExampleCard() {
    TypeACardInfo card{};
    const Bytes uid{0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
    std::copy(uid.begin(), uid.end(), card.uid);
    card.uidLength = 7;
    card.atqa[0] = 0x00;
    card.atqa[1] = 0x44;
    card.sak = 0x20;
    return card;
}

// T0 is the second byte. Its low nibble is FSCI, and its bits 0x10, 0x20 and 0x40 announce TA, TB
// and TC, which follow without gaps. With T0=4c only 0x40 is set, so the byte right after T0 is
// TC. FWI is the high nibble of TB: 70 gives 7.
TEST(TypeAInfoLine, InterfaceBytesTakeTheNextPositionAndStopAtTheLength) {
    const std::string head = "Type A; ATQA=0044; SAK=20; UID=04A1B2C3D4E5F6; ";
    struct Case {
        const char* name;
        Bytes ats;
        std::size_t length;  // what the reader returned
        std::string tail;
    };
    const Case cases[] = {
        {"all three",
         {0x05, 0x78, 0x80, 0x70, 0x02},
         5,
         "T0=78(FSCI=8); TA=80; TB=70(FWI=7); TC=02; "},
        {"none", {0x02, 0x00}, 2, "T0=00(FSCI=0); "},
        {"TB only", {0x03, 0x25, 0x91}, 3, "T0=25(FSCI=5); TB=91(FWI=9); "},
        {"TC only", {0x03, 0x4c, 0x02}, 3, "T0=4c(FSCI=C); TC=02; "},
        {"TA and TC", {0x04, 0x50, 0x11, 0x02}, 4, "T0=50(FSCI=0); TA=11; TC=02; "},
        {"lower-case T0 digits", {0x02, 0x0F}, 2, "T0=0f(FSCI=F); "},
        // Bytes past the returned length are never decoded, even if the buffer holds them.
        {"short: TB and TC missing", {0x05, 0x78, 0x80, 0x70, 0x02}, 3, "T0=78(FSCI=8); TA=80; "},
        {"short: only T0", {0x05, 0x78, 0x80}, 2, "T0=78(FSCI=8); "},
        {"short: no T0", {0x05, 0x78}, 1, ""},
        {"empty", {}, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypeAInfoLine(ExampleCard(), c.ats.data(), c.length), head + c.tail) << c.name;
    }
}

// A length of 200 has to be cut to the twelve UID bytes filled here.
TEST(TypeAInfoLine, UidLengthNeverRunsPastTheRecord) {
    TypeACardInfo card{};
    for (int i = 0; i < 12; ++i) {
        card.uid[i] = static_cast<std::uint8_t>(i);
    }
    card.uidLength = 200;
    const Bytes ats{0x02, 0x00};
    EXPECT_EQ(TypeAInfoLine(card, ats.data(), ats.size()),
              "Type A; ATQA=0000; SAK=00; UID=000102030405060708090A0B; T0=00(FSCI=0); ");
}

// PUPI is bytes 1 to 4 and Protocol Info is bytes 9 to 11. FSCI is the high nibble of byte 10 and
// FWI that of byte 11. At length 11 byte 10 is still there, so FSCI stays while Protocol Info and
// FWI drop out.
TEST(TypeBInfoLine, FieldsShownOnlyWhenTheAnswerHoldsThem) {
    const Bytes atqb{0x50, 0x11, 0x22, 0x33, 0x44, 0xA1, 0xA2, 0xA3, 0xA4, 0x00, 0x81, 0x71};
    struct Case {
        std::size_t length;
        std::string line;
    };
    const Case cases[] = {
        {12, "Type B; PUPI=11223344; Protocol Info=008171; FSCI=8; FWI=7;"},
        {11, "Type B; PUPI=11223344; FSCI=8; "},
        {5, "Type B; PUPI=11223344; "},
        {4, "Type B; "},
        {0, "Type B; "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypeBInfoLine(atqb.data(), c.length), c.line) << "length " << c.length;
    }
}

// The argument is the highest block number, counted from zero, so the count is one more: 27 gives
// 28. The result is capped at 64.
TEST(BlocksToRead, EveryBlockOfTheTagUpToTheGrid) {
    EXPECT_EQ(BlocksToRead(0), 1);
    EXPECT_EQ(BlocksToRead(27), 28);
    EXPECT_EQ(BlocksToRead(63), 64);
    EXPECT_EQ(BlocksToRead(255), 64) << "256 blocks would run past the grid";
}

}  // namespace
