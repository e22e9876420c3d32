// Reply layouts the simulated reader never produces, answered by a scripted virtual HID reader:
// how the exports decode them, and what they refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "lumarc.h"
#include "peers.h"

namespace {

using lumarc::test::Bytes;
using lumarc::test::Frame1;
using lumarc::test::Frame2Reply;
using lumarc::test::HidPeer;

const Bytes kUid{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x07, 0xE0};

// Answers each input report request with the next scripted reply frame.
class ScriptedReader {
  public:
    ScriptedReader() : peer_([this](const Bytes& m) { return Handle(m); }) {}

    const std::string& Path() const { return peer_.Path(); }
    // A protocol 1 reply: the frame starts in the report ID position.
    void Reply1(uint8_t command, const Bytes& data) { Push(Frame1(0, command, data)); }
    // A protocol 2 reply: report ID 0, then the frame.
    void Reply2(const Bytes& data) {
        Bytes report{0x00};
        const Bytes frame = Frame2Reply(0x90, data);
        report.insert(report.end(), frame.begin(), frame.end());
        Push(report);
    }
    size_t Requests() {
        size_t count = 0;
        for (const Bytes& message : peer_.Requests()) {
            count += message.at(0) == 'O';
        }
        return count;
    }

  private:
    void Push(Bytes report) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(report));
    }
    std::optional<Bytes> Handle(const Bytes& message) {
        switch (message.at(0)) {
            case 'D':
                return HidPeer::Describe(0x0483, 0x5750, "Scripted reader");
            case 'O':
                return Bytes{'O', 0};
            case 'I': {
                std::lock_guard lock(mutex_);
                if (replies_.empty()) {
                    return Bytes{'I', 1};
                }
                Bytes answer{'I', 0};
                answer.insert(answer.end(), replies_.front().begin(), replies_.front().end());
                replies_.pop_front();
                return answer;
            }
        }
        return std::nullopt;
    }

    std::mutex mutex_;
    std::deque<Bytes> replies_;
    HidPeer peer_;
};

class DecodeTest : public ::testing::Test {
  protected:
    void Connect(int protocol) {
        setenv("LUMARC_SERIAL_PORTS", "", 1);
        setenv("LUMARC_HID_SOCKETS", reader_.Path().c_str(), 1);
        RF_RefreshDev();
        for (uint32_t i = 0; i < RF_GetDevCount(); ++i) {
            if (reader_.Path() == RF_GetDevPath(i)) {
                ASSERT_EQ(RF_ConnectDev(i, "", protocol), RF_OK);
                return;
            }
        }
        FAIL() << "scripted reader not listed";
    }
    void TearDown() override { RF_DisconnectDev(); }

    ScriptedReader reader_;
};

Bytes SystemInfoReply(uint8_t flags, size_t length) {
    Bytes reply{flags};
    reply.insert(reply.end(), kUid.begin(), kUid.end());
    for (uint8_t b = 0x21; reply.size() < length; ++b) {
        reply.push_back(b);
    }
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
        uint8_t values[3] = {0xEE, 0xEE, 0xEE};
        EXPECT_EQ(RF_15693_GetSystemInfor(kUid.data(), &values[0], &values[1], &values[2]),
                  c.status);
        EXPECT_EQ(Bytes(values, values + 3), c.values);
    }
}

TEST_F(DecodeTest, ShortRepliesDoNotPassForValues) {
    Connect(1);
    reader_.Reply1(0x15, {0xE8, 0x03, 0x00});
    int32_t value = 7;
    EXPECT_EQ(RF_M1_ValueRead(5, &value), RF_ERR_LENGTH);
    EXPECT_EQ(value, 7);
    reader_.Reply1(0x15, {0xFE, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(RF_M1_ValueRead(5, &value), RF_OK);
    EXPECT_EQ(value, -2);

    reader_.Reply1(0x30, {0x5A, 1, 2, 3, 4, 5, 6, 7});  // DSFID and 7 UID bytes
    uint8_t dsfid = 0xEE;
    Bytes uid(8, 0xEE);
    EXPECT_EQ(RF_15693_Inventory(0, &dsfid, uid.data()), RF_ERR_LENGTH);
    EXPECT_EQ(dsfid, 0xEE);
    EXPECT_EQ(uid, Bytes(8, 0xEE));

    reader_.Reply1(0x10, {0x04, 0x00, 0x08});  // no UID at all: still a record
    TypeACardInfo info;
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(RF_14443A_Find(1, &info), RF_OK);
    EXPECT_EQ(info.uidLength, 0);
    EXPECT_EQ(info.atqa[0], 0x04);
    EXPECT_EQ(info.sak, 0x08);
    EXPECT_EQ(info.uid[0], 0xEE);
    EXPECT_EQ(reader_.Requests(), 4u);
}

// Identity-card data replies: text length (2), photo length (2), [fingerprint length (2)],
// text block (256), photo, [fingerprint at 1286].
Bytes InfoReply(uint16_t photoLength, size_t photoBytes) {
    Bytes reply{0x01, 0x00, static_cast<uint8_t>(photoLength >> 8),
                static_cast<uint8_t>(photoLength)};
    reply.resize(4 + 256, 0x54);
    reply.resize(reply.size() + photoBytes, 0x50);
    return reply;
}

Bytes FingerReply(uint16_t photoLength, uint16_t fingerprintLength, size_t length) {
    Bytes reply{0x01,
                0x00,
                static_cast<uint8_t>(photoLength >> 8),
                static_cast<uint8_t>(photoLength),
                static_cast<uint8_t>(fingerprintLength >> 8),
                static_cast<uint8_t>(fingerprintLength)};
    reply.resize(6 + 256, 0x54);
    reply.resize(6 + 256 + 1024, 0x50);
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
        if (c.status != RF_OK) {
            EXPECT_EQ(text, Bytes(256, 0xEE));
            EXPECT_EQ(photo, Bytes(1024, 0xEE));
            EXPECT_EQ(fingerprint, Bytes(1024, 0xEE));
            continue;
        }
        EXPECT_EQ(text, Bytes(256, 0x54));
        EXPECT_EQ(Bytes(photo.begin(), photo.begin() + c.photo), Bytes(c.photo, 0x50));
        EXPECT_EQ(photo[c.photo < 1024 ? c.photo : 1023], c.photo < 1024 ? 0xEE : 0x50);
        if (c.finger) {
            EXPECT_EQ(Bytes(fingerprint.begin(), fingerprint.begin() + c.fingerprint),
                      Bytes(c.fingerprint, 0x46));
        }
    }
}

}  // namespace
