// The library's own bounds: requests it refuses without sending, replies that do not fit the
// caller's buffer, and every command without a connection.
#include <cstring>

#include "sim_link.h"

namespace commands_test {
namespace {

using lumarcsim::CardFamily;

// Drives the library against a simulated reader and checks how it treats sizes at and just past
// each limit. BoundsTest does this with two tables, one of calls that must be refused before
// sending and one of calls whose replies are stretched by an injected fault to fill the buffer or
// overrun it by one byte. GuardedBuffer shows whether a call wrote inside or beyond the area it
// was given. Recorded requests and injected faults live in the simulator, so the loops clear them
// between cases. The remaining tests cover replies that stall and calls made without a connection.
const Bytes kUid15693{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x07, 0xE0};
// The key the MIFARE setup uses to authenticate block 4.
const Bytes kKey(6, 0xFF);
// Eight bytes, sent as a whole by the parameter write that must succeed. The refused writes start
// from the same record, so their length is the only thing wrong with them.
const Bytes kRecord{0x04, 0x01, 0x02, 0x0A, 0x14, 0x03, 0x12, 0x34};
// An ISO 7816 SELECT of the master file: header 00 A4 00 00, data length 02, file identifier 3F
// 00. The two reply bytes expected for it further down are the size of a bare status word.
const Bytes kSelectMf{0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00};

// Holds a field whose Type A cards can be swapped during a test, while the ISO15693 tag and the
// identity card stay as the scenario set them.
class BoundsTest : public CommandTest {
  public:
    // Only `id` of the Type A cards in the field, found and selected.
    void SelectTypeA(const std::string& id) {
        // Clears all three first, so that just one Type A card can answer the search below. Two of
        // them may already be out of the field, so RemoveCard has to succeed for an absent card as
        // well.
        for (const char* card : {"m1", "ul", "a4"}) {
            ASSERT_TRUE(Sim().RemoveCard(card));
        }
        ASSERT_TRUE(Sim().InsertCard(id));
        // The search is part of the setup: authentication, page reads and the card reset act on
        // the card it selected.
        TypeACardInfo info;
        ASSERT_EQ(RF_14443A_Find(1, &info), RF_OK);
    }

