// Reply layouts the simulated reader never produces, answered by a scripted virtual HID reader:
// how the exports decode them, and what they refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <deque>
#include <mutex>

#include "lumarc.h"
#include "peers.h"
#include "scripted_reader.h"

namespace {

using lumarc::test::Bytes;
using lumarc::test::Frame1;
using lumarc::test::Frame2Reply;
using commands_test::ScriptedReader;

// The calls pass this array as the card address, and the scripted system information carries it in
// bytes 1 to 8.
const Bytes kUid{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x07, 0xE0};

using DecodeTest = commands_test::ScriptedReaderTest;

// Builds a flags byte, the UID, then bytes counting up from 0x21, so a decoded value tells which
// offset it came from: byte 9 is 0x21, byte 10 is 0x22, byte 11 is 0x23.
Bytes SystemInfoReply(uint8_t flags, size_t length) {
    Bytes reply{flags};
    reply.insert(reply.end(), kUid.begin(), kUid.end());
    for (uint8_t b = 0x21; reply.size() < length; ++b) {
        reply.push_back(b);
    }
    // The loop only grows the reply. Lengths under 9 need this cut: length 1 keeps the flags alone
    // and length 0 leaves nothing.
    reply.resize(length);
    return reply;
}

// DSFID at byte 9 with flag 0x01, AFI and block count at 10 and 11 with flag 0x02, whatever
// else the flags say; a reply too short for what its flags promise is refused.
TEST_F(DecodeTest, SystemInformationFollowsTheFlags) {
    Connect(1);
    struct Case {
        uint8_t flags;
        size_t length;
        uint32_t status;
        Bytes values;
    };
    // The short cases sit on the edges: flag 0x01 needs byte 9, so 10 bytes pass and 9 fail; flags
    // 0x03 need byte 11 as well, so 11 bytes are one too few.
    const Case cases[] = {
        {0x0F, 15, RF_OK, {0x21, 0x22, 0x23}}, {0x01, 15, RF_OK, {0x21, 0x00, 0x00}},
        {0x02, 15, RF_OK, {0x00, 0x22, 0x23}}, {0x0C, 15, RF_OK, {0x00, 0x00, 0x00}},
        {0x00, 1, RF_OK, {0x00, 0x00, 0x00}},  {0x01, 10, RF_OK, {0x21, 0x00, 0x00}},
        {0x01, 9, RF_ERR_LENGTH, {0, 0, 0}},   {0x03, 11, RF_ERR_LENGTH, {0, 0, 0}},
        {0x00, 0, RF_ERR_LENGTH, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "flags " << int{c.flags} << ", " << c.length << " bytes");
        reader_.Reply1(0x3C, SystemInfoReply(c.flags, c.length));
        // The 0xEE filler tells a written zero from an untouched output. Fields without their flag
        // and refused replies must both come back as zeros.
        uint8_t values[3] = {0xEE, 0xEE, 0xEE};
        EXPECT_EQ(RF_15693_GetSystemInfor(kUid.data(), &values[0], &values[1], &values[2]),
                  c.status);
        EXPECT_EQ(Bytes(values, values + 3), c.values);
    }
}

TEST_F(DecodeTest, ShortRepliesDoNotPassForValues) {
    Connect(1);
    // Three of the four value bytes: the call must fail and leave the caller's 7 alone.
    reader_.Reply1(0x15, {0xE8, 0x03, 0x00});
    int32_t value = 7;
    EXPECT_EQ(RF_M1_ValueRead(5, &value), RF_ERR_LENGTH);
    EXPECT_EQ(value, 7);
    // Values are signed and arrive low byte first: FE FF FF FF is 0xFFFFFFFE, which is -2.
    reader_.Reply1(0x15, {0xFE, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(RF_M1_ValueRead(5, &value), RF_OK);
    EXPECT_EQ(value, -2);

    reader_.Reply1(0x30, {0x5A, 1, 2, 3, 4, 5, 6, 7});  // DSFID and 7 UID bytes
    uint8_t dsfid = 0xEE;
    Bytes uid(8, 0xEE);
    EXPECT_EQ(RF_15693_Inventory(0, &dsfid, uid.data()), RF_ERR_LENGTH);
    EXPECT_EQ(dsfid, 0xEE);
    EXPECT_EQ(uid, Bytes(8, 0xEE));

    // Two ATQA bytes and the SAK use up the reply, so the UID length comes out as 0 and the UID
    // field keeps its filler.
    reader_.Reply1(0x10, {0x04, 0x00, 0x08});  // no UID at all: still a record
    TypeACardInfo info;
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(RF_14443A_Find(1, &info), RF_OK);
    EXPECT_EQ(info.uidLength, 0);
    EXPECT_EQ(info.atqa[0], 0x04);
    EXPECT_EQ(info.sak, 0x08);
    EXPECT_EQ(info.uid[0], 0xEE);
    // Two value reads, one inventory and one find make four requests, so a refused reply is not
    // asked for again.
    EXPECT_EQ(reader_.Requests(), 4u);
}

// Exports that return no count take only a reply of exactly the size asked for: a short one
// would leave stale bytes in the caller's buffer that look like card data.
TEST_F(DecodeTest, FixedSizeRepliesMustBeExact) {
    Connect(1);
    struct Case {
        const char* name;
        uint8_t command;
        size_t replyBytes;
        std::function<uint32_t(uint8_t*)> call;
        uint32_t status;
    };
    // The count is captured by value because the returned lambda outlives this call's parameter.
    auto block = [](uint32_t count) {
        return [count](uint8_t* b) { return RF_M1_ReadBlock(4, b, count); };
    };
    auto pages = [](uint8_t* b) { return RF_UL_ReadPage(0, 16, b); };
    auto serial = [](uint8_t* b) { return RF_IDCard_ReadSN(b); };
    // The arguments 0 and 3 cover blocks 0 to 3, hence four status bytes in an exact reply.
    auto status = [](uint8_t* b) { return RF_15693_GetBlockStatus(0, 3, kUid.data(), b); };
    const Case cases[] = {
        {"one block, 15 bytes", 0x12, 15, block(1), RF_ERR_LENGTH},
        {"one block, 16 bytes", 0x12, 16, block(1), RF_OK},
        {"one block, 17 bytes", 0x12, 17, block(1), RF_ERR_LENGTH},
        {"four blocks, 48 bytes", 0x12, 48, block(4), RF_ERR_LENGTH},
        {"four blocks, 64 bytes", 0x12, 64, block(4), RF_OK},
        {"16 pages, one 4-page read", 0x1A, 16, pages, RF_ERR_LENGTH},
        {"16 pages, 64 bytes", 0x1A, 64, pages, RF_OK},
        {"serial number, 4 bytes", 0x68, 4, serial, RF_ERR_LENGTH},
        {"serial number, 8 bytes", 0x68, 8, serial, RF_OK},
        {"status of blocks 0-3, 3 bytes", 0x36, 3, status, RF_ERR_LENGTH},
        {"status of blocks 0-3, 4 bytes", 0x36, 4, status, RF_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader_.Reply1(c.command, Bytes(c.replyBytes, 0x3C));
        // At 256 bytes the buffer is larger than the longest reply here, 64 bytes, so a write past
        // the expected end shows up in the filler.
        Bytes buffer(256, 0xEE);
        EXPECT_EQ(c.call(buffer.data()), c.status);
        // A refused reply must write nothing: with 0 here the first comparison is empty and the
        // second covers the whole buffer.
        const size_t written = c.status == RF_OK ? c.replyBytes : 0;
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + written), Bytes(written, 0x3C));
        EXPECT_EQ(Bytes(buffer.begin() + written, buffer.end()), Bytes(256 - written, 0xEE));
    }
}

// Identity-card data replies: text length (2), photo length (2), [fingerprint length (2)],
// text block (256), photo, [fingerprint at 1286].
Bytes InfoReply(uint16_t photoLength, size_t photoBytes) {
    // Lengths go high byte first: 01 00 is the 256-byte text and 0x400 becomes 04 00.
    Bytes reply{0x01, 0x00, static_cast<uint8_t>(photoLength >> 8),
                static_cast<uint8_t>(photoLength)};
    reply.resize(4 + 256, 0x54);
    // The photo bytes present are independent of the announced length, so a case can make the two
    // disagree.
    reply.resize(reply.size() + photoBytes, 0x50);
    return reply;
}

// The photo area always spans 1024 bytes, whatever length is announced, which puts the fingerprint
// at 6 + 256 + 1024 = 1286. Each part has its own filler, so a copy from the wrong offset is
// noticed.
Bytes FingerReply(uint16_t photoLength, uint16_t fingerprintLength, size_t length) {
    Bytes reply{0x01,
                0x00,
                static_cast<uint8_t>(photoLength >> 8),
                static_cast<uint8_t>(photoLength),
                static_cast<uint8_t>(fingerprintLength >> 8),
                static_cast<uint8_t>(fingerprintLength)};
    reply.resize(6 + 256, 0x54);
    reply.resize(6 + 256 + 1024, 0x50);
    // The maximum keeps this step from shrinking the reply; the next one cuts it. A length of 362
    // stays at 1286 here, then ends after 100 photo bytes.
    reply.resize(std::max(length, reply.size()), 0x46);
    reply.resize(length);
    return reply;
}

TEST_F(DecodeTest, IdentityCardLengthsMustLieWithinTheReply) {
    Connect(2);
    struct Case {
        const char* name;
        Bytes data;
        bool finger;
        uint32_t status;
        int32_t photo;
        int32_t fingerprint;
    };
    // -7 marks a length the call must not touch. A 512-byte fingerprint needs 1798 bytes, so 1797
    // is refused, while a zero fingerprint length lets the reply end before offset 1286. There a
    // photo of 101 needs 363 bytes and 362 are sent.
    const Case cases[] = {
        {"photo length 04 00 with 1024 bytes", InfoReply(0x400, 1024), false, RF_OK, 1024, -7},
        {"photo announced past the reply", InfoReply(0x400, 1000), false, RF_ERR_LENGTH, -7, -7},
        {"text block cut short", Bytes(200, 0x54), false, RF_ERR_LENGTH, -7, -7},
        {"no photo at all", InfoReply(0, 0), false, RF_OK, 0, -7},
        {"fingerprint within the reply", FingerReply(900, 512, 1286 + 512), true, RF_OK, 900, 512},
        {"fingerprint announced past the reply", FingerReply(900, 512, 1286 + 511), true,
         RF_ERR_LENGTH, -7, -7},
        {"no fingerprint, reply ends with the photo", FingerReply(100, 0, 262 + 100), true, RF_OK,
         100, 0},
        {"photo announced past a short reply", FingerReply(101, 0, 262 + 100), true, RF_ERR_LENGTH,
         -7, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Card data is the third reply; the two empty ones answer the exchanges before it.
        // Scripted replies are queued in the order they are consumed.
        reader_.Reply2({});
        reader_.Reply2({});
        reader_.Reply2(c.data);
        Bytes text(256, 0xEE), photo(1024, 0xEE), fingerprint(1024, 0xEE);
        int32_t photoLength = -7, fingerprintLength = -7;
        const uint32_t status = c.finger
                                    ? RF_IDCard_ReadFinger(text.data(), photo.data(), &photoLength,
                                                           fingerprint.data(), &fingerprintLength)
                                    : RF_IDCard_ReadInfo(text.data(), photo.data(), &photoLength);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(photoLength, c.photo);
        EXPECT_EQ(fingerprintLength, c.fingerprint);
        // Refusal is all or nothing: even a complete text block is not handed out when a later
        // length is wrong.
        if (c.status != RF_OK) {
            EXPECT_EQ(text, Bytes(256, 0xEE));
            EXPECT_EQ(photo, Bytes(1024, 0xEE));
            EXPECT_EQ(fingerprint, Bytes(1024, 0xEE));
            continue;
        }
        EXPECT_EQ(text, Bytes(256, 0x54));
        EXPECT_EQ(Bytes(photo.begin(), photo.begin() + c.photo), Bytes(c.photo, 0x50));
        // Checks the byte just past the photo. With 900 announced, photo[900] must keep 0xEE
        // although the reply has filler there; a 1024-byte photo fills the buffer, so its last
        // byte is checked instead.
        EXPECT_EQ(photo[c.photo < 1024 ? c.photo : 1023], c.photo < 1024 ? 0xEE : 0x50);
        if (c.finger) {
            EXPECT_EQ(Bytes(fingerprint.begin(), fingerprint.begin() + c.fingerprint),
                      Bytes(c.fingerprint, 0x46));
        }
    }
}

}  // namespace
