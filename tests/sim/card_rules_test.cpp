// Card rules of the simulated reader: first through its engine with the reader's command
// numbers and data, exactly as the frames carry them; then through the reader link library.
#include <gtest/gtest.h>

#include <functional>

#include "lumarc.h"
#include "lumarcsim/simulator.h"
#include "sim_connect.h"

using lumarcsim::Bytes;
using lumarcsim::CardFamily;
using lumarcsim::Scenario;
using lumarcsim::Simulator;
namespace st = lumarcsim::status;
namespace tag = lumarcsim::status::iso15693;

namespace {

// The two keys differ from each other and from the FF key that opens the other sectors, so a
// comparison or an authentication shows which of them was stored or accepted.
const Bytes kKeyA{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
const Bytes kKeyB{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};

// The first argument is taken by value and extended, so neither operand changes at the caller.
// Nested calls build a frame or a trailer from left to right.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Access bytes 6..9 of a trailer from C1C2C3 of groups 0..3, as the datasheet lays them out.
Bytes AccessBytes(const int c[4]) {
    // Each c[g] is a three-bit number with C1 as its highest bit. The loop turns the table round:
    // c1, c2 and c3 each collect one condition bit of all four groups, with group g at bit g. For
    // {0, 0, 0, 0b011} that gives c1 = 0, c2 = 8 and c3 = 8.
    int c1 = 0, c2 = 0, c3 = 0;
    for (int g = 0; g < 4; ++g) {
        c1 |= (c[g] >> 2 & 1) << g;
        c2 |= (c[g] >> 1 & 1) << g;
        c3 |= (c[g] & 1) << g;
    }
    // Every condition bit is stored twice, once plain and once inverted, and the card compares the
    // copies. The mask after ~ is needed because the inversion of an int also sets the bits above
    // the nibble. With c1 = 0, c2 = 8, c3 = 8 the result is 7F 07 88 69; with only group 3 at 001
    // it is FF 07 80 69.
    return {static_cast<std::uint8_t>((~c2 & 0xF) << 4 | (~c1 & 0xF)),
            static_cast<std::uint8_t>(c1 << 4 | (~c3 & 0xF)),
            static_cast<std::uint8_t>(c3 << 4 | c2), 0x69};
}

Scenario OneCard(lumarcsim::CardSpec card) {
    Scenario s;
    s.cards.push_back(std::move(card));
    return s;
}

// A 1K card whose sector 1 trailer has the given access bits and keys A0.. / B0...
lumarcsim::CardSpec M1WithSector1(const int c[4]) {
    // Sector 1 is blocks 4 to 7, so its trailer starts at byte 7 * 16 = 112. The trailer must come
    // to exactly 16 bytes: six of key A, four of access bytes, six of key B. The other sectors
    // keep what MakeMifare put there, which is why tests open sectors 0 and 2 with the FF key.
    auto card = lumarcsim::MakeMifare("m1", CardFamily::Mifare1K, {1, 2, 3, 4});
    Bytes trailer = Cat(Cat(kKeyA, AccessBytes(c)), kKeyB);
    std::copy(trailer.begin(), trailer.end(), card.memory.begin() + 7 * 16);
    return card;
}

// Holds its own simulator, built from a scenario passed by value. Changes to a test's card after
// this point do not reach the simulated one, so memory, locks and UIDs have to be set up before
// the Reader is made.
struct Reader {
    explicit Reader(Scenario s) : sim(std::move(s)) {}
    // The status is the return value, and the reply goes out through the optional pointer. The
    // pointer is written on a refusal too, so a Bytes reused between calls does not keep an older
    // reply.
    int Run(std::uint16_t cmd, const Bytes& data, Bytes* reply = nullptr) {
        Bytes r;
        int status = sim.Execute(cmd, data, &r);
        if (reply)
            *reply = r;
        return status;
    }
    // Mode 1 finds halted cards as well as idle ones, mode 0 idle ones only. The default therefore
    // gets the card back whichever state the previous operation left it in.
    int Find(std::uint8_t mode = 1) { return Run(0x10, {mode}); }
    // The request is the block number, 0x60 for key A or 0x61 for key B, the byte 0x80 and the six
    // key bytes. The block merely picks the sector: authenticating for block 4 opens blocks 4 to
    // 7.
    int Auth(int block, bool keyB, const Bytes& key) {
        return Run(0x11, Cat({static_cast<std::uint8_t>(block),
                              static_cast<std::uint8_t>(keyB ? 0x61 : 0x60), 0x80},
                             key));
    }
    // A refusal ends the selection, so every operation after one starts with a new session.
    void Session(int block, bool keyB, const Bytes& key) {
        // ASSERT_EQ leaves only this function, not the test that called it. A failed search or
        // authentication is recorded, and the caller then carries on without a usable session, so
        // the first failure in the log is the one to read.
        ASSERT_EQ(Find(), 0);
        ASSERT_EQ(Auth(block, keyB, key), 0);
    }
    // Returns a copy, so a snapshot taken before a command stays as it was and can be compared
    // afterwards. The result of Card is dereferenced at once: the id must belong to the scenario.
    Bytes Memory(const std::string& id) { return sim.Card(id)->spec.memory; }
    Simulator sim;
};

// Going through the unsigned type keeps the two's complement bits and makes the shifts well
// defined for negative values. -765 is 0xFFFFFD03 and becomes 03 FD FF FF.
Bytes Le32(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

}  // namespace

// Data-block access conditions of the MIFARE Classic datasheet: who may read, write,
// increment, and decrement/transfer/restore, for every C1C2C3 and both keys. The trailer uses
// configuration 011, so key B is not readable and may authenticate.
TEST(MifareAccess, DataBlockConditionsFollowTheDatasheet) {
    // Each string names the keys that hold the right: "AB" both, "B" key B alone, an empty string
    // neither.
    struct Row {
        int bits;
        const char* read;
        const char* write;
        const char* inc;
        const char* dec;
    };
    const Row rows[] = {
        {0b000, "AB", "AB", "AB", "AB"}, {0b010, "AB", "", "", ""},   {0b100, "AB", "B", "", ""},
        {0b110, "AB", "B", "B", "AB"},   {0b001, "AB", "", "", "AB"}, {0b011, "B", "B", "", ""},
        {0b101, "B", "", "", ""},        {0b111, "", "", "", ""},
    };
    // Eight configurations with two keys make sixteen runs. Each builds its card and reader anew,
    // so nothing written under one configuration shows up under the next.
    for (const Row& row : rows) {
        for (bool keyB : {false, true}) {
            SCOPED_TRACE("C1C2C3=" + std::to_string(row.bits) + (keyB ? " key B" : " key A"));
            const int c[4] = {row.bits, 0, 0, 0b011};
            // Looks for the letter of the current key in the table entry; an empty entry contains
            // neither letter and so means refused.
            auto allowed = [&](const char* who) {
                return std::string(who).find(keyB ? 'B' : 'A') != std::string::npos;
            };
            // Block 4 (group 0) holds the value 100; block 5 (group 1, 000) takes restores.
            auto card = M1WithSector1(c);
            // The value format by hand: 100, its complement (0x64 gives 0x9B, the zeros give
            // 0xFF), 100 again, then the address byte 4 and its complement 0xFB, alternating. It
            // goes straight into the card's memory because some of the configurations would refuse
            // to have it written by command.
            const Bytes value{100, 0, 0, 0, 0x9B, 0xFF, 0xFF, 0xFF, 100, 0, 0, 0, 4, 0xFB, 4, 0xFB};
            std::copy(value.begin(), value.end(), card.memory.begin() + 4 * 16);
            Reader r(OneCard(card));
            const Bytes& key = keyB ? kKeyB : kKeyA;
            // The order of the five operations matters. Read, increment, decrement and restore
            // need block 4 to hold a value, and the write of sixteen 0x11 bytes destroys that
            // format, so it comes last.
            r.Session(4, keyB, key);
            EXPECT_EQ(r.Run(0x12, {4, 1}) == 0, allowed(row.read)) << "read";
            r.Session(4, keyB, key);
            // The increment command also stores its result in the block, which takes the transfer
            // right from the dec column. No row grants inc without dec, so the outcome equals the
            // inc column: under 110, key A may decrement but is refused here.
            EXPECT_EQ(r.Run(0x16, Cat({4}, Le32(1))) == 0, allowed(row.inc) && allowed(row.dec))
                << "increment";
            r.Session(4, keyB, key);
            EXPECT_EQ(r.Run(0x17, Cat({4}, Le32(1))) == 0, allowed(row.dec)) << "decrement";
            r.Session(4, keyB, key);
            // Block 5 belongs to group 1, whose condition is 000, so the target accepts either
            // key. The result then depends on the source block's rights alone.
            EXPECT_EQ(r.Run(0x18, {4, 5}) == 0, allowed(row.dec)) << "restore into a 000 block";
            r.Session(4, keyB, key);
            EXPECT_EQ(r.Run(0x13, Cat({4}, Bytes(16, 0x11))) == 0, allowed(row.write)) << "write";
            r.Session(4, keyB, key);
            // The checks above tell success from failure but not the kind of failure. This second
            // write pins the status of a forbidden one, and it needs its own session because the
            // first write may have ended the previous one.
            int refused = r.Run(0x13, Cat({4}, Bytes(16, 0x22)));
            if (!allowed(row.write)) {
                EXPECT_EQ(refused, st::kAccessDenied);
            }
        }
    }
}

// Sector trailer: what each key reads back and which parts a write changes.
TEST(MifareAccess, TrailerReadsAndWritesFollowTheDatasheet) {
    // The shown flags tell what a read of block 7 reveals to the key, the writes flags which of
    // the trailer's three parts a write by that key replaces.
    struct Row {
        int bits;
        bool keyB;
        bool accessShown, keyBShown;
        bool writesKeyA, writesAccess, writesKeyB;
    };
    // Key B appears only in configurations that keep it unreadable. Under 000, 010 and 001 it can
    // be read back and so gives no rights, which is why those rows use key A.
    const Row rows[] = {
        {0b000, false, true, true, true, false, true},
        {0b010, false, true, true, false, false, false},
        {0b100, true, true, false, true, false, true},
        {0b110, true, true, false, false, false, false},
        {0b001, false, true, true, true, true, true},
        {0b011, true, true, false, true, true, true},
        {0b011, false, true, false, false, false, false},
        {0b101, true, true, false, false, true, false},
        {0b111, false, true, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("trailer C1C2C3=" + std::to_string(row.bits) +
                     (row.keyB ? " key B" : " key A"));
        const int c[4] = {0, 0, 0, row.bits};
        Reader r(OneCard(M1WithSector1(c)));
        ASSERT_EQ(r.Find(), 0);
        ASSERT_EQ(r.Auth(4, row.keyB, row.keyB ? kKeyB : kKeyA), 0);
        Bytes block;
        // This read succeeds in every row: parts the key may not see come back masked instead of
        // causing a refusal. The session therefore survives, and the write below can use it
        // without a new search.
        ASSERT_EQ(r.Run(0x12, {7, 1}, &block), 0);
        const Bytes memBefore = r.Memory("m1");
        Bytes before(memBefore.begin() + 7 * 16, memBefore.begin() + 8 * 16);
        EXPECT_EQ(Bytes(block.begin(), block.begin() + 6), Bytes(6, 0)) << "key A never reads back";
        // The comparison itself is compared with the flag, so a row fails both when a part that
        // should be visible is missing and when a hidden part shows through.
        EXPECT_EQ(Bytes(block.begin() + 6, block.begin() + 10) ==
                      Bytes(before.begin() + 6, before.begin() + 10),
                  row.accessShown);
        EXPECT_EQ(Bytes(block.begin() + 10, block.end()) == kKeyB, row.keyBShown);

        // Write new keys and the transport access bits; see which parts took.
        Bytes fresh = Cat(Cat(Bytes(6, 0x5A), {0xFF, 0x07, 0x80, 0x42}), Bytes(6, 0x5B));
        // All three parts of the new trailer must differ from the old ones, or an ignored write
        // would look like a successful one. In row 001 the old access bytes are FF 07 80 69, so
        // the 0x42 in the last of them is the sole sign that they were replaced.
        int status = r.Run(0x13, Cat({7}, fresh));
        bool anything = row.writesKeyA || row.writesAccess || row.writesKeyB;
        // A write that may change at least one part reports success, and the parts outside the
        // key's rights silently keep their old content. Under 101 key B gets status 0 although
        // both keys stay as they were. A refusal needs a row with no write right at all.
        EXPECT_EQ(status, anything ? 0 : st::kAccessDenied);
        // The result is taken from the simulator's memory and not read by command, since a read
        // would mask key A and, in some configurations, key B.
        const Bytes memAfter = r.Memory("m1");
        Bytes after(memAfter.begin() + 7 * 16, memAfter.begin() + 8 * 16);
        EXPECT_EQ(Bytes(after.begin(), after.begin() + 6) == Bytes(6, 0x5A), row.writesKeyA);
        EXPECT_EQ(Bytes(after.begin() + 6, after.begin() + 10) == Bytes({0xFF, 0x07, 0x80, 0x42}),
                  row.writesAccess);
        EXPECT_EQ(Bytes(after.begin() + 10, after.end()) == Bytes(6, 0x5B), row.writesKeyB);
    }
}

TEST(MifareAccess, KeyBThatCanBeReadCannotServeAndWrongKeysMuteTheCard) {
    // 001 for the trailer makes key B readable as data, and that takes its rights as a key away.
    const int transport[4] = {0, 0, 0, 0b001};
    Reader r(OneCard(M1WithSector1(transport)));
    ASSERT_EQ(r.Find(), 0);
    // The authentication with the readable key B still succeeds; the refusal comes at the first
    // operation that relies on it.
    ASSERT_EQ(r.Auth(4, true, kKeyB), 0);
    EXPECT_EQ(r.Run(0x12, {4, 1}), st::kAccessDenied);

    ASSERT_EQ(r.Find(), 0);
    EXPECT_EQ(r.Auth(4, false, Bytes(6, 0xFF)), st::kAuthFailed);
    EXPECT_EQ(r.Run(0x12, {4, 1}), st::kNoCard) << "after a failed authentication the card is mute";
    ASSERT_EQ(r.Find(), 0);
    EXPECT_EQ(r.Run(0x12, {4, 1}), st::kWrongState) << "not authenticated";
    r.Session(4, false, kKeyA);
    // The session opened with block 4 covers blocks 4 to 7, and block 8 is the first block of
    // sector 2.
    EXPECT_EQ(r.Run(0x12, {8, 1}), st::kWrongState) << "another sector";
    r.Session(4, false, kKeyA);
    // The same write is tried twice. With sector 1 open it fails on the session state; once sector
    // 0 is open, the rule for block 0 itself refuses it. The state is thus checked before the
    // rights.
    EXPECT_EQ(r.Run(0x13, Cat({0}, Bytes(16, 0))), st::kWrongState);
    r.Session(0, false, Bytes(6, 0xFF));
    EXPECT_EQ(r.Run(0x13, Cat({0}, Bytes(16, 0))), st::kAccessDenied) << "manufacturer block";

    // Access bits whose inverted copies disagree block the sector.
    const int c[4] = {0, 0, 0, 0b011};
    auto broken = M1WithSector1(c);
    broken.memory[7 * 16 + 6] ^= 0x08;  // inverted C1 of the trailer group
    Reader b(OneCard(broken));
    ASSERT_EQ(b.Find(), 0);
    // The key is the right one, and the status differs from that of a wrong key. One flipped bit,
    // which turns byte 6 from 7F into 77, is enough to close the sector.
    EXPECT_EQ(b.Auth(4, false, kKeyA), st::kSectorBlocked);
}

// A block past the card's last is no sector to open, whatever the key.
TEST(MifareAccess, EachSizeEndsAtItsLastBlock) {
    // The second number is the count of blocks, so it is also the first block number the card does
    // not have.
    const std::pair<CardFamily, int> sizes[] = {
        {CardFamily::MifareMini, 20}, {CardFamily::Mifare1K, 64}, {CardFamily::Mifare2K, 128}};
    for (const auto& [family, blocks] : sizes) {
        SCOPED_TRACE(blocks);
        Reader r(OneCard(lumarcsim::MakeMifare("m", family, {1, 2, 3, 4})));
        // These cards have sectors of four blocks, so blocks - 4 is the start of the last sector:
        // 16, 60 and 124. Opening it shows that the range does not end too early, and the next
        // check shows that it does not end too late.
        r.Session(blocks - 4, false, Bytes(6, 0xFF));
        ASSERT_EQ(r.Find(), 0);
        EXPECT_EQ(r.Auth(blocks, false, Bytes(6, 0xFF)), st::kOutOfRange);
    }
}

TEST(MifareAccess, FourKilobyteCardHasLargeSectorsWithGroupsOfFive) {
    auto card = lumarcsim::MakeMifare("m4", CardFamily::Mifare4K, {1, 2, 3, 4});
    // Sector 32 starts at block 128 and ends with its trailer at 143; groups of five blocks.
    const int c[4] = {0b000, 0b111, 0b000, 0b011};
    Bytes trailer = Cat(Cat(kKeyA, AccessBytes(c)), kKeyB);
    std::copy(trailer.begin(), trailer.end(), card.memory.begin() + 143 * 16);
    Reader r(OneCard(card));
    struct Case {
        int block;
        int status;
    };
    // The blocks sit on both edges of the forbidden group: 132 and 138 are its readable
    // neighbours, 133 and 137 its first and last members. A grouping that is off by one block
    // fails at least one of them. Block 255 lies in another sector, so there the state decides and
    // not the access bits.
    for (const Case c : {Case{132, 0}, Case{133, st::kAccessDenied}, Case{137, st::kAccessDenied},
                         Case{138, 0}, Case{255, st::kWrongState}}) {
        r.Session(128, false, kKeyA);
        EXPECT_EQ(r.Run(0x12, {static_cast<std::uint8_t>(c.block), 1}), c.status) << c.block;
    }
    r.Session(128, false, kKeyA);
    Bytes t;
    ASSERT_EQ(r.Run(0x12, {143, 1}, &t), 0);
    // Under 011 key A may see the access bytes, so this one comes back as stored. For these
    // conditions it is 5D: inverted C2 (5) in the upper nibble, inverted C1 (D) in the lower.
    EXPECT_EQ(t[6], trailer[6]);
    // No new search is needed, because the trailer read succeeded and the card is still selected.
    // Block 255 is itself a trailer, and any block of a sector may name it for authentication.
    EXPECT_EQ(r.Auth(255, false, Bytes(6, 0xFF)), 0);
}

TEST(MifareValue, StandardFormatAndOperations) {
    Reader r(OneCard(lumarcsim::MakeMifare("m1", CardFamily::Mifare1K, {1, 2, 3, 4})));
    // A card that was not halted is idle, so the plain request of mode 0 is enough here.
    ASSERT_EQ(r.Find(0), 0);
    ASSERT_EQ(r.Auth(4, false, Bytes(6, 0xFF)), 0);

    EXPECT_EQ(r.Run(0x15, {5}), st::kNotValueBlock) << "an empty block is not a value block";
    r.Session(4, false, Bytes(6, 0xFF));
    ASSERT_EQ(r.Run(0x14, Cat({5}, Le32(1000))), 0);
    Bytes m = r.Memory("m1");
    // 1000 is 0x3E8, stored as E8 03 00 00, then its complement 17 FC FF FF, then the value again.
    // The last four bytes hold the block number 5 and its complement FA, twice.
    const Bytes expected{0xE8, 0x03, 0x00, 0x00, 0x17, 0xFC, 0xFF, 0xFF,
                         0xE8, 0x03, 0x00, 0x00, 0x05, 0xFA, 0x05, 0xFA};
    EXPECT_EQ(Bytes(m.begin() + 5 * 16, m.begin() + 6 * 16), expected);

    Bytes v;
    // The block runs through 1000 + 234 = 1234, then 1235 after the decrement by -1, then 1235 -
    // 2000 = -765. The amount is signed and the stored value may go below zero.
    ASSERT_EQ(r.Run(0x16, Cat({5}, Le32(234))), 0);
    ASSERT_EQ(r.Run(0x15, {5}, &v), 0);
    EXPECT_EQ(v, Le32(1234));
    ASSERT_EQ(r.Run(0x17, Cat({5}, Le32(-1))), 0) << "decrement by -1 adds one";
    ASSERT_EQ(r.Run(0x17, Cat({5}, Le32(2000))), 0);
    ASSERT_EQ(r.Run(0x15, {5}, &v), 0);
    EXPECT_EQ(v, Le32(-765));

    ASSERT_EQ(r.Run(0x18, {5, 6}), 0);
    m = r.Memory("m1");
    // All sixteen bytes are compared, including the address bytes. The copy in block 6 therefore
    // still carries the number 5 of its source.
    EXPECT_EQ(Bytes(m.begin() + 6 * 16, m.begin() + 7 * 16),
              Bytes(m.begin() + 5 * 16, m.begin() + 6 * 16));
    ASSERT_EQ(r.Run(0x15, {6}, &v), 0);
    EXPECT_EQ(v, Le32(-765));

    ASSERT_EQ(r.Run(0x14, Cat({4}, Le32(INT32_MAX))), 0);
    // INT32_MAX + 1 does not fit the signed 32-bit value. The command is refused instead of
    // wrapping round, and the refusal costs the session, hence the new one before the value is
    // read back.
    EXPECT_EQ(r.Run(0x16, Cat({4}, Le32(1))), st::kValueOverflow);
    r.Session(4, false, Bytes(6, 0xFF));
    ASSERT_EQ(r.Run(0x15, {4}, &v), 0);
    EXPECT_EQ(v, Le32(INT32_MAX)) << "a refused operation leaves the block";

    // A damaged copy makes the block no value block any more.
    r.Run(0x13, Cat({4}, Cat(Le32(7), Cat(Le32(~7), Cat(Le32(8), {4, 0xFB, 4, 0xFB})))));
    // The first byte of the request is the command number, the rest its data. One byte is enough
    // because the commands used in the list are all below 0x100.
    struct Refusal {
        Bytes request;
        int status;
    };
    // Block 4 now holds 7, the complement of 7, and then 8, so the third copy disagrees with the
    // first. Block 5 still holds a proper value, which leaves the foreign target as the reason for
    // refusing {0x18, 5, 8}. {0x18, 4, 7} shows an order of checks: the trailer as target is
    // reported before the damaged source.
    const Refusal refusals[] = {
        {{0x15, 4}, st::kNotValueBlock},
        {Cat({0x16, 4}, Le32(1)), st::kNotValueBlock},
        {{0x18, 4, 5}, st::kNotValueBlock},
        {{0x18, 5, 8}, st::kWrongState},  // target in another sector
        // the trailer: never formatted, changed or transferred into as a value block
        {Cat({0x14, 7}, Le32(1)), st::kAccessDenied},
        {Cat({0x16, 7}, Le32(1)), st::kAccessDenied},
        {Cat({0x17, 7}, Le32(1)), st::kAccessDenied},
        {{0x18, 4, 7}, st::kAccessDenied},
        {{0x18, 7, 4}, st::kAccessDenied},
    };
    // Taken after the damaging write, so the final comparison covers just the refusals in the
    // loop, all of them at once.
    const Bytes before = r.Memory("m1");
    for (const auto& refusal : refusals) {
        r.Session(4, false, Bytes(6, 0xFF));
        EXPECT_EQ(r.Run(refusal.request[0], Bytes(refusal.request.begin() + 1, refusal.request.end())),
                  refusal.status)
            << int{refusal.request[0]};
    }
    EXPECT_EQ(r.Memory("m1"), before) << "a refused value operation changed the card";
}

// Ultralight: pages 0 and 1 are fixed, page 2 only sets lock bits, page 3 is one-time
// programmable, and the block-locking bits freeze their lock bits.
TEST(Ultralight, LockBitsAndOneTimeProgrammablePage) {
    // lock0 and lock1 are bytes 2 and 3 of page 2. In lock0, bits 3 to 7 lock pages 3 to 7; in
    // lock1, bit n locks page 8 + n. So lock0 = 0x10 closes page 4 and leaves page 5 open, and
    // lock1 = 0x80 closes page 15.
    struct Case {
        std::uint8_t lock0, lock1;
        int page;
        bool writable;
    };
    // Pages 0 and 1 are refused with no lock bit set at all. Page 2 accepts a write even with
    // every lock bit set, because such a write can only add bits.
    const Case cases[] = {
        {0x00, 0x00, 0, false}, {0x00, 0x00, 1, false},  {0x00, 0x00, 4, true},
        {0x10, 0x00, 4, false}, {0x10, 0x00, 5, true},   {0x80, 0x00, 7, false},
        {0x00, 0x01, 8, false}, {0x00, 0x80, 15, false}, {0x00, 0x80, 14, true},
        {0x08, 0x00, 3, false}, {0x00, 0x00, 3, true},   {0xFF, 0xFF, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("lock " + std::to_string(c.lock0) + "/" + std::to_string(c.lock1) + " page " +
                     std::to_string(c.page));
        auto card = lumarcsim::MakeUltralight("ul", {4, 1, 2, 3, 4, 5, 6});
        // Bytes 10 and 11 of the memory are page 2 * 4 plus 2 and 3. Setting them directly avoids
        // the write rules that the second half of the test covers.
        card.memory[10] = c.lock0;
        card.memory[11] = c.lock1;
        Reader r(OneCard(card));
        ASSERT_EQ(r.Find(), 0);
        int status = r.Run(0x1B, {static_cast<std::uint8_t>(c.page), 0x01, 0x02, 0x04, 0x08});
        EXPECT_EQ(status, c.writable ? 0 : st::kLocked);
    }

    auto card = lumarcsim::MakeUltralight("ul", {4, 1, 2, 3, 4, 5, 6});
    Reader r(OneCard(card));
    ASSERT_EQ(r.Find(), 0);
    Bytes pages;
    ASSERT_EQ(r.Run(0x1A, {0, 16}, &pages), 0);
    ASSERT_EQ(pages.size(), 64u);
    // Each check byte is the XOR of the four bytes before it. The first covers the cascade tag
    // 0x88 and UID bytes 4, 1, 2, which gives 0x8F; the second covers the UID bytes 3, 4, 5, 6,
    // which gives 4.
    EXPECT_EQ(pages[3], 0x88 ^ 4 ^ 1 ^ 2) << "BCC0";
    EXPECT_EQ(pages[8], 3 ^ 4 ^ 5 ^ 6) << "BCC1";

    // OTP bits only add up.
    ASSERT_EQ(r.Run(0x1B, {3, 0x01, 0, 0, 0}), 0);
    ASSERT_EQ(r.Run(0x1B, {3, 0x02, 0, 0, 0}), 0);
    // The two writes are ORed: 0x01 and 0x02 leave 0x03, where an ordinary overwrite would have
    // left 0x02.
    EXPECT_EQ(r.Memory("ul")[12], 0x03);
    // Block-locking bit BL4-9 set, then lock bits L4..L9 can no longer be set; L10 still can.
    ASSERT_EQ(r.Run(0x1B, {2, 0xEE, 0xEE, 0x02, 0x00}), 0);
    EXPECT_EQ(r.Memory("ul")[8], 3 ^ 4 ^ 5 ^ 6) << "bytes 0 and 1 of page 2 stay";
    // The request asks for the locks of pages 4 to 7 (0xF0) and 8 to 10 (0x07). All but page 10
    // are frozen by the 0x02 set before, so byte 10 stays 0x02 and of the 0x07 just bit 2 arrives,
    // giving 0x04.
    ASSERT_EQ(r.Run(0x1B, {2, 0, 0, 0xF0, 0x07}), 0);
    EXPECT_EQ(r.Memory("ul")[10], 0x02);
    EXPECT_EQ(r.Memory("ul")[11], 0x04);
    EXPECT_EQ(r.Run(0x1B, {10, 1, 2, 3, 4}), st::kLocked);
    // A multi-page write touching a locked page writes nothing.
    ASSERT_EQ(r.Find(), 0);
    // Eight data bytes cover pages 9 and 10. Page 9 is writable and comes first, so its unchanged
    // byte 36 shows that the locks of all pages are checked before anything is stored.
    EXPECT_EQ(r.Run(0x1B, {9, 9, 9, 9, 9, 1, 2, 3, 4}), st::kLocked);
    EXPECT_EQ(r.Memory("ul")[36], 0x00);
    // Ultralight commands need an Ultralight card.
    Reader m(OneCard(lumarcsim::MakeMifare("m1", CardFamily::Mifare1K, {1, 2, 3, 4})));
    ASSERT_EQ(m.Find(), 0);
    EXPECT_EQ(m.Run(0x1A, {0, 1}), st::kNotSupported);
}

TEST(TypeAStates, RequestIdleWakeUpAndHalt) {
    Scenario s;
    s.cards.push_back(lumarcsim::MakeMifare("first", CardFamily::Mifare1K, {1, 1, 1, 1}));
    s.cards.push_back(lumarcsim::MakeUltralight("second", {4, 2, 2, 2, 2, 2, 2}));
    Reader r(s);
    Bytes reply;
    ASSERT_EQ(r.Run(0x10, {0}, &reply), 0);
    // The reply is the UID, the two ATQA bytes and the SAK, with no length byte in front. A
    // seven-byte UID makes it ten bytes long, which is how the second card is told apart below.
    EXPECT_EQ(reply, (Bytes{1, 1, 1, 1, 0x04, 0x00, 0x08}));
    // Repeated idle requests keep finding the same card (a select followed by REQA).
    ASSERT_EQ(r.Run(0x10, {0}, &reply), 0);
    EXPECT_EQ(reply[0], 1);
    // Halting the first card takes it out of the running for plain requests, so the next mode 0
    // search reaches the second one.
    ASSERT_EQ(r.Run(0x1F, {}), 0);
    ASSERT_EQ(r.Run(0x10, {0}, &reply), 0) << "REQA finds the other idle card";
    EXPECT_EQ(reply.size(), 7u + 3u);
    ASSERT_EQ(r.Run(0x1F, {}), 0);
    EXPECT_EQ(r.Run(0x10, {0}), st::kNoCard) << "both halted";
    // The failed search left nothing selected, so there is no card to halt.
    EXPECT_EQ(r.Run(0x1F, {}), st::kNoCard);
    ASSERT_EQ(r.Run(0x10, {1}, &reply), 0) << "WUPA wakes halted cards";
    EXPECT_EQ(reply[0], 1);
    // A card woken from HALT goes back to HALT, not IDLE, when deselected.
    EXPECT_EQ(r.Run(0x10, {0}), st::kNoCard) << "the card woken from HALT fell back to HALT";
    // 0x42 is no search mode. It is reported as a bad request, distinct from a valid search that
    // finds nothing.
    EXPECT_EQ(r.Run(0x10, {0x42}), st::kBadRequest);

    // Field changes: out of the field means no answer; back in, it starts IDLE.
    Reader one(OneCard(lumarcsim::MakeMifare("m", CardFamily::Mifare1K, {9, 9, 9, 9})));
    ASSERT_EQ(one.Find(0), 0);
    ASSERT_TRUE(one.sim.RemoveCard("m"));
    // The card was selected before it was removed, yet the command gets no answer: presence in the
    // field counts on every command, not just during the search. Nor does the wake-up that follows
    // find it.
    EXPECT_EQ(one.Run(0x11, {4, 0x60, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), st::kNoCard);
    EXPECT_EQ(one.Find(1), st::kNoCard);
    ASSERT_TRUE(one.sim.InsertCard("m"));
    EXPECT_EQ(one.Find(0), 0);
    // An id the scenario does not know is reported by the return value.
    EXPECT_FALSE(one.sim.InsertCard("nope"));
}

TEST(Iso15693, LocksStatesAndSystemInformation) {
    auto tag = lumarcsim::MakeIso15693("t", {1, 2, 3, 4, 5, 6, 4, 0xE0}, 8);
    // Block 2 is locked from the start, while block 5 is locked by command below. The status read
    // of all blocks then has to show both.
    tag.lockedBlocks = {2};
    Reader r(OneCard(tag));
    const Bytes uid = tag.uid;
    Bytes reply;
    ASSERT_EQ(r.Run(0x30, {0}, &reply), 0);
    EXPECT_EQ(reply, Cat({0x00}, uid));

    // The data is the first block, the number of blocks minus one, the UID and four bytes per
    // block. {1, 0} is block 1 alone; {1, 1} is blocks 1 and 2 and takes eight bytes.
    EXPECT_EQ(r.Run(0x35, Cat(Cat({1, 0}, uid), {1, 2, 3, 4})), 0);
    EXPECT_EQ(r.Run(0x35, Cat(Cat({2, 0}, uid), {1, 2, 3, 4})), tag::kBlockLocked);
    EXPECT_EQ(r.Run(0x35, Cat(Cat({1, 1}, uid), Bytes(8, 7))), tag::kBlockLocked)
        << "blocks 1 and 2, one locked";
    EXPECT_EQ(r.Memory("t")[4], 1) << "nothing written by the refused write";
    ASSERT_EQ(r.Run(0x37, Cat({5}, uid)), 0);
    EXPECT_EQ(r.Run(0x37, Cat({5}, uid)), tag::kAlreadyLocked);
    // The tag has eight blocks, 0 to 7, so 8 is the first number past the end. The read {7, 1}
    // further down starts inside the tag and is refused for the same reason.
    EXPECT_EQ(r.Run(0x37, Cat({8}, uid)), tag::kBlockNotAvailable);
    ASSERT_EQ(r.Run(0x36, Cat({0, 7}, uid), &reply), 0) << "count byte is blocks minus one";
    EXPECT_EQ(reply, (Bytes{0, 0, 1, 0, 0, 1, 0, 0}));
    ASSERT_EQ(r.Run(0x34, Cat({1, 0}, uid), &reply), 0);
    EXPECT_EQ(reply, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(r.Run(0x34, Cat({7, 1}, uid)), tag::kBlockNotAvailable);

    // Both values must be written before 0x39 locks the first one. The later 0x38 with 8 is
    // refused, so the system information still has to report 7.
    ASSERT_EQ(r.Run(0x38, Cat({0x07}, uid)), 0);
    ASSERT_EQ(r.Run(0x3A, Cat({0x0A}, uid)), 0);
    ASSERT_EQ(r.Run(0x39, uid), 0);
    EXPECT_EQ(r.Run(0x38, Cat({0x08}, uid)), tag::kBlockLocked);
    EXPECT_EQ(r.Run(0x39, uid), tag::kAlreadyLocked);
    ASSERT_EQ(r.Run(0x3C, uid, &reply), 0);
    ASSERT_GE(reply.size(), 12u);
    // The two low flag bits say that the DSFID and AFI fields are present. The offsets of the
    // bytes checked next depend on this: flags, eight UID bytes, then 0x0A at 9 and 0x07 at 10.
    EXPECT_EQ(reply[0] & 0x03, 0x03);
    EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 9), uid);
    EXPECT_EQ(reply[9], 0x0A);
    EXPECT_EQ(reply[10], 0x07);
    EXPECT_EQ(reply[11], 7) << "highest block number";

    ASSERT_EQ(r.Run(0x31, uid), 0);
    EXPECT_EQ(r.Run(0x30, {0}), st::kNoCard) << "a quiet tag ignores the inventory";
    EXPECT_EQ(r.Run(0x34, Cat({0, 0}, uid)), 0) << "but answers when addressed";
    // This command ends the quiet state, and the inventory that found nothing a moment ago
    // succeeds again.
    ASSERT_EQ(r.Run(0x33, uid), 0);
    EXPECT_EQ(r.Run(0x30, {0}), 0);
    Bytes other = uid;
    // One changed bit gives a well-formed UID that no tag in the field has, so a command addressed
    // to it gets no answer.
    other[0] ^= 1;
    EXPECT_EQ(r.Run(0x32, other), st::kNoCard);
}

TEST(SmartCards, ActivationApdusAndSams) {
    Reader r{lumarcsim::DefaultScenario()};
    // The default field answers Type A with the MIFARE card first; take it out.
    for (const char* id : {"m1k", "ul", "m4k"})
        r.sim.RemoveCard(id);
    Bytes reply;
    EXPECT_EQ(r.Run(0x43, {0x00, 0x84, 0x00, 0x00, 0x04}), st::kNoCard) << "nothing activated";
    ASSERT_EQ(r.Find(0x80), 0);
    ASSERT_EQ(r.Run(0x41, {0x59}, &reply), 0);
    EXPECT_EQ(reply, (Bytes{0x05, 0x78, 0x80, 0x70, 0x02}));
    // Both directions at one rate: 106, 212, 424 and 848 kbit/s; mixed rates are refused.
    for (std::uint8_t rate : {0x00, 0x50, 0xA0, 0xF0}) {
        EXPECT_EQ(r.Run(0x41, {static_cast<std::uint8_t>(rate | 0x09)}), 0) << int{rate};
    }
    EXPECT_EQ(r.Run(0x41, {0x19}), st::kBadRequest) << "mixed bit rates";
    EXPECT_EQ(r.Run(0x41, {0x49}), st::kBadRequest) << "mixed bit rates";
    // The APDUs below need an activated card, so it is activated again after the refused
    // parameters.
    ASSERT_EQ(r.Run(0x41, {0x09}), 0);

    // A size of 0 means that the length of the reply is not checked; otherwise it includes the two
    // status bytes.
    struct Apdu {
        Bytes command;
        Bytes tail;  // expected status word
        std::size_t size;
    };
    // The order is part of the test. Reading before a file is selected gives 69 86; after the
    // select of 00 01 the same command works, with four bytes from offset 2 plus the status word.
    // Offset 0x100 is past the file and gives 6B 00. Moving the read behind the select would
    // change its answer.
    const Apdu apdus[] = {
        {{0x00, 0x84, 0x00, 0x00, 0x08}, {0x90, 0x00}, 10},
        {{0x00, 0xA4, 0x04, 0x00, 0x07, 0xF0, 0x4C, 0x55, 0x4D, 0x41, 0x52, 0x43}, {0x90, 0x00}, 0},
        {{0x00, 0xA4, 0x04, 0x00, 0x02, 0xA0, 0x00}, {0x6A, 0x82}, 2},
        {{0x00, 0xB0, 0x00, 0x00, 0x04}, {0x69, 0x86}, 2},
        {{0x00, 0xA4, 0x00, 0x00, 0x02, 0x00, 0x01}, {0x90, 0x00}, 2},
        {{0x00, 0xB0, 0x00, 0x02, 0x04}, {0x90, 0x00}, 6},
        {{0x00, 0xB0, 0x01, 0x00, 0x04}, {0x6B, 0x00}, 2},
        {{0x00, 0x77, 0x00, 0x00}, {0x6D, 0x00}, 2},
        {{0x00, 0x84}, {0x67, 0x00}, 2},
    };
    for (const auto& a : apdus) {
        // The reader reports success even where the card answers with an error. A card's refusal
        // travels in the last two bytes of the reply, not in the status of the command.
        ASSERT_EQ(r.Run(0x43, a.command, &reply), 0);
        ASSERT_GE(reply.size(), 2u);
        EXPECT_EQ(Bytes(reply.end() - 2, reply.end()), a.tail);
        if (a.size) {
            EXPECT_EQ(reply.size(), a.size);
        }
    }

    ASSERT_EQ(r.Run(0x41, {0x0A}, &reply), 0) << "Type B";
    EXPECT_EQ(reply.size(), 12u);
    EXPECT_EQ(reply[0], 0x50);

    EXPECT_EQ(r.Run(0x47, {0x00, 0x84, 0x00, 0x00, 0x04}), st::kSamNotPowered);
    ASSERT_EQ(r.Run(0x46, {6, 2}, &reply), 0);
    EXPECT_EQ(reply[0], 0x3B);
    // The refused request leaves the SAM powered before it untouched: the next APDU to it is still
    // answered.
    EXPECT_EQ(r.Run(0x46, {7, 0}), st::kBadRequest);
    EXPECT_EQ(r.Run(0x47, {0x00, 0x84, 0x00, 0x00, 0x04}, &reply), 0);
    EXPECT_EQ(reply.size(), 6u);
    r.sim.SetSamPresent(2, false);
    EXPECT_EQ(r.Run(0x48, {0, 0}), st::kNoCard);
}

TEST(IdCard, FindSelectReadLayout) {
    Reader r{lumarcsim::DefaultScenario()};
    Bytes reply;
    // The three commands must run in the order 0x2001, 0x2002, 0x3001. The read alone is refused
    // as a wrong state, not as a missing card, although a card is in the field.
    EXPECT_EQ(r.Run(0x3001, {}), st::kWrongState) << "read before find and select";
    ASSERT_EQ(r.Run(0x2001, {}), 0);
    ASSERT_EQ(r.Run(0x2002, {}), 0);
    ASSERT_EQ(r.Run(0x3001, {}, &reply), 0);
    auto card = r.sim.Card("idcard")->spec;
    ASSERT_FALSE(card.photo.empty());
    ASSERT_EQ(reply.size(), 4u + 256u + card.photo.size());
    // The header is four bytes, with the photo length in bytes 2 and 3, high byte first. The 256
    // bytes of text follow, then the photo from byte 260.
    EXPECT_EQ(static_cast<std::size_t>(reply[2] << 8 | reply[3]), card.photo.size());
    auto text = lumarcsim::EncodeIdText(card.text, nullptr);
    ASSERT_TRUE(text);
    EXPECT_EQ(Bytes(reply.begin() + 4, reply.begin() + 260), *text);
    EXPECT_EQ(Bytes(reply.begin() + 260, reply.end()), card.photo);
    // Name "李明" = U+674E U+660E, then blanks; sex '1' at byte 30, birth at 36, validity at 188.
    EXPECT_EQ((*text)[0], 0x4E);
    // Characters are stored as UTF-16 with the low byte first, so U+674E is 4E 67 and a blank is
    // 20 00. The two characters of the name fill bytes 0 to 3, and the padding starts at 4.
    EXPECT_EQ((*text)[1], 0x67);
    EXPECT_EQ((*text)[4], 0x20);
    EXPECT_EQ((*text)[5], 0x00);
    EXPECT_EQ((*text)[30], '1');
    EXPECT_EQ((*text)[36], '1');
    EXPECT_EQ((*text)[188], '2');

    ASSERT_EQ(r.Run(0x3010, {}, &reply), 0);
    // This reply has a header of six bytes, since it carries a third part. The fingerprint starts
    // at 6 + 256 + 1024 = 1286.
    ASSERT_EQ(reply.size(), 6u + 256u + 1024u + card.fingerprint.size());
    EXPECT_EQ(Bytes(reply.begin() + 1286, reply.end()), card.fingerprint);
    ASSERT_EQ(r.Run(0x68, {0}, &reply), 0);
    EXPECT_EQ(reply, card.serial);

    r.sim.RemoveCard("idcard");
    EXPECT_EQ(r.Run(0x2001, {}), st::kNoCard);
    EXPECT_EQ(r.Run(0x68, {0}), st::kNoCard);

    lumarcsim::IdCardText tooLong;
    // The name field ends where the sex begins, at byte 30, which leaves room for 15 characters of
    // two bytes. Sixteen is the shortest name that has to be refused, and the message must say
    // which field was too long.
    tooLong.name = std::string(16, 'x');
    std::string error;
    EXPECT_FALSE(lumarcsim::EncodeIdText(tooLong, &error));
    EXPECT_NE(error.find("name"), std::string::npos);
}

TEST(ReaderControl, InformationParametersBeep) {
    Reader r{lumarcsim::DefaultScenario()};
    Bytes reply;
    ASSERT_EQ(r.Run(0xF1, {}, &reply), 0);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "Lumarc Simulated Reader V1.0");
    // The record is eight bytes long. Payload byte 0x01 stores it and 0x00 reads it back; both
    // answer with the record.
    const Bytes record{0x04, 0x01, 0x02, 0x0A, 0x14, 0x03, 0x12, 0x34};
    ASSERT_EQ(r.Run(0x05, Cat({0x01}, record), &reply), 0);
    EXPECT_EQ(reply, record);
    ASSERT_EQ(r.Run(0x05, {0x00}, &reply), 0);
    EXPECT_EQ(reply, record);
    // The three refusals each break one rule: the first record byte, the third record byte, and
    // the length. In the last one, the values that are present are acceptable by themselves.
    EXPECT_EQ(r.Run(0x05, {0x01, 0x09, 0, 0, 0, 0, 0, 0, 0}), st::kBadRequest) << "baud code 9";
    EXPECT_EQ(r.Run(0x05, {0x01, 0x02, 0, 3, 0, 0, 0, 0, 0}), st::kBadRequest) << "work mode 3";
    EXPECT_EQ(r.Run(0x05, {0x01, 0x02, 0, 0}), st::kBadRequest) << "short record";
    ASSERT_EQ(r.Run(0x04, {0x01, 0x49, 0x09}), 0);
    EXPECT_EQ(r.sim.Reader().beepControl, 0x49);
    EXPECT_EQ(r.sim.Reader().beepPattern, 0x09);
    EXPECT_EQ(r.Run(0x77, {}), st::kUnknownCommand);
}

// ---- The same rules through the reader link library, over the simulator's pty and socket ----

namespace {

// The library connected to a simulated reader holding `scenario`, over `transport`.
struct Linked {
    // A constructor cannot use ASSERT macros, since they return a value-less statement, so
    // failures are recorded with EXPECT and a test has to check `started` itself. That flag covers
    // only the start of the simulator; a failed connection shows up as a recorded failure.
    explicit Linked(Scenario scenario, lumarcsim::Transport transport = lumarcsim::Transport::Serial,
                    int protocol = 1)
        : sim(std::move(scenario)) {
        std::string error;
        started = sim.Start({}, &error);
        EXPECT_TRUE(started) << error;
        if (started) {
            EXPECT_TRUE(testsupport::ConnectToSimulator(sim, transport, protocol));
        }
    }
    // The destructor body runs before the members are destroyed, so the library disconnects while
    // the simulator still exists. The library calls take no handle and share one connection, so
    // two Linked objects must not live at the same time.
    ~Linked() { RF_DisconnectDev(); }
    Simulator sim;
    bool started = false;
};

// Callers interested in the status alone may leave out `info`; the card data then lands in a local
// that is thrown away.
std::uint32_t Find(std::uint32_t mode = 1, TypeACardInfo* info = nullptr) {
    TypeACardInfo local{};
    return RF_14443A_Find(mode, info != nullptr ? info : &local);
}

std::uint32_t Authenticate(int block, const Bytes& key, bool keyB = false) {
    return RF_M1_AuthSector(static_cast<std::uint32_t>(block), keyB ? 0x61 : 0x60, 0x80,
                            key.data());
}

// The data is dropped, because callers compare the status alone. The buffer has room for exactly
// one block.
std::uint32_t ReadBlock(int block) {
    std::uint8_t buffer[16];
    return RF_M1_ReadBlock(static_cast<std::uint32_t>(block), buffer, 1);
}

// The buffer holds 16 pages, so `count` must not exceed 16. The 0xEE filling makes bytes the
// library did not write stand out in a comparison. `out` is filled whatever the status, so it
// means something only after RF_OK.
std::uint32_t ReadPages(int first, int count, Bytes* out = nullptr) {
    Bytes buffer(64, 0xEE);
    std::uint32_t status = RF_UL_ReadPage(static_cast<std::uint32_t>(first),
                                          static_cast<std::uint32_t>(count), buffer.data());
    if (out)
        out->assign(buffer.begin(), buffer.begin() + 4 * count);
    return status;
}

// Sends the bytes as they are, command number included. That allows requests the typed library
// functions would not build, such as one that is too short.
std::uint32_t Raw(const Bytes& request) {
    Bytes reply(2560);
    std::int32_t length = 0;
    return RF_Data_Transcive(request.data(), static_cast<std::int32_t>(request.size()),
                             reply.data(), &length);
}

const Bytes kTransportKey(6, 0xFF);

}  // namespace

// Every NAK of a MIFARE or Ultralight card (a refused read, write or value operation, a failed
// authentication) sends it back to IDLE: the next command finds no card until a new search. A
// request the reader refuses itself never reaches the card and leaves it selected.
TEST(ThroughTheLibrary, EveryRefusalOfTheCardEndsTheSelection) {
    const int c[4] = {0b000, 0b111, 0b000, 0b001};  // block 5 is never readable
    auto m1 = M1WithSector1(c);
    auto ul = lumarcsim::MakeUltralight("ul", {4, 1, 2, 3, 4, 5, 6});
    std::int32_t value = 0;
    const Bytes zeros(16, 0);
    // The refused operation is stored as a function because it has to run after the link is up and
    // the card selected. Some of them first do a step that must succeed, such as opening sector 0
    // or storing INT32_MAX in block 6, and return just the status of the last call.
    struct Case {
        const char* name;
        bool ultralight;
        std::function<std::uint32_t()> refused;
        std::uint32_t status;
    };
    const Case cases[] = {
        {"read a block the access bits forbid", false, [] { return ReadBlock(5); },
         st::kAccessDenied},
        {"write the manufacturer block", false,
         [&] {
             EXPECT_EQ(Authenticate(0, kTransportKey), RF_OK);
             return RF_M1_WriteBlock(0, zeros.data(), 1);
         },
         st::kAccessDenied},
        {"value read of a block in no value format", false,
         [&] { return RF_M1_ValueRead(4, &value); }, st::kNotValueBlock},
        {"increment past the signed range", false,
         [] {
             EXPECT_EQ(RF_M1_ValueInit(6, INT32_MAX), RF_OK);
             return RF_M1_ValueIncrement(6, 1);
         },
         st::kValueOverflow},
        {"read outside the authenticated sector", false, [] { return ReadBlock(8); },
         st::kWrongState},
        {"authenticate with a wrong key", false, [] { return Authenticate(8, Bytes(6, 0x11)); },
         st::kAuthFailed},
        {"write an Ultralight UID page", true,
         [] {
             const std::uint8_t page[4] = {1, 2, 3, 4};
             return RF_UL_WritPage(0, 1, page);
         },
         st::kLocked},
        {"read an Ultralight page past the card", true, [] { return ReadPages(16, 1); },
         st::kOutOfRange},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Linked link(OneCard(k.ultralight ? ul : m1));
        ASSERT_TRUE(link.started);
        ASSERT_EQ(Find(), RF_OK);
        if (!k.ultralight) {
            ASSERT_EQ(Authenticate(4, kKeyA), RF_OK);
        }
        EXPECT_EQ(k.refused(), k.status);
        // The end of the selection is checked from two sides: in the simulator's own state here,
        // and by a read through the library next. That read is the one that succeeds at the end of
        // the round, so the missing selection is the sole reason for its failure.
        EXPECT_TRUE(link.sim.Reader().selectedCard.empty());
        EXPECT_EQ(k.ultralight ? ReadPages(4, 1) : ReadBlock(4), RF_NO_CARD)
            << "the card ignores everything until it is searched again";
        ASSERT_EQ(Find(0), RF_OK) << "back in IDLE, so a plain request finds it";
        if (!k.ultralight) {
            ASSERT_EQ(Authenticate(4, kKeyA), RF_OK);
        }
        EXPECT_EQ(k.ultralight ? ReadPages(4, 1) : ReadBlock(4), RF_OK);
    }

    // A card woken from HALT falls back to HALT: only a wake-up finds it again.
    Linked link(OneCard(m1));
    ASSERT_TRUE(link.started);
    ASSERT_EQ(Find(), RF_OK);
    // Halting and waking the card changes where it falls after a refusal. In the loop above, the
    // cards had not been halted, and a plain request found them again.
    ASSERT_EQ(RF_14443A_Halt(), RF_OK);
    ASSERT_EQ(Find(1), RF_OK);
    ASSERT_EQ(Authenticate(4, kKeyA), RF_OK);
    EXPECT_EQ(ReadBlock(5), st::kAccessDenied);
    EXPECT_EQ(Find(0), RF_NO_CARD);
    EXPECT_EQ(Find(1), RF_OK);

    // A malformed request is the reader's own refusal: the card stays selected.
    ASSERT_EQ(Authenticate(4, kKeyA), RF_OK);
    // The read request lacks its count byte. The successful read after it needs no new
    // authentication either, so the open sector survives along with the selection.
    EXPECT_EQ(Raw({0x12, 0x04}), st::kBadRequest);
    EXPECT_EQ(ReadBlock(4), RF_OK);
}

// Access bits whose inverted copy disagrees, in any of the four groups, block every block of the
// sector, and nothing undoes it.
TEST(ThroughTheLibrary, InconsistentAccessBitsBlockTheWholeSectorForGood) {
    const int transport[4] = {0, 0, 0, 0b001};
    for (int group = 0; group < 4; ++group) {
        SCOPED_TRACE("group " + std::to_string(group));
        auto card = M1WithSector1(transport);
        // The low nibble of byte 6 holds the inverted C1 bits, one per group. The transport value
        // FF becomes FE, FD, FB or F7, and each of these closes the sector for both keys.
        card.memory[7 * 16 + 6] ^= static_cast<std::uint8_t>(1 << group);  // inverted C1
        Linked link(OneCard(card));
        ASSERT_TRUE(link.started);
        ASSERT_EQ(Find(), RF_OK);
        EXPECT_EQ(Authenticate(4, kKeyA), st::kSectorBlocked);
        ASSERT_EQ(Find(), RF_OK);
        EXPECT_EQ(Authenticate(4, kKeyB, true), st::kSectorBlocked);
        ASSERT_EQ(Find(), RF_OK);
        ASSERT_EQ(Authenticate(8, kTransportKey), RF_OK) << "other sectors are untouched";
        EXPECT_EQ(ReadBlock(8), RF_OK);
    }

    // Writing such a trailer through the library: the write itself is allowed, then the sector is
    // gone, also after a new search.
    Linked link(OneCard(lumarcsim::MakeMifare("m1", CardFamily::Mifare1K, {1, 2, 3, 4})));
    ASSERT_TRUE(link.started);
    ASSERT_EQ(Find(), RF_OK);
    ASSERT_EQ(Authenticate(4, kTransportKey), RF_OK);
    Bytes trailer = Cat(Cat(kTransportKey, {0xFF, 0x07, 0x80, 0x69}), kTransportKey);
    // Byte 8 changes from 80 to 81, so C2 of group 0 reads as 1, while its inverted copy in byte 6
    // (FF) still says 0.
    trailer[8] ^= 0x01;  // C2 of group 0 now equals its inverted copy's complement no more
    ASSERT_EQ(RF_M1_WriteBlock(7, trailer.data(), 1), RF_OK);
    // The sector was open when the trailer was written, yet the very next read is refused: the new
    // access bytes count at once, not from the next authentication on.
    EXPECT_EQ(ReadBlock(4), st::kSectorBlocked);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_EQ(Find(), RF_OK);
        EXPECT_EQ(Authenticate(4, kTransportKey), st::kSectorBlocked);
    }
}

// Single, double and triple size UIDs with their ATQA size bits; the cascade tag where the
// standard forbids it is refused naming the card.
TEST(ThroughTheLibrary, UidSizesAndForbiddenCascadeTags) {
    struct Case {
        const char* type;
        const char* uid;
        std::uint8_t atqa0;  // 0: refused
    };
    // The two top bits of the first ATQA byte give the UID size: 0x04 for four bytes, 0x44 for
    // seven, 0x84 for ten. 0x88 is forbidden as the first byte of a four-byte UID and as the
    // fourth byte of a seven-byte one, where it would look like a cascade tag. At the ninth place
    // of the ten-byte UIDs it is accepted. Five bytes is no valid size.
    const Case cases[] = {
        {"mifare1k", "01020304", 0x04},
        {"mifare1k", "04112233445566", 0x44},
        {"mifare4k", "04112233445566", 0x42},
        {"mifare1k", "04112233445566778899", 0x84},
        {"typeA4", "0411223344556677889A", 0x84},
        {"mifare1k", "88020304", 0},
        {"typeA4", "04112288445566", 0},
        {"mifare1k", "0102030405", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.type) + " " + k.uid);
        const std::string json = std::string(R"({"cards": [{"id": "gate", "type": ")") + k.type +
                                 R"(", "uid": ")" + k.uid + R"("}]})";
        std::string error;
        auto scenario = lumarcsim::ParseScenario(json, "", &error);
        if (k.atqa0 == 0) {
            // The refusal happens while the scenario is parsed, before a simulator exists. The
            // message must name both the card and the field.
            ASSERT_FALSE(scenario);
            EXPECT_NE(error.find("\"gate\""), std::string::npos) << error;
            EXPECT_NE(error.find("uid"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(scenario) << error;
        Linked link(*scenario);
        ASSERT_TRUE(link.started);
        TypeACardInfo info{};
        ASSERT_EQ(Find(1, &info), RF_OK);
        const Bytes uid = scenario->cards[0].uid;
        ASSERT_EQ(info.uidLength, uid.size());
        EXPECT_EQ(Bytes(info.uid, info.uid + info.uidLength), uid);
        EXPECT_EQ(info.atqa[0], k.atqa0);
    }
}

// Ultralight READ answers from the addressed page on and rolls over from page 15 to page 0.
TEST(ThroughTheLibrary, UltralightReadRollsOverAtTheEnd) {
    auto ul = lumarcsim::MakeUltralight("ul", {4, 1, 2, 3, 4, 5, 6});
    // Pages 4 to 15 get their own byte index as content. The pages then all differ, and a wrong
    // starting page or a wrong roll-over shows in the comparison.
    for (int i = 16; i < 64; ++i)
        ul.memory[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    Linked link(OneCard(ul));
    ASSERT_TRUE(link.started);
    // Builds the expected bytes from the test's own copy of the card. It matches the simulated
    // card because nothing is written during this test.
    auto pages = [&](std::initializer_list<int> list) {
        Bytes out;
        for (int p : list)
            out.insert(out.end(), ul.memory.begin() + p * 4, ul.memory.begin() + p * 4 + 4);
        return out;
    };
    struct Case {
        int first, count;
        Bytes expected;
    };
    // The roll-over applies to the pages after the first one. The first page itself must exist: a
    // read that starts at 16 is refused as out of range. The last case goes once round the whole
    // card from page 15.
    const Case cases[] = {
        {14, 4, pages({14, 15, 0, 1})},
        {15, 2, pages({15, 0})},
        {12, 4, pages({12, 13, 14, 15})},
        {15, 16, pages({15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})},
    };
    ASSERT_EQ(Find(), RF_OK);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.first) + "+" + std::to_string(k.count));
        Bytes got;
        ASSERT_EQ(ReadPages(k.first, k.count, &got), RF_OK);
        EXPECT_EQ(got, k.expected);
    }
}

