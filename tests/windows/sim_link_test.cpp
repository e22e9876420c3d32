// lumarc.dll under wine against the simulated reader running on Linux: its pty mapped to a COM
// port, and its virtual HID device on the loopback interface (wine has no Unix sockets).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lumarc.h"
#include "lumarc_device.h"

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

struct Link {
    const char* name;
    const char* variable;  // names the device the script mapped
    uint8_t kind;
    int32_t protocol;
};

const Link kLinks[] = {
    {"SerialQm318", "LUMARC_WIN_SIM_SERIAL", RF_DEV_SERIAL, RF_PROTOCOL_QM318},
    {"HidTcpQm318", "LUMARC_WIN_SIM_HID", RF_DEV_HID, RF_PROTOCOL_QM318},
    {"HidTcpIdReader", "LUMARC_WIN_SIM_HID", RF_DEV_HID, RF_PROTOCOL_ID_READER},
};

void PrintTo(const Link& link, std::ostream* os) {
    *os << link.name;
}

// The device table's index of `path`, or -1.
int IndexOf(const std::string& path) {
    for (uint32_t i = 0; i < RF_GetDevCount(); ++i) {
        if (path == RF_GetDevPath(i)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

class SimLinkTest : public ::testing::TestWithParam<Link> {
  protected:
    void SetUp() override {
        path_ = Environment(GetParam().variable);
        if (path_.empty()) {
            GTEST_SKIP() << "set " << GetParam().variable
                         << " to the simulator's COM port or tcp/PORT (scripts/test-windows.sh "
                            "does)";
        }
        // The virtual device is listed from the environment; the COM port from the registry.
        ::_putenv_s("LUMARC_HID_SOCKETS", Environment("LUMARC_WIN_SIM_HID").c_str());
        ::_putenv_s("LUMARC_SERIAL_PORTS", "");
        ASSERT_EQ(RF_RefreshDev(), RF_OK);
        index_ = IndexOf(path_);
        ASSERT_GE(index_, 0) << path_ << " is not listed";
        ASSERT_EQ(RF_GetDevType(static_cast<uint32_t>(index_)), GetParam().kind);
        ASSERT_EQ(RF_ConnectDev(static_cast<uint32_t>(index_), "115200,N,8,1", GetParam().protocol),
                  RF_OK);
    }
    void TearDown() override { RF_DisconnectDev(); }

    std::string path_;
    int index_ = -1;
};

TEST_P(SimLinkTest, ReaderAnswersItsInformation) {
    uint8_t info[RF_DEV_INFO_SIZE] = {};
    int32_t length = 0;
    ASSERT_EQ(RF_DevInfo(info, &length), RF_OK);
    EXPECT_GT(length, 0);
}

// The reader protocol's card commands (the identity-card reader protocol has none of these).
class SimCardTest : public SimLinkTest {};

// The request and reply of a card command, and a reply several reports long over HID.
TEST_P(SimCardTest, MifareOneBlockZeroHoldsTheUid) {
    TypeACardInfo card{};
    ASSERT_EQ(RF_14443A_Find(1, &card), RF_OK);
    ASSERT_EQ(card.uidLength, 4);
    const uint8_t key[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(RF_M1_AuthSector(0, 0x60, 0x80, key), RF_OK);
    uint8_t blocks[4 * RF_M1_BLOCK_SIZE] = {};
    ASSERT_EQ(RF_M1_ReadBlock(0, blocks, 4), RF_OK);
    EXPECT_EQ(std::memcmp(blocks, card.uid, 4), 0);
}

TEST_P(SimLinkTest, AHeldDeviceIsRefusedToASecondHandle) {
    lumarc_device* second = lumarc_device_new();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(lumarc_open(second, path_.c_str(), "115200,N,8,1", GetParam().protocol),
              RF_ERR_PORT_NOT_OPEN);
    lumarc_device_free(second);
}

// Once the first lets go, the device opens again.
TEST_P(SimLinkTest, DisconnectLetsTheDeviceGo) {
    ASSERT_EQ(RF_DisconnectDev(), RF_OK);
    lumarc_device* second = lumarc_device_new();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(lumarc_open(second, path_.c_str(), "115200,N,8,1", GetParam().protocol), RF_OK);
    lumarc_close(second);
    lumarc_device_free(second);
}

std::string LinkName(const ::testing::TestParamInfo<Link>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Windows, SimLinkTest, ::testing::ValuesIn(kLinks), LinkName);
INSTANTIATE_TEST_SUITE_P(Windows, SimCardTest, ::testing::Values(kLinks[0], kLinks[1]), LinkName);

TEST(SimEnumeration, RegistryPortAndLoopbackDeviceAreListed) {
    const std::string serial = Environment("LUMARC_WIN_SIM_SERIAL");
    const std::string hid = Environment("LUMARC_WIN_SIM_HID");
    if (serial.empty() || hid.empty()) {
        GTEST_SKIP() << "set LUMARC_WIN_SIM_SERIAL and LUMARC_WIN_SIM_HID";
    }
    ::_putenv_s("LUMARC_HID_SOCKETS", ("tcp/1:" + hid + ":not-a-device").c_str());
    ::_putenv_s("LUMARC_SERIAL_PORTS", "");
    ASSERT_EQ(RF_RefreshDev(), RF_OK);
    const int serialIndex = IndexOf(serial);
    const int hidIndex = IndexOf(hid);
    ASSERT_GE(serialIndex, 0);
    ASSERT_GE(hidIndex, 0);
    EXPECT_LT(serialIndex, hidIndex);  // serial entries first
    EXPECT_STREQ(RF_GetDevName(static_cast<uint32_t>(hidIndex)), "Lumarc Simulated Reader");
    // Nothing listens on port 1, and the last entry is no device: neither is listed.
    EXPECT_EQ(IndexOf("tcp/1"), -1);
    EXPECT_EQ(IndexOf("not-a-device"), -1);
}

}  // namespace
