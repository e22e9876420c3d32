#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "access_conditions.h"

using namespace memcard;

namespace {

std::string Texts(const DataBlockAccess& a) {
    return std::string(AccessText(a.read)) + "/" + AccessText(a.write) + "/" +
           AccessText(a.increment) + "/" + AccessText(a.decrement);
}

std::string Texts(const TrailerAccess& a) {
    return std::string(AccessText(a.keyARead)) + "/" + AccessText(a.keyAWrite) + "/" +
           AccessText(a.bitsRead) + "/" + AccessText(a.bitsWrite) + "/" + AccessText(a.keyBRead) +
           "/" + AccessText(a.keyBWrite);
}

}  // namespace

TEST(AccessTables, DataBlockRows) {
    const char* expected[] = {
        "Key A|B/Key A|B/Key A|B/Key A|B", "Key A|B/Never/Never/Key A|B",
        "Key A|B/Never/Never/Never",       "Key B/Key B/Never/Never",
        "Key A|B/Key B/Never/Never",       "Key B/Never/Never/Never",
        "Key A|B/Key B/Key B/Key A|B",     "Never/Never/Never/Never",
    };
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Texts(DataBlockAccessFor(p)), expected[p]);
    }
    EXPECT_EQ(Texts(DataBlockAccessFor(-1)), "Never/Never/Never/Never");
}

TEST(AccessTables, TrailerRows) {
    const char* expected[] = {
        "Never/Key A/Key A/Never/Key A/Key A",   "Never/Key A/Key A/Key A/Key A/Key A",
        "Never/Never/Key A/Never/Key A/Never",   "Never/Key B/Key A|B/Key B/Never/Key B",
        "Never/Key B/Key A|B/Never/Never/Key B", "Never/Never/Key A|B/Key B/Never/Never",
        "Never/Never/Key A|B/Never/Never/Never", "Never/Never/Key A|B/Never/Never/Never",
    };
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Texts(TrailerAccessFor(p)), expected[p]);
    }
    EXPECT_EQ(Texts(TrailerAccessFor(-1)), expected[7]);
}

TEST(AccessTables, ListEntriesInSortedOrder) {
    const char* expected[] = {"0,0,0", "0,0,1", "0,1,0", "0,1,1",
                              "1,0,0", "1,0,1", "1,1,0", "1,1,1"};
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(AccessListEntryText(p), expected[p]);
    }
}

TEST(AccessBits, ComposeCases) {
    struct Case {
        AccessPositions positions;
        const char* text;
    } cases[] = {
        {{0, 0, 0, 1}, "FF078000"},  // initial choices
        {{7, 7, 7, 7}, "00F0FF00"},
        {{0, 3, 0, 1}, "DF05A200"},
        {{4, 4, 4, 3}, "78778800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ComposeAccessText(c.positions), c.text);
    }
}

TEST(AccessBits, DecodeCases) {
    // Each list is set from its own block's bits.
    EXPECT_EQ(DecodeAccessPositions(0x07, 0x80), (AccessPositions{0, 0, 0, 1}));
    EXPECT_EQ(DecodeAccessPositions(0x77, 0x88), (AccessPositions{4, 4, 4, 3}));
    EXPECT_EQ(DecodeAccessPositions(0x05, 0xA2), (AccessPositions{0, 3, 0, 1}));
}

TEST(AccessBits, EveryChoiceRoundTripsAndIsConsistent) {
    int count = 0;
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            for (int c = 0; c < 8; ++c)
                for (int d = 0; d < 8; ++d) {
                    const AccessPositions positions{a, b, c, d};
                    const auto bytes = ComposeAccessBytes(positions);
                    ASSERT_EQ(DecodeAccessPositions(bytes[1], bytes[2]), positions);
                    ASSERT_TRUE(AccessBytesConsistent(bytes[0], bytes[1], bytes[2]));
                    ASSERT_EQ(bytes[3], 0);
                    ++count;
                }
    EXPECT_EQ(count, 8 * 8 * 8 * 8);
}

TEST(AccessBits, InconsistentBytesAreDetected) {
    EXPECT_TRUE(AccessBytesConsistent(0xFF, 0x07, 0x80));
    EXPECT_TRUE(AccessBytesConsistent(0x78, 0x77, 0x88));
    EXPECT_FALSE(AccessBytesConsistent(0xFF, 0x07, 0x81));  // C2 plain bit set, inverse too
    EXPECT_FALSE(AccessBytesConsistent(0xFE, 0x07, 0x80));  // C1 inverse wrong
    EXPECT_FALSE(AccessBytesConsistent(0xFF, 0x0F, 0x80));  // C3 inverse wrong
    EXPECT_FALSE(AccessBytesConsistent(0x00, 0x00, 0x00));
}

TEST(TrailerWriteCheck, RiskOfEachTrailerChoice) {
    // Locked for good: key A, access bits and key B all "Never" to write.
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(TrailerLockedForGood(p), p == 2 || p == 6 || p == 7);
    }
    uint8_t block[16] = {};
    const auto put = [&block](const std::array<uint8_t, 4>& bytes) {
        for (int i = 0; i < 4; ++i)
            block[6 + i] = bytes[i];
    };
    put(ComposeAccessBytes({0, 0, 0, 1}));
    EXPECT_EQ(AssessTrailerWrite(block), TrailerWriteRisk::None);
    EXPECT_EQ(TrailerWriteWarning(block, 23), "");
    put(ComposeAccessBytes({0, 0, 0, 7}));
    EXPECT_EQ(AssessTrailerWrite(block), TrailerWriteRisk::TrailerFrozen);
    const std::string frozen = TrailerWriteWarning(block, 23);
    EXPECT_NE(frozen.find("1,1,1"), std::string::npos) << frozen;
    EXPECT_NE(frozen.find("sector 5"), std::string::npos) << frozen;
    EXPECT_NE(frozen.find("key A, the access bits and key B"), std::string::npos) << frozen;
    put({0xFF, 0x07, 0x81, 0x00});
    EXPECT_EQ(AssessTrailerWrite(block), TrailerWriteRisk::SectorLost);
    const std::string lost = TrailerWriteWarning(block, 255);
    EXPECT_NE(lost.find("FF0781"), std::string::npos) << lost;
    EXPECT_NE(lost.find("sector 39"), std::string::npos) << lost;
}

TEST(TrailerWriteCheck, TrailerBlocksOfSmallAndLargeSectors) {
    for (int block : {3, 7, 127, 143, 159, 255}) {
        EXPECT_TRUE(IsTrailerBlock(block)) << block;
    }
    for (int block : {0, 4, 126, 131, 135, 139, 142, 254}) {
        EXPECT_FALSE(IsTrailerBlock(block)) << block;
    }
    EXPECT_EQ(SectorOfBlock(127), 31);
    EXPECT_EQ(SectorOfBlock(128), 32);
    EXPECT_EQ(SectorOfBlock(255), 39);
}