  protected:
    // Supplies the cards for each test. Of the Type A cards, m1 alone starts in the field;
    // SelectTypeA brings in the others when a case needs them.
    lumarcsim::Scenario MakeScenario() override {
        lumarcsim::Scenario scenario;
        auto m1 = lumarcsim::MakeMifare("m1", CardFamily::Mifare1K, {0xA1, 0xB2, 0xC3, 0xD4});
        auto ul = lumarcsim::MakeUltralight("ul", {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
        // Kept out at the start so that it does not compete with m1 in a search.
        ul.inField = false;
        auto a4 = lumarcsim::MakeTypeA4("a4", {0x08, 0x12, 0x34, 0x56});
        a4.inField = false;
        // 256 blocks: one read of all of them fills the 1024-byte buffer exactly.
        auto tag = lumarcsim::MakeIso15693("tag", kUid15693, 256);
        auto id = lumarcsim::MakeIdCard("id");
        // Eight bytes, matching the reply size that the serial number row of the Fit table counts
        // on.
        id.serial = {1, 2, 3, 4, 5, 6, 7, 8};
        scenario.cards = {m1, ul, a4, tag, id};
        return scenario;
    }
};

// One request the library must turn down by itself, with the status it should give.
struct Refusal {
    const char* name;
    std::function<uint32_t(GuardedBuffer&)> call;
    // Most rows rely on this default; the AFI and DSFID lock rows replace it with RF_FAIL.
    uint32_t status = RF_ERR_LENGTH;
    Bytes initial = {};  // what the caller's buffer holds before the call
};

TEST_P(BoundsTest, RefusedRequestsSendNothing) {
    // Builds a row's call from any of the APDU exports and a length. The length is passed by
    // pointer and is both input and output, so a refusal must leave it alone. A changed length is
    // turned into 0xDEAD, which matches no expected status and so fails the row's single
    // comparison.
    auto apdu = [](auto cos, int32_t length) {
        return [cos, length](GuardedBuffer& buffer) {
            int32_t inOut = length;
            const uint32_t status = cos(buffer.data(), &inOut);
            return inOut == length ? status : 0xDEADu;
        };
    };
    // Several rows sit one step past a limit. Block 5 with count 4 covers 5 to 8 and block 6 with
    // count 3 covers 6 to 8, both leaving the group 4 to 7. ISO15693 counts give the blocks after
    // the first, so 125 means 126 blocks and -1 would mean none. Other rows use values whose low
    // byte alone would pass: 0x101 would shrink to 1 page and 0x104 to block or page 4.
    const std::vector<Refusal> refusals = {
        {"parameter record of 32 bytes",
         [](GuardedBuffer& b) {
             // One more than the 31 bytes that the next test shows to be accepted. As in the APDU
             // helper, a changed length spoils the status.
             int32_t length = 32;
             const uint32_t status = RF_DevSetPara(b.data(), &length);
             return length == 32 ? status : 0xDEADu;
         },
         RF_ERR_LENGTH, kRecord},
        {"parameter record of negative length",
         [](GuardedBuffer& b) {
             // Read as unsigned this would be 4294967295, so it has to be refused before it can
             // serve as a copy size.
             int32_t length = -1;
             return RF_DevSetPara(b.data(), &length);
         },
         RF_ERR_LENGTH, kRecord},
        {"17 Ultralight pages", [](GuardedBuffer& b) { return RF_UL_WritPage(4, 17, b.data()); }},
        {"Ultralight page count counts all 32 bits",
         [](GuardedBuffer& b) { return RF_UL_WritPage(4, 0x101, b.data()); }},
        {"reading block 5 with count 4 crosses the group",
         [](GuardedBuffer& b) { return RF_M1_ReadBlock(5, b.data(), 4); }},
        {"writing block 6 with count 3 crosses the group",
         [](GuardedBuffer& b) { return RF_M1_WriteBlock(6, b.data(), 3); }},
        {"ISO15693 write of 126 blocks",
         [](GuardedBuffer& b) { return RF_15693_WriteBlock(0, 125, kUid15693.data(), b.data()); }},
        {"ISO15693 write of n = -1",
         [](GuardedBuffer& b) { return RF_15693_WriteBlock(0, -1, kUid15693.data(), b.data()); }},
        {"card APDU longer than the buffer", apdu(RF_14443_COS, 513), RF_ERR_LENGTH, kSelectMf},
        {"SAM 1 APDU of negative length", apdu(RF_SAM1_COS, -1), RF_ERR_LENGTH, kSelectMf},
        {"SAM 2 APDU longer than the buffer", apdu(RF_SAM2_COS, 513), RF_ERR_LENGTH, kSelectMf},
        // Counts and numbers are checked in all 32 bits: 260 must never travel as 4.
        {"260 Ultralight pages read",
         [](GuardedBuffer& b) { return RF_UL_ReadPage(0, 260, b.data()); }},
        {"17 Ultralight pages read",
         [](GuardedBuffer& b) { return RF_UL_ReadPage(0, 17, b.data()); }},
        {"Ultralight read from page 0x104",
         [](GuardedBuffer& b) { return RF_UL_ReadPage(0x104, 1, b.data()); }},
        {"Ultralight write to page 0x104",
         [](GuardedBuffer& b) { return RF_UL_WritPage(0x104, 1, b.data()); }},
        {"authenticating block 0x104",
         [](GuardedBuffer& b) { return RF_M1_AuthSector(0x104, 0x60, 0x80, b.data()); }},
        {"257 MIFARE blocks read",
         [](GuardedBuffer& b) { return RF_M1_ReadBlock(4, b.data(), 257); }},
        {"MIFARE read of block 0x104",
         [](GuardedBuffer& b) { return RF_M1_ReadBlock(0x104, b.data(), 1); }},
        {"260 MIFARE blocks written",
         [](GuardedBuffer& b) { return RF_M1_WriteBlock(4, b.data(), 260); }},
        {"MIFARE write of 2^32 - 1 blocks",
         [](GuardedBuffer& b) { return RF_M1_WriteBlock(4, b.data(), 0xFFFFFFFFu); }},
        {"MIFARE write to block 0x107",
         [](GuardedBuffer& b) { return RF_M1_WriteBlock(0x107, b.data(), 1); }},
        {"value init of block 0x105", [](GuardedBuffer&) { return RF_M1_ValueInit(0x105, 1); }},
        {"value read of block 0x105",
         [](GuardedBuffer& b) {
             // The result pointer is laid over the guarded buffer, so the check for an untouched
             // buffer also covers the value output.
             return RF_M1_ValueRead(0x105, reinterpret_cast<int32_t*>(b.data()));
         }},
        {"increment of block 0x105", [](GuardedBuffer&) { return RF_M1_ValueIncrement(0x105, 1); }},
        {"decrement of block 0x105", [](GuardedBuffer&) { return RF_M1_ValueDecrement(0x105, 1); }},
        {"backup from block 0x105", [](GuardedBuffer&) { return RF_M1_ValueBackup(0x105, 6); }},
        {"backup into block 0x106", [](GuardedBuffer&) { return RF_M1_ValueBackup(5, 0x106); }},
        {"ISO15693 read from block 0x100",
         [](GuardedBuffer& b) {
             // Cut to one byte, 0x100 would become block 0, and the read would succeed with the
             // wrong data.
             return RF_15693_ReadBlock(0x100, 0, kUid15693.data(), b.data(), nullptr);
         }},
        {"ISO15693 read of count 0x100",
         [](GuardedBuffer& b) {
             // 0xFF is the highest count, standing for 256 blocks. 0x100 would shrink to 0 and
             // quietly read a single block.
             return RF_15693_ReadBlock(0, 0x100, kUid15693.data(), b.data(), nullptr);
         }},
        {"ISO15693 write to block 0x105",
         [](GuardedBuffer& b) {
             // Cut to one byte this would overwrite block 5, a real block of the tag.
             return RF_15693_WriteBlock(0x105, 0, kUid15693.data(), b.data());
         }},
        {"ISO15693 states from block 0x100",
         [](GuardedBuffer& b) {
             return RF_15693_GetBlockStatus(0x100, 0, kUid15693.data(), b.data());
         }},
        {"ISO15693 states of count 0x100",
         [](GuardedBuffer& b) {
             // The limit is the same as for reading: 0xFF asks for 256 states, and one more would
             // wrap to a single state.
             return RF_15693_GetBlockStatus(0, 0x100, kUid15693.data(), b.data());
         }},
        {"ISO15693 lock of block 0x105",
         [](GuardedBuffer&) { return RF_15693_LockBlock(0x105, kUid15693.data()); }},
        {"AFI 0x107", [](GuardedBuffer&) { return RF_15693_WriteAFI(kUid15693.data(), 0x107); }},
        {"DSFID 0x122",
         [](GuardedBuffer&) { return RF_15693_WriteDSFID(kUid15693.data(), 0x122); }},
        {"AFI lock", [](GuardedBuffer&) { return RF_15693_LockAFI(kUid15693.data()); }, RF_FAIL},
        {"DSFID lock", [](GuardedBuffer&) { return RF_15693_LockDSFID(kUid15693.data()); },
         RF_FAIL},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Forgets the requests of earlier rows, so that anything recorded afterwards belongs to
        // this one.
        Reader().Clear();
        // A new buffer for each row, filled with what the call would send where that matters. It
        // has the APDU size for all rows, since a refused call must not write any of it.
        GuardedBuffer buffer(RF_APDU_BUFFER_SIZE, refusal.initial);
        EXPECT_EQ(refusal.call(buffer), refusal.status);
        EXPECT_TRUE(buffer.Untouched());
        ExpectNothingSentBefore(refusal.name);
    }
}

// The largest requests the bounds let through do reach the reader.
TEST_P(BoundsTest, LargestAcceptedRequestsAreSent) {
    // Every byte is 01, the same as the sub-command put in front, so the expected request is
    // simply 32 equal bytes.
    Bytes record(31, 0x01);
    int32_t length = 31;
    // The simulator rejects this record, and its status comes back to the caller unchanged. The
    // error is welcome here, as it proves that the library let the record through.
    EXPECT_EQ(RF_DevSetPara(record.data(), &length), lumarcsim::status::kBadRequest);
    const Bytes expected(32, 0x01);  // the write sub-command 01, then the record
    EXPECT_EQ(Requests(), (std::vector<Request>{{0x05, expected}}));

    // Without this the second comparison would also find the parameter write from above.
    Reader().Clear();
    uint8_t buffer[64];
    // Block 7 is the last of the group 4 to 7, so a count of 1 just stays inside it. The status is
    // the reader's own answer, not a refusal by the library.
    EXPECT_EQ(RF_M1_ReadBlock(7, buffer, 1), RF_NO_CARD);  // none selected
    EXPECT_EQ(Requests(), (std::vector<Request>{{0x12, {0x07, 0x01}}}));
}

// One export writing a caller buffer, with the size of the reply the simulator gives it.
struct Fit {
    // The row's label; the loop adds which of the two reply lengths is being tried.
    const char* name;
    // The room the caller has to provide for this particular request. For one Ultralight page that
    // is 4 bytes, not the 64 of the largest read.
    size_t capacity;
    size_t reply;  // data bytes the simulator answers without a fault
    // Brings card and reader into the state the call needs. It runs before each of the two passes,
    // so it has to work when repeated.
    std::function<void(BoundsTest&)> prepare;
    std::function<uint32_t(GuardedBuffer&)> call;
    // Calls that send from the buffer they are answered in need their request placed here.
    Bytes initial = {};
};

// Each export runs twice, with a reply that fills the buffer exactly and with one that is a byte
// longer. The first must succeed, which rules out a limit set too low; the second must be refused
// without a partial copy.
TEST_P(BoundsTest, RepliesNeverRunPastTheCallersBuffer) {
    // The fixture's scenario leaves the reader information at its default, so a fresh Scenario
    // gives the right size.
    const size_t infoSize = lumarcsim::Scenario{}.readerInfo.size();
    auto none = [](BoundsTest&) {};
    // The order matters: the card is selected, then its sector authenticated, then block 5 written
    // as a value. Without the last step the value row would have no valid value to read.
    auto mifare = [](BoundsTest& t) {
        t.SelectTypeA("m1");
        ASSERT_EQ(RF_M1_AuthSector(4, 0x60, 0x80, kKey.data()), RF_OK);
        ASSERT_EQ(RF_M1_ValueInit(5, 0x11223344), RF_OK);
    };
    auto ultralight = [](BoundsTest& t) { t.SelectTypeA("ul"); };
    // The card must have been reset before it takes an APDU, so the reset happens here and its ATS
    // is thrown away.
    auto typeA4 = [](BoundsTest& t) {
        t.SelectTypeA("a4");
        uint8_t ats[64];
        uint8_t length = 0;
        ASSERT_EQ(RF_14443_RST(0x09, ats, &length), RF_OK);
    };
    // A SAM also needs its reset before the first APDU. The rows that test the ATR itself do
    // without this step, as their own call is the reset.
    auto sam1 = [](BoundsTest&) {
        uint8_t atr[64];
        uint8_t length = 0;
        ASSERT_EQ(RF_SAM1_RST(0, 0, atr, &length), RF_OK);
    };
    // Unlike the helper of the same name in the refusal test, this one sends a valid length, the 7
    // bytes of the SELECT command, and returns the status as it is.
    auto apdu = [](auto cos) {
        return [cos](GuardedBuffer& b) {
            int32_t length = static_cast<int32_t>(kSelectMf.size());
            return cos(b.data(), &length);
        };
    };
    // Both SAM resets have the same signature, so one wrapper serves them. The length they report
    // is not looked at; the guarded buffer is what counts here.
    auto reset = [](auto rst, uint32_t first, uint32_t second) {
        return [=](GuardedBuffer& b) {
            uint8_t length = 0;
            return rst(first, second, b.data(), &length);
        };
    };
    // A copy of the card's description, taken while the card is still outside the field, so that
    // the ATS row can state its natural reply size.
    const auto a4 = Sim().Card("a4")->spec;
    // Where the natural reply is shorter than the capacity, the loop below pads it up to the
    // limit. Rows with equal numbers, such as 64 and 64 for sixteen pages of 4 bytes, need no
    // padding for the exact pass.
    const std::vector<Fit> fits = {
        {"reader information", RF_DEV_INFO_SIZE, infoSize, none,
         [](GuardedBuffer& b) { return RF_DevInfo(b.data(), nullptr); }},
        {"parameters", RF_DEV_PARA_SIZE, 8, none,
         [](GuardedBuffer& b) { return RF_DevGetPara(b.data(), nullptr); }},
        {"parameter write answers into the record sent", 8, 8, none,
         [](GuardedBuffer& b) {
             // The reply lands in the buffer that held the record, so the capacity equals the 8
             // bytes sent.
             int32_t length = 8;
             return RF_DevSetPara(b.data(), &length);
         },
         kRecord},
        {"16 Ultralight pages", 64, 64, ultralight,
         [](GuardedBuffer& b) { return RF_UL_ReadPage(0, 16, b.data()); }},
        {"one Ultralight page", 4, 4, ultralight,
         [](GuardedBuffer& b) { return RF_UL_ReadPage(4, 1, b.data()); }},
        {"four MIFARE blocks", 64, 64, mifare,
         [](GuardedBuffer& b) { return RF_M1_ReadBlock(4, b.data(), 4); }},
        {"one MIFARE block", 16, 16, mifare,
         [](GuardedBuffer& b) { return RF_M1_ReadBlock(4, b.data(), 1); }},
        {"value", 4, 4, mifare,
         [](GuardedBuffer& b) {
             // The number is copied into the guarded buffer only on RF_OK. A refused reply
             // therefore leaves the buffer as it was, which the loop checks.
             int32_t value = 0;
             const uint32_t status = RF_M1_ValueRead(5, &value);
             if (status == RF_OK) {
                 std::memcpy(b.data(), &value, sizeof value);
             }
             return status;
         }},
        {"ATS", RF_RESET_RESPONSE_SIZE, a4.ats.size(), [](BoundsTest& t) { t.SelectTypeA("a4"); },
         [](GuardedBuffer& b) {
             uint8_t length = 0;
             return RF_14443_RST(0x09, b.data(), &length);
         }},
        {"card APDU", RF_APDU_BUFFER_SIZE, 2, typeA4, apdu(RF_14443_COS), kSelectMf},
        {"SAM 1 ATR", RF_RESET_RESPONSE_SIZE, lumarcsim::Scenario{}.sams[0].atr.size(), none,
         reset(RF_SAM1_RST, 0, 0)},
        {"SAM 2 ATR", RF_RESET_RESPONSE_SIZE, lumarcsim::Scenario{}.sams[1].atr.size(), none,
         reset(RF_SAM2_RST, 0, 0)},
        {"SAM APDU", RF_APDU_BUFFER_SIZE, 2, sam1, apdu(RF_SAM1_COS), kSelectMf},
        {"identity-card serial number", RF_IDCARD_SN_SIZE, 8, none,
         [](GuardedBuffer& b) { return RF_IDCard_ReadSN(b.data()); }},
        {"256 ISO15693 blocks", RF_15693_READ_BUFFER_SIZE, 1024, none,
         [](GuardedBuffer& b) {
             // Count 0xFF stands for 256 blocks, and 256 times 4 bytes is 1024.
             return RF_15693_ReadBlock(0, 0xFF, kUid15693.data(), b.data(), nullptr);
         }},
        {"256 block states", RF_15693_STATUS_BUFFER_SIZE, 256, none,
         [](GuardedBuffer& b) {
             // The same count gives 256 states of one byte each.
             return RF_15693_GetBlockStatus(0, 0xFF, kUid15693.data(), b.data());
         }},
    };
    for (const Fit& fit : fits) {
        for (const bool tooLong : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << fit.name << (tooLong ? ", one byte too many" : ", exactly the buffer"));
            // Comes before the fault is injected, because the setup calls would otherwise receive
            // the stretched reply themselves.
            fit.prepare(*this);
            // Protects the subtraction below: both sizes are unsigned, and a reply larger than the
            // capacity would wrap around.
            ASSERT_LE(fit.reply, fit.capacity);
            lumarcsim::Fault fault;
            fault.kind = lumarcsim::FaultKind::OverLong;
            // The extra bytes bring the reply to the capacity, plus one for the failing pass. With
            // capacity 1024 and reply 1024 that gives 0 and then 1.
            fault.extra = static_cast<int>(fit.capacity - fit.reply) + (tooLong ? 1 : 0);
            // With 0 extra bytes the plain reply already fills the buffer, so no fault is needed.
            if (fault.extra > 0) {
                Sim().InjectFault(fault);
            }
            GuardedBuffer buffer(fit.capacity, fit.initial);
            EXPECT_EQ(fit.call(buffer), tooLong ? RF_ERR_LENGTH : RF_OK);
            EXPECT_TRUE(buffer.GuardIntact());
            if (tooLong) {
                // Stricter than the guard check: a refused reply must not even have filled the
                // part that would fit.
                EXPECT_TRUE(buffer.Untouched());
            }
            // Leaves nothing behind that could disturb the setup of the next pass.
            Sim().ClearFaults();
        }
    }
}

// Decoders with a fixed reply area: what does not fit the area or the result is refused.
TEST_P(BoundsTest, DecodedRepliesOutsideTheirLayoutAreRefused) {
    // One fault object serves all three decoders, with a different number of extra bytes each
    // time. ClearFaults is not called in between, so the test relies on each fault being used up
    // by the call that follows it.
    lumarcsim::Fault fault;
    fault.kind = lumarcsim::FaultKind::OverLong;

    // Inventory: DSFID and UID, in a 32-byte area.
    for (const auto& [extra, status] : {std::pair{23, RF_OK}, std::pair{24, RF_ERR_LENGTH}}) {
        // The reply is 1 DSFID byte and 8 UID bytes, so 23 extra bytes make 32 and just fit, while
        // 24 make 33.
        SCOPED_TRACE(testing::Message() << "inventory with " << extra << " extra bytes");
        fault.extra = extra;
        Sim().InjectFault(fault);
        uint8_t dsfid = 0xEE;
        Bytes uid(8, 0xEE);
        EXPECT_EQ(RF_15693_Inventory(0, &dsfid, uid.data()), status);
        // The caller's UID must be complete or unchanged; the filler 0xEE would reveal a partial
        // copy.
        EXPECT_EQ(uid, status == RF_OK ? kUid15693 : Bytes(8, 0xEE));
    }

    // System information: 14 bytes, in a 64-byte area.
    for (const auto& [extra, status] : {std::pair{50, RF_OK}, std::pair{51, RF_ERR_LENGTH}}) {
        // 14 and 50 make 64, the last length that fits; 51 makes 65.
        SCOPED_TRACE(testing::Message() << "system information with " << extra << " extra bytes");
        fault.extra = extra;
        Sim().InjectFault(fault);
        // Filled with a byte that is neither the expected 0xFF nor the zero written on failure, so
        // an output that was never set shows up.
        uint8_t values[3] = {0xEE, 0xEE, 0xEE};
        EXPECT_EQ(RF_15693_GetSystemInfor(kUid15693.data(), &values[0], &values[1], &values[2]),
                  status);
        // The block count is reported as one less than the real number. On failure these outputs
        // are cleared, whereas the inventory leaves its UID output alone.
        EXPECT_EQ(values[2], status == RF_OK ? 0xFF : 0x00);  // 256 blocks; zeroed on failure
    }

    // Card record: at most 12 UID bytes before ATQA and SAK.
    SelectTypeA("m1");
    fault.extra = 9;  // 4 + 9 UID bytes
    // Must follow the selection above, whose own search would otherwise use up the fault.
    Sim().InjectFault(fault);
    TypeACardInfo info;
    // A recognisable filler, so the last check can tell that the length field was not written when
    // 13 UID bytes exceeded the limit of 12.
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(RF_14443A_Find(1, &info), RF_ERR_LENGTH);
    EXPECT_EQ(info.uidLength, 0xEE);
}

// Repeats each BoundsTest case on three links, since the limits must not depend on the way the
// bytes travel.
INSTANTIATE_TEST_SUITE_P(Links, BoundsTest,
                         ::testing::Values(kSerialQm318, kHidQm318, kHidIdReader), LinkName);

// A serial reply that stops part-way is late, not malformed: the caller learns it timed out, and
// the next call gets its own reply.
class SerialStallTest : public CommandTest {};

// Tries three ways for a reply to stall. After each one a normal call must succeed on the same
// connection, with no reconnecting in between.
TEST_P(SerialStallTest, ReplyStallingPartWayIsATimeOut) {
    for (const auto kind : {lumarcsim::FaultKind::HangUp, lumarcsim::FaultKind::SlowBytes,
                            lumarcsim::FaultKind::LongLen}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Sim().InjectFault(lumarcsim::Fault{kind});
        GuardedBuffer buffer(RF_DEV_INFO_SIZE);
        // An impossible length, so any write to it during the failed call is noticed.
        int32_t length = -7;
        EXPECT_EQ(RF_DevInfo(buffer.data(), &length), RF_ERR_TIMEOUT);
        EXPECT_TRUE(buffer.Untouched());
        EXPECT_EQ(length, -7);
        Sim().ClearFaults();
        // Bytes left over from the stalled reply would spoil this call if they were taken as the
        // start of its answer.
        EXPECT_EQ(RF_DevInfo(buffer.data(), &length), RF_OK);
    }
}

// Only the serial link is listed, as the expectation concerns a serial reply that breaks off.
INSTANTIATE_TEST_SUITE_P(Links, SerialStallTest, ::testing::Values(kSerialQm318), LinkName);

// Without a connection every command answers 0x1000 and leaves the caller's buffers alone; the
// two that write their outputs whatever the status write what their contract says.
TEST(NotConnected, EveryCommandAnswersNotConnected) {
    // This test has no fixture, so it drops whatever connection an earlier test may have left in
    // the library.
    RF_DisconnectDev();
    // Most outputs go to the first buffer; the second serves as input, photo and card record. As
    // nothing is sent, the contents used as keys, data or UIDs do not matter.
    GuardedBuffer a(RF_IDCARD_FINGERPRINT_SIZE), b(RF_IDCARD_PHOTO_SIZE);
    uint8_t* p = a.data();
    uint8_t* q = b.data();
    // Shared by all calls as length and also as the value output, and checked after each of them.
    int32_t length = 4;
    // Laid over the second buffer, so its guard check covers the card record too.
    auto* info = reinterpret_cast<TypeACardInfo*>(q);
    // Calls that set outputs even on failure are left out and tested after the loop, since they
    // would break the unchanged-output checks. The row for RF_IDCard_ReadFinger puts text and
    // fingerprint into the same buffer, 256 bytes apart.
    const std::vector<std::pair<const char*, std::function<uint32_t()>>> calls = {
        {"RF_DevInfo", [&] { return RF_DevInfo(p, &length); }},
        {"RF_DevGetPara", [&] { return RF_DevGetPara(p, &length); }},
        {"RF_DevSetPara", [&] { return RF_DevSetPara(p, &length); }},
        {"RF_DevBeepLed", [&] { return RF_DevBeepLed(0x40, 2); }},
        {"RF_14443A_Find", [&] { return RF_14443A_Find(1, info); }},
        {"RF_14443A_Halt", [&] { return RF_14443A_Halt(); }},
        {"RF_UL_ReadPage", [&] { return RF_UL_ReadPage(0, 16, p); }},
        {"RF_UL_WritPage", [&] { return RF_UL_WritPage(4, 1, q); }},
        {"RF_M1_AuthSector", [&] { return RF_M1_AuthSector(4, 0x60, 0x80, q); }},
        {"RF_M1_ReadBlock", [&] { return RF_M1_ReadBlock(4, p, 4); }},
        {"RF_M1_WriteBlock", [&] { return RF_M1_WriteBlock(4, q, 1); }},
        {"RF_M1_ValueInit", [&] { return RF_M1_ValueInit(5, 1); }},
        {"RF_M1_ValueRead", [&] { return RF_M1_ValueRead(5, &length); }},
        {"RF_M1_ValueIncrement", [&] { return RF_M1_ValueIncrement(5, 1); }},
        {"RF_M1_ValueDecrement", [&] { return RF_M1_ValueDecrement(5, 1); }},
        {"RF_M1_ValueBackup", [&] { return RF_M1_ValueBackup(5, 6); }},
        {"RF_14443_COS", [&] { return RF_14443_COS(p, &length); }},
        {"RF_SAM1_COS", [&] { return RF_SAM1_COS(p, &length); }},
        {"RF_SAM2_COS", [&] { return RF_SAM2_COS(p, &length); }},
        {"RF_IDCard_ReadSN", [&] { return RF_IDCard_ReadSN(p); }},
        {"RF_IDCard_ReadInfo", [&] { return RF_IDCard_ReadInfo(p, q, &length); }},
        {"RF_IDCard_ReadFinger",
         [&] { return RF_IDCard_ReadFinger(p, q, &length, p + 256, &length); }},
        {"RF_15693_Inventory", [&] { return RF_15693_Inventory(0, p, p + 1); }},
        {"RF_15693_StayQuiet", [&] { return RF_15693_StayQuiet(q); }},
        {"RF_15693_Select", [&] { return RF_15693_Select(q); }},
        {"RF_15693_ResetToReady", [&] { return RF_15693_ResetToReady(q); }},
        {"RF_15693_ReadBlock", [&] { return RF_15693_ReadBlock(0, 0, q, p, &length); }},
        {"RF_15693_WriteBlock", [&] { return RF_15693_WriteBlock(0, 0, q, q); }},
        {"RF_15693_GetBlockStatus", [&] { return RF_15693_GetBlockStatus(0, 0, q, p); }},
        {"RF_15693_LockBlock", [&] { return RF_15693_LockBlock(0, q); }},
        {"RF_15693_WriteAFI", [&] { return RF_15693_WriteAFI(q, 1); }},
        {"RF_15693_WriteDSFID", [&] { return RF_15693_WriteDSFID(q, 1); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), RF_ERR_NOT_CONNECTED);
        EXPECT_TRUE(a.Untouched());
        EXPECT_TRUE(b.Untouched());
        EXPECT_EQ(length, 4);
    }

    // The filler proves that the zeros below were written by the call and were not there before.
    uint8_t values[3] = {0xEE, 0xEE, 0xEE};
    EXPECT_EQ(RF_15693_GetSystemInfor(q, &values[0], &values[1], &values[2]), RF_ERR_NOT_CONNECTED);
    EXPECT_EQ(Bytes(values, values + 3), Bytes(3, 0));
    // The three resets below write this length despite the error: 0 from the card reset, 32 from
    // the SAM resets. A caller must therefore look at the status before using the length.
    uint8_t resetLength = 0xEE;
    EXPECT_EQ(RF_14443_RST(0x09, p, &resetLength), RF_ERR_NOT_CONNECTED);
    EXPECT_EQ(resetLength, 0);
    EXPECT_EQ(RF_SAM1_RST(0, 0, p, &resetLength), RF_ERR_NOT_CONNECTED);
    EXPECT_EQ(resetLength, 32);
    EXPECT_EQ(RF_SAM2_RST(0, 0, p, &resetLength), RF_ERR_NOT_CONNECTED);
    EXPECT_EQ(resetLength, 32);
    // The resets set the length but must not write any response bytes.
    EXPECT_TRUE(a.Untouched());
}

}  // namespace
}  // namespace commands_test
