#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex_text.h"
#include "trailer_keys.h"

using namespace cards;

namespace {

std::vector<std::uint8_t> Hex(const std::string& text) {
    auto bytes = ParseHex(text);
    EXPECT_TRUE(bytes && bytes->size() == 16) << text;
    return bytes ? *bytes : std::vector<std::uint8_t>(16);
}

}  // namespace

// Trailers as written and as the card shows them back, by the datasheet's trailer table:
// FF0780 (trailer 0,0,1) shows key B to key A; FF0F00 (0,0,0) shows key B to key A only;
// 7F0788 (0,1,1) never shows key B. Key A always reads as zeros.
TEST(TrailerWrittenCheck, ComparesWhatTheCardShowsBack) {
    struct Case {
        const char* name;
        const char* written;
        const char* readBack;
        KeySlot readWith;
        bool accessBits, userByte, keyB, keyBShown;
    };
    const Case cases[] = {
        {"transport trailer as written", "A0A1A2A3A4A5FF078069B0B1B2B3B4B5",
         "000000000000FF078069B0B1B2B3B4B5", KeySlot::A, false, false, false, true},
        {"key B kept where shown", "A0A1A2A3A4A5FF078069B0B1B2B3B4B5",
         "000000000000FF078069FFFFFFFFFFFF", KeySlot::A, false, false, true, true},
        {"access bits kept", "FFFFFFFFFFFFFF078069FFFFFFFFFFFF", "000000000000FF0F0069FFFFFFFFFFFF",
         KeySlot::A, true, false, false, true},
        {"user byte kept", "FFFFFFFFFFFFFF078069FFFFFFFFFFFF", "000000000000FF078000FFFFFFFFFFFF",
         KeySlot::A, false, true, false, true},
        {"key B hidden from key B under 0,0,0", "FFFFFFFFFFFFFF0F0069B0B1B2B3B4B5",
         "000000000000FF0F0069000000000000", KeySlot::B, false, false, false, false},
        {"key B never shown under 0,1,1", "FFFFFFFFFFFF7F078869B0B1B2B3B4B5",
         "0000000000007F078869000000000000", KeySlot::B, false, false, false, false},
        // The card's own bits decide what it shows: kept 7F0788 hides key B though FF0780 was
        // asked.
        {"kept bits hide key B", "FFFFFFFFFFFFFF078069B0B1B2B3B4B5",
         "0000000000007F078869000000000000", KeySlot::A, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = Hex(c.written), readBack = Hex(c.readBack);
        const TrailerWriteCheck check =
            CheckTrailerWritten(written.data(), readBack.data(), c.readWith);
        EXPECT_EQ(check.accessBits, c.accessBits);
        EXPECT_EQ(check.userByte, c.userByte);
        EXPECT_EQ(check.keyB, c.keyB);
        EXPECT_EQ(check.keyBShown, c.keyBShown);
        EXPECT_EQ(check.TookEffect(), !c.accessBits && !c.userByte && !c.keyB);
        EXPECT_EQ(ToHex(check.keptAccess.data(), 4), std::string(c.readBack).substr(12, 8));
    }
}
