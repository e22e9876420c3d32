// Pure parsers and frame builders, by tables.
#include <gtest/gtest.h>

#include "../../link/port/enumerate.h"
#include "../../link/port/serial_mode.h"
#include "../../link/port/linux/sysfs_text.h"
#include "../../link/src/frames.h"
#include "peers.h"

namespace lumarc::test {
namespace {

using namespace lumarc::linux_port;

// Feeds the link layer's text parsers and frame builders literal inputs and compares the results,
// refusals as well as successes. A parser reports bad text as an empty optional, and a builder
// reports a frame it cannot build as -1. Table rows run under SCOPED_TRACE, so a failure names its
// input. The tests share no state and may run in any order.
TEST(SerialModeText, AcceptedForms) {
    struct Case {
        const char* text;
        SerialMode mode;
    } cases[] = {
        {"9600,N,8,1", {9600, Parity::None, 8, StopBits::One}},
        {"115200,n,8,1", {115200, Parity::None, 8, StopBits::One}},
        {"38400,E,7,2", {38400, Parity::Even, 7, StopBits::Two}},
        {"4800,o,5,1.5", {4800, Parity::Odd, 5, StopBits::OneAndHalf}},
        {"19200,M,6,1", {19200, Parity::Mark, 6, StopBits::One}},
        {"57600,s,8,2", {57600, Parity::Space, 8, StopBits::Two}},
        {" 9600 , N , 8 , 1 ", {9600, Parity::None, 8, StopBits::One}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto mode = ParseSerialMode(c.text);
        // ASSERT, because reading *mode from an empty optional is undefined; a refused row ends
        // the test here.
        ASSERT_TRUE(mode.has_value());
        EXPECT_EQ(*mode, c.mode);
    }
}

// The refusals cover a wrong field count, unknown parity, data bits outside 5 to 8, and bad rates
// and separators. 96OO ends in two letters O, so it must not pass as 96.
TEST(SerialModeText, RefusedForms) {
    for (const char* text :
         {"", "9600", "9600,N,8", "9600,N,8,1,0", "9600,X,8,1", "9600,N,9,1", "9600,N,4,1",
          "9600,N,8,3", "9600,N,8,1.6", "0,N,8,1", "-9600,N,8,1", "96OO,N,8,1", "9600,NN,8,1",
          "9600,,8,1", "99999999999,N,8,1", "baud=9600 parity=N data=8 stop=1", "9600;N;8;1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseSerialMode(text).has_value());
    }
}

TEST(UeventText, ValuesAndHidIds) {
    const std::string uevent =
        "DRIVER=hid-generic\nHID_ID=0003:00000483:00005750\nHID_NAME=Maker QM318 Reader\n"
        "HID_PHYS=usb-0000:00:14.0-1/input0\nMODALIAS=hid:b0003g0001v00000483p00005750\n";
    EXPECT_EQ(UeventValue(uevent, "HID_NAME"), "Maker QM318 Reader");
    EXPECT_EQ(UeventValue(uevent, "HID_ID"), "0003:00000483:00005750");
    EXPECT_EQ(UeventValue(uevent, "HID"), std::nullopt);  // a prefix is not a key
    EXPECT_EQ(UeventValue(uevent, "HID_UNIQ"), std::nullopt);
    // An empty value gives "", a missing key nullopt, so a caller can tell them apart.
    EXPECT_EQ(UeventValue("HID_NAME=\n", "HID_NAME"), "");

    // Short fields and lower-case digits pass: 57ab reads as 0x57AB. Nine digits are refused even
    // where the value would fit, as in 000000483.
    struct Case {
        const char* text;
        std::optional<HidIds> ids;
    } cases[] = {
        {"0003:00000483:00005750", HidIds{3, 0x0483, 0x5750}},
        {"0005:0000045E:000002FD", HidIds{5, 0x045E, 0x02FD}},
        {"0003:483:57ab", HidIds{3, 0x0483, 0x57AB}},
        {"0003:00000483", std::nullopt},
        {"0003:0000048G:00005750", std::nullopt},
        {"0003::00005750", std::nullopt},
        {"0003:000000483:00005750", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseHidId(c.text), c.ids);
    }
}

// 0x15750 >> 8 is 0x157, not 0x57, so the product must not be cut to 16 bits before its high byte
// is compared. 0x0057 has the 57 in the wrong byte.
TEST(ReaderSelection, VendorAndProductHighByte) {
    struct Case {
        uint32_t vendor, product;
        bool reader;
    } cases[] = {
        {0x0483, 0x5750, true},  {0x0483, 0x5700, true},  {0x0483, 0x57FF, true},
        {0x0483, 0x0057, false}, {0x0483, 0x5800, false}, {0x0483, 0x56FF, false},
        {0x0484, 0x5750, false}, {0x0000, 0x5750, false}, {0x0483, 0x15750, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.product);
        EXPECT_EQ(IsReaderId(c.vendor, c.product), c.reader);
    }
}

// ttyUSB and ttyACM entries need only a device behind them. A ttyS entry also needs a type other
// than 0: "4\n" is listed, "0\n" and an empty type are not.
TEST(SerialPortEntries, HardwareBehindTheEntry) {
    struct Case {
        const char* name;
        bool hasDevice;
        const char* type;
        bool listed;
    } cases[] = {
        {"ttyUSB0", true, "", true}, {"ttyACM3", true, "", true},  {"ttyUSB0", false, "", false},
        {"tty5", false, "", false},  {"ttyS0", true, "4\n", true}, {"ttyS1", true, "0\n", false},
        {"ttyS2", true, "", false},  {"ttyS3", false, "4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsSerialPortEntry(c.name, c.hasDevice, c.type), c.listed);
    }
}

// Digit runs compare as numbers, so 2 precedes 10. Equal names must give false, as std::sort
// requires of a strict ordering.
TEST(SerialPortEntries, NaturalOrder) {
    EXPECT_TRUE(NaturalLess("ttyUSB2", "ttyUSB10"));
    EXPECT_FALSE(NaturalLess("ttyUSB10", "ttyUSB2"));
    EXPECT_TRUE(NaturalLess("ttyACM9", "ttyS0"));
    EXPECT_TRUE(NaturalLess("hidraw9", "hidraw10"));
    EXPECT_FALSE(NaturalLess("ttyS1", "ttyS1"));
}

TEST(PathLists, ColonSeparatedWithoutEmptyItems) {
    EXPECT_EQ(SplitPathList("/dev/pts/3:/dev/pts/4"),
              (std::vector<std::string>{"/dev/pts/3", "/dev/pts/4"}));
    EXPECT_EQ(SplitPathList(":/a::/b:"), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_TRUE(SplitPathList("").empty());
}

TEST(Frames, Protocol1Requests) {
    uint8_t out[2560];
    EXPECT_EQ(BuildProtocol1Frame(out, sizeof(out), 0, 0xF1, nullptr, 0), 5);
    // The first two bytes are LEN, high byte first: the data size plus 4. The last byte is the XOR
    // of those before it: 0x04 ^ 0xF1 = 0xF5.
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{0x00, 0x04, 0x00, 0xF1, 0xF5}));
    const Bytes key{0x60, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x04};
    EXPECT_EQ(BuildProtocol1Frame(out, sizeof(out), 7, 0x11, key.data(), 9), 14);
    EXPECT_EQ(Bytes(out, out + 14), Frame1(7, 0x11, key));
    Bytes most(2555, 0xA5);
    // Framing takes 5 bytes, so 2555 data bytes fill the buffer exactly and one more must give -1.
    EXPECT_EQ(BuildProtocol1Frame(out, sizeof(out), 0, 0x11, most.data(), 2555), 2560);
    EXPECT_EQ(BuildProtocol1Frame(out, sizeof(out), 0, 0x11, most.data(), 2556), -1);
    EXPECT_EQ(BuildProtocol1Frame(out, sizeof(out), 0, 0x11, most.data(), -1), -1);
    EXPECT_EQ(BuildProtocol1Frame(out, sizeof(out), 0, 0x11, nullptr, 3), -1);
}

TEST(Frames, Protocol2Requests) {
    uint8_t out[64];
    ASSERT_EQ(BuildProtocol2Frame(out, sizeof(out), 0x2001, nullptr, 0), 10);
    // LEN is 3, for two command bytes and the checksum. The XOR starts at LEN, leaving out the
    // five lead bytes: 0x03 ^ 0x20 ^ 0x01 = 0x22.
    EXPECT_EQ(Bytes(out, out + 10),
              (Bytes{0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0x20, 0x01, 0x22}));
    ASSERT_EQ(BuildProtocol2Frame(out, sizeof(out), 0xF1, nullptr, 0), 10);
    // A one-byte command gets 0xF0 as its high byte, not zero.
    EXPECT_EQ(out[7], 0xF0);
    EXPECT_EQ(out[8], 0xF1);
    Bytes data(55, 1);
    // Framing takes 10 bytes here: 54 + 10 = 64 fits, 55 does not.
    EXPECT_EQ(BuildProtocol2Frame(out, sizeof(out), 0x3010, data.data(), 54), 64);
    EXPECT_EQ(BuildProtocol2Frame(out, sizeof(out), 0x3010, data.data(), 55), -1);
}

}  // namespace
}  // namespace lumarc::test