// An ISO15693 tag's refusals carry the error codes of ISO/IEC 15693-3, passed on by the reader in
// its usual refusal (protocol 1) or as SW3 (protocol 2).
TEST(ThroughTheLibrary, Iso15693RefusalsCarryTheTagsErrorCodes) {
    auto tagSpec = lumarcsim::MakeIso15693("t", {1, 2, 3, 4, 5, 6, 4, 0xE0}, 8);
    tagSpec.lockedBlocks = {2};
    // Block 6 is not locked but fails when programmed. This separates a failed write or lock from
    // one refused because of an existing lock.
    tagSpec.failingBlocks = {6};
    tagSpec.afiLocked = true;
    const Bytes uid = tagSpec.uid;
    const Bytes data{1, 2, 3, 4};
    // Declared before the cases because one of them captures it by reference. The loop below
    // counts with this same variable, so the raw request takes the form of the protocol in use
    // when it is called.
    int protocol = 1;
    struct Case {
        const char* name;
        std::function<std::uint32_t()> call;
        std::uint32_t status;
    };
    // Every case is refused, so none alters the tag for those after it, and they can share one
    // connection. The number after the block is the count minus one: 7 with 1 asks for blocks 7
    // and 8, and the second is missing.
    const Case cases[] = {
        {"read past the last block",
         [&] {
             Bytes b(64);
             std::int32_t n = 0;
             return RF_15693_ReadBlock(8, 0, uid.data(), b.data(), &n);
         },
         tag::kBlockNotAvailable},
        {"security status past the last block",
         [&] {
             Bytes b(64);
             return RF_15693_GetBlockStatus(7, 1, uid.data(), b.data());
         },
         tag::kBlockNotAvailable},
        {"lock a block that is not there", [&] { return RF_15693_LockBlock(9, uid.data()); },
         tag::kBlockNotAvailable},
        {"write a locked block", [&] { return RF_15693_WriteBlock(2, 0, uid.data(), data.data()); },
         tag::kBlockLocked},
        {"lock it again", [&] { return RF_15693_LockBlock(2, uid.data()); }, tag::kAlreadyLocked},
        {"write a worn block", [&] { return RF_15693_WriteBlock(6, 0, uid.data(), data.data()); },
         tag::kProgramFailed},
        {"lock a worn block", [&] { return RF_15693_LockBlock(6, uid.data()); },
         tag::kLockFailed},
        {"write a locked AFI", [&] { return RF_15693_WriteAFI(uid.data(), 7); },
         tag::kBlockLocked},
        {"lock the AFI again",  // the raw request names CMD and PARA under protocol 2
         [&] { return Raw(Cat(protocol == 1 ? Bytes{0x39} : Bytes{0xF0, 0x39}, uid)); },
         tag::kAlreadyLocked},
        {"a tag not in the field", [] { return RF_15693_Select(Bytes(8, 0x42).data()); },
         RF_NO_CARD},
    };
    for (protocol = 1; protocol <= 2; ++protocol) {
        Linked link(OneCard(tagSpec),
                    protocol == 1 ? lumarcsim::Transport::Serial : lumarcsim::Transport::Hid,
                    protocol);
        ASSERT_TRUE(link.started);
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + " protocol " + std::to_string(protocol));
            EXPECT_EQ(k.call(), k.status);
        }
        // The refused write carried 1 as its first byte, so a block changed in spite of the error
        // would show here.
        EXPECT_EQ(link.sim.Card("t")->spec.memory[6 * 4], tagSpec.memory[6 * 4])
            << "a failed programming leaves the old data";
    }
}

