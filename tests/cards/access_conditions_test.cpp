/*
 * Pins the conversions between access positions, access bytes and displayed rights, and the
 * judgement of a sector trailer before it is written. A position is a row number from 0 to 7, read
 * as the bits C1 C2 C3 with C1 highest; three data groups and the trailer give four positions to a
 * sector. Expected rights and risks are written out by hand, so an error shared by composing and
 * decoding cannot hide behind a round trip. The risk tests mostly build their blocks with
 * ComposeAccessBytes, so a failure in ComposeCases can explain failures further down.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "access_conditions.h"

using namespace cards;

namespace {

// One string holds a whole row, in the order read, write, increment, decrement, so a mismatch
// shows all four rights at once.
std::string Texts(const DataBlockAccess& a) {
    return std::string(AccessText(a.read)) + "/" + AccessText(a.write) + "/" +
           AccessText(a.increment) + "/" + AccessText(a.decrement);
}

// The order is key A read and write, access bits read and write, key B read and write.
std::string Texts(const TrailerAccess& a) {
    return std::string(AccessText(a.keyARead)) + "/" + AccessText(a.keyAWrite) + "/" +
           AccessText(a.bitsRead) + "/" + AccessText(a.bitsWrite) + "/" + AccessText(a.keyBRead) +
           "/" + AccessText(a.keyBWrite);
}

}  // namespace

TEST(AccessTables, DataBlockRows) {
    // The index is the position: entry 6 is 1,1,0, where either key reads and decrements but only
    // key B writes and increments.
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
    // A position outside the table must grant nothing.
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
    // An unknown trailer position reads like row 7, with nothing writable.
    EXPECT_EQ(Texts(TrailerAccessFor(-1)), expected[7]);
}

TEST(AccessTables, ListEntriesInSortedOrder) {
    // The text is the index in binary, 5 giving 1,0,1, so a list index serves as the position
    // without a lookup.
    const char* expected[] = {"0,0,0", "0,0,1", "0,1,0", "0,1,1",
                              "1,0,0", "1,0,1", "1,1,0", "1,1,1"};
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(AccessListEntryText(p), expected[p]);
    }
}

TEST(AccessBits, ComposeCases) {
    // Each bit column forms a nibble with block 0 lowest. For {0,3,0,1}, C1 is 0, C2 is 2 (block
    // 1) and C3 is A (block 1 and trailer). The bytes are inverted C2 and C1 (DF), C1 and inverted
    // C3 (05), then C3 and C2 (A2).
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
    // These two bytes hold all plain bits: C1 is 7, C2 and C3 are 8. Blocks 0 to 2 therefore read
    // 1,0,0, which is 4, and the trailer reads 0,1,1, which is 3.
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
                    // ASSERT stops at the first bad combination instead of reporting up to 4096 of
                    // them.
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
    // Each of the next three changes a single bit of the valid FF 07 80, in a different nibble, so
    // every column's comparison is exercised.
    EXPECT_FALSE(AccessBytesConsistent(0xFF, 0x07, 0x81));  // C2 plain bit set, inverse too
    EXPECT_FALSE(AccessBytesConsistent(0xFE, 0x07, 0x80));  // C1 inverse wrong
    EXPECT_FALSE(AccessBytesConsistent(0xFF, 0x0F, 0x80));  // C3 inverse wrong
    // A plain 0 needs an inverse of 1, so all zeros contradict themselves.
    EXPECT_FALSE(AccessBytesConsistent(0x00, 0x00, 0x00));
}

TEST(TrailerWriteCheck, RiskOfEachTrailerChoice) {
    // Locked for good: key A, access bits and key B all "Never" to write.
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(TrailerLockedForGood(p), p == 2 || p == 6 || p == 7);
    }
    uint8_t block[16] = {};
    // The access bytes take places 6 to 9 of the trailer, between the two keys; the keys stay zero
    // throughout this test.
    const auto put = [&block](const std::array<uint8_t, 4>& bytes) {
        for (int i = 0; i < 4; ++i)
            block[6 + i] = bytes[i];
    };
    put(ComposeAccessBytes({0, 0, 0, 1}));
    EXPECT_EQ(AssessTrailerWrite(block, 5).risk, TrailerWriteRisk::None);
    put(ComposeAccessBytes({0, 0, 0, 7}));
    const TrailerWriteAssessment frozen = AssessTrailerWrite(block, 5);
    EXPECT_EQ(frozen.risk, TrailerWriteRisk::TrailerFrozen);
    EXPECT_EQ(frozen.sector, 5);
    EXPECT_EQ(AccessListEntryText(frozen.trailerPosition), "1,1,1");
    // C2 of block 0 disagrees with its inverse, which costs the whole sector. The assessment must
    // return the three bytes as given.
    put({0xFF, 0x07, 0x81, 0x00});
    const TrailerWriteAssessment lost = AssessTrailerWrite(block, 39);
    EXPECT_EQ(lost.risk, TrailerWriteRisk::SectorLost);
    EXPECT_EQ(lost.sector, 39);
    EXPECT_EQ(lost.accessBytes, (std::array<uint8_t, 3>{0xFF, 0x07, 0x81}));
}

// Every trailer row against every data row, outcomes read off the datasheet's access tables by
// hand. Trailer rows (C1 C2 C3): where the access bits are "never" written again (000, 010, 100,
// 110, 111) the sector's data access is final; in 000 and 010 key B is readable and so no key.
// Data cell per data row 000..111: '.' nothing lost, 'w' never written again, 'x' never read
// nor written again.
TEST(TrailerWriteCheck, EveryAccessCombinationByTheDatasheet) {
    struct Row {
        const char* trailer;  // C1 C2 C3
        // A value other than None applies to the whole row and outranks lost data blocks.
        TrailerWriteRisk riskWhenNothingLost;
        // Data row 011 is read with key B only, so it is 'x' under trailer 000, where key B is no
        // key, but '.' under 100. Trailers 001, 011 and 101 can still rewrite the access bits, so
        // nothing there is final.
        const char* data;  // data rows 000, 001, 010, 011, 100, 101, 110, 111
    } rows[] = {
        {"000", TrailerWriteRisk::None, ".wwxwxwx"},
        {"001", TrailerWriteRisk::None, "........"},
        {"010", TrailerWriteRisk::TrailerFrozen, ".wwxwxwx"},
        {"011", TrailerWriteRisk::None, "........"},
        {"100", TrailerWriteRisk::None, ".ww..w.x"},
        {"101", TrailerWriteRisk::None, "........"},
        {"110", TrailerWriteRisk::TrailerFrozen, ".ww..w.x"},
        {"111", TrailerWriteRisk::TrailerFrozen, ".ww..w.x"},
    };
    const auto position = [](const char* bits) {
        // C1 weighs most: "110" gives 4 + 2 + 0 = 6.
        return 4 * (bits[0] - '0') + 2 * (bits[1] - '0') + (bits[2] - '0');
    };
    const char* dataRows[] = {"000", "001", "010", "011", "100", "101", "110", "111"};
    for (const Row& row : rows) {
        for (int d = 0; d < 8; ++d) {
            // Sector 5 has four blocks and sector 33 sixteen, so both group layouts are covered.
            for (int sector : {5, 33}) {
                SCOPED_TRACE(std::string("trailer ") + row.trailer + ", block 1 " + dataRows[d] +
                             ", sector " + std::to_string(sector));
                // Data group 1 takes the row; groups 0 and 2 stay open (000).
                const auto bytes =
                    ComposeAccessBytes({0, position(dataRows[d]), 0, position(row.trailer)});
                uint8_t block[16] = {};
                std::copy(bytes.begin(), bytes.end(), block + 6);
                const TrailerWriteAssessment a = AssessTrailerWrite(block, sector);
                const char cell = row.data[d];
                // A frozen trailer decides the risk alone, yet the block lists are still checked
                // below: trailer 111 with data 001 is TrailerFrozen and must also list the group
                // as unwritable.
                const TrailerWriteRisk expected = row.riskWhenNothingLost != TrailerWriteRisk::None
                                                      ? row.riskWhenNothingLost
                                                  : cell == '.' ? TrailerWriteRisk::None
                                                                : TrailerWriteRisk::BlocksLost;
                EXPECT_EQ(a.risk, expected);
                EXPECT_EQ(a.Irreversible(), expected != TrailerWriteRisk::None);
                // Group 1 is block 1 of a small sector, blocks 5 to 9 of a large one.
                std::vector<int> group;
                // Sector 5 starts at block 20, so its block 1 is 21. Sector 33 starts at 144, and
                // its group 1 is blocks 149 to 153.
                const int first = sector == 5 ? 21 : 128 + 16 + 5;
                for (int b = first; b < first + (sector == 5 ? 1 : 5); ++b)
                    group.push_back(b);
                EXPECT_EQ(a.unwritable, cell == '.' ? std::vector<int>{} : group);
                EXPECT_EQ(a.unreadable, cell == 'x' ? group : std::vector<int>{});
            }
        }
    }
}

TEST(TrailerWriteCheck, DataBlocksNeverReadAgainAreCaught) {
    // 88 78 77: data blocks 1,1,1 under trailer 0,0,0, whose access bits are never written again.
    uint8_t block[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x88, 0x78, 0x77, 0x69};
    const TrailerWriteAssessment a = AssessTrailerWrite(block, 7);
    // Not TrailerFrozen: trailer row 000 still lets key A rewrite the keys. Only the data blocks
    // are lost; block 31 is the trailer and stays off both lists.
    EXPECT_EQ(a.risk, TrailerWriteRisk::BlocksLost);
    EXPECT_EQ(a.unreadable, (std::vector<int>{28, 29, 30}));
    EXPECT_EQ(a.unwritable, (std::vector<int>{28, 29, 30}));
    // Sector 0: the manufacturer block is never writable, so only its reading can be lost.
    const uint8_t readOnly[16] = {0, 0, 0, 0, 0, 0, 0xEF, 0x0F, 0x01};  // block 0 at 0,1,0
    // Confirms that the bytes typed by hand mean what the two checks below rely on.
    ASSERT_EQ(DecodeAccessPositions(0x0F, 0x01), (AccessPositions{2, 0, 0, 0}));
    EXPECT_EQ(AssessTrailerWrite(readOnly, 0).risk, TrailerWriteRisk::None);
    // The same bytes one sector on do cost something: block 4 is an ordinary block that could have
    // been written.
    EXPECT_EQ(AssessTrailerWrite(readOnly, 1).unwritable, std::vector<int>{4});
}

TEST(AccessBits, WhichKeyMayReadKeyB) {
    // Key B readable: trailer rows 000, 001, 010, by key A only; no row lets key B read itself.
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(KeyMayReadKeyB(p, KeySlot::A), p <= 2);
        EXPECT_FALSE(KeyMayReadKeyB(p, KeySlot::B));
    }
}

TEST(TrailerWriteCheck, TrailerBlocksOfSmallAndLargeSectors) {
    for (int block : {3, 7, 127, 143, 159, 255}) {
        EXPECT_TRUE(IsTrailerBlock(block)) << block;
    }
    // 131, 135 and 139 would be trailers if sectors of four blocks went on past 127; from 128 on
    // only every sixteenth block is one.
    for (int block : {0, 4, 126, 131, 135, 139, 142, 254}) {
        EXPECT_FALSE(IsTrailerBlock(block)) << block;
    }
    EXPECT_EQ(SectorOfBlock(127), 31);
    EXPECT_EQ(SectorOfBlock(128), 32);
    // 32 + (255 - 128) / 16 gives 39, the last sector.
    EXPECT_EQ(SectorOfBlock(255), 39);
}