// The reader switches to a higher bit rate only when the card announces it in both directions
// (TA(1) of the ATS, the ATQB's bit rate byte); otherwise the card is activated at 106 kbit/s.
TEST(ThroughTheLibrary, ActivationRunsOnlyAtRatesTheCardAnnounces) {
    // `answer` is what the card sends on activation, `parameter` what the caller asks for, and
    // `kbps` the rate expected afterwards in both directions.
    struct Case {
        const char* name;
        bool typeB;
        Bytes answer;  // ATS, or ATQB
        std::uint8_t parameter;
        int kbps;
    };
    const Bytes atqb = lumarcsim::MakeTypeB4("b", {1, 2, 3, 4}).atqb;  // bit rate byte 00
    Bytes atqb424 = atqb;
    // Byte 9 of the ATQB is the bit rate byte. 0x22 sets the 424 kbit/s bit in both nibbles, one
    // nibble for each direction.
    atqb424[9] = 0x22;
    // Each nibble of TA(1) lists the higher rates of one direction: 0x77 has all three, 0x11 has
    // 212 in both, 0x10 has 212 in one only. Asking for 424 from a card that announces 212 ends at
    // 106: the reader does not settle for the next lower rate. In the ATS without TA(1), the
    // second byte is 68 instead of 78.
    const Case cases[] = {
        {"TA(1) 80: 106 only", false, {0x05, 0x78, 0x80, 0x70, 0x02}, 0xF9, 106},
        {"TA(1) 77: every rate", false, {0x05, 0x78, 0x77, 0x70, 0x02}, 0xF9, 848},
        {"TA(1) 77 at 424", false, {0x05, 0x78, 0x77, 0x70, 0x02}, 0xA9, 424},
        {"TA(1) 11: 212 only, 424 asked", false, {0x05, 0x78, 0x11, 0x70, 0x02}, 0xA9, 106},
        {"TA(1) 11 at 212", false, {0x05, 0x78, 0x11, 0x70, 0x02}, 0x59, 212},
        {"TA(1) 10: one direction only", false, {0x05, 0x78, 0x10, 0x70, 0x02}, 0x59, 106},
        {"no TA(1)", false, {0x04, 0x68, 0x70, 0x02}, 0x59, 106},
        {"Type B, 106 only", true, atqb, 0x5A, 106},
        {"Type B, 424 announced", true, atqb424, 0xAA, 424},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        lumarcsim::CardSpec card = k.typeB ? lumarcsim::MakeTypeB4("c", {1, 2, 3, 4})
                                           : lumarcsim::MakeTypeA4("c", {4, 1, 2, 3, 4, 5, 6});
        (k.typeB ? card.atqb : card.ats) = k.answer;
        Linked link(OneCard(card));
        ASSERT_TRUE(link.started);
        // Type A must be searched before it can be activated; for Type B the activation call does
        // the search as well.
        if (!k.typeB) {
            ASSERT_EQ(Find(0x80), RF_OK);
        }
        std::uint8_t response[RF_RESET_RESPONSE_SIZE];
        std::uint8_t length = 0;
        // Falling back to 106 kbit/s is no error. The call returns RF_OK and the card's answer
        // unchanged, so the rate in use can be checked just in the simulated reader's state.
        ASSERT_EQ(RF_14443_RST(k.parameter, response, &length), RF_OK);
        EXPECT_EQ(Bytes(response, response + length), k.answer);
        EXPECT_EQ(link.sim.Reader().bitRateToCard, k.kbps);
        EXPECT_EQ(link.sim.Reader().bitRateFromCard, k.kbps);
    }
}
