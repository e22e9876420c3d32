// The driver's pure pieces as tables: ATRs, class-FF command parsing, status words, device names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "atr.h"
#include "card_kind.h"
#include "device_name.h"
#include "pseudo_apdu.h"
#include "status_words.h"

namespace pcsc {
namespace {

// Turns hex text into bytes, skipping blanks: "3B 8F" gives 0x3B, 0x8F. Empty text gives no bytes.
// An odd last digit is dropped, so table entries must have whole pairs; a pair that does not start
// with a hex digit makes std::stoi throw.
Bytes Hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (c != ' ')
            digits += c;
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// The ATRs differ in the two name bytes after "06 03" and in the last byte, which is the XOR of
// everything after 3B. Going from name 00 01 to 00 02 changes the XOR by 03, so 6A becomes 69. A
// new row needs its own last byte worked out.
TEST(Atr, StorageCardsCarryTheirNameBytes) {
    struct Case {
        StorageCardName name;
        const char* atr;
    } cases[] = {
        {StorageCardName::Mifare1K, "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A"},
        {StorageCardName::Mifare4K, "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 02 00 00 00 00 69"},
        {StorageCardName::Ultralight,
         "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 03 00 00 00 00 68"},
        {StorageCardName::MifareMini,
         "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 26 00 00 00 00 4D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atr);
        EXPECT_EQ(StorageCardAtr(kStandardIso14443A3, c.name), Hex(c.atr));
    }
}

// The ATR keeps just the historical bytes of the ATS: length byte, format byte and interface bytes
// are left out. The low half of the second ATR byte is their count, and the last byte is the XOR
// of all after 3B. For 80 31 that is 82 ^ 80 ^ 01 ^ 80 ^ 31 = B2.
TEST(Atr, TypeAFromTheAtsHistoricalBytes) {
    struct Case {
        const char* ats;
        const char* atr;  // empty: malformed
    } cases[] = {
        {"05 78 80 70 02", "3B 80 80 01 01"},  // TA TB TC, no historical bytes
        {"0A 78 80 70 02 41 42 43 44 45", "3B 85 80 01 41 42 43 44 45 45"},
        {"06 60 70 02 80 31", "3B 82 80 01 80 31 B2"},  // TB TC only
        {"04 00 80 31", "3B 82 80 01 80 31 B2"},        // no interface bytes
        {"01", "3B 80 80 01 01"},                       // TL alone
        {"05 78 80 70", ""},                            // TL says 5, 4 bytes came
        {"03 78 80 70", ""},                            // T0 announces more than is there
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ats);
        // The result is an optional. Comparing it directly with the bytes makes an empty one
        // simply unequal, so no dereference is needed.
        auto atr = TypeAAtr(Hex(c.ats));
        if (std::string(c.atr).empty())
            EXPECT_FALSE(atr.has_value());
        else
            EXPECT_EQ(atr, Hex(c.atr));
    }
}

TEST(Atr, TypeAKeepsAtMostFifteenHistoricalBytes) {
    // The braces make a list of two bytes: the length 19, which counts itself, the format byte and
    // the 17 bytes added below, and a format byte that announces no interface bytes.
    Bytes ats{19, 0x00};
    for (int i = 0; i < 17; ++i)
        ats.push_back(static_cast<std::uint8_t>(i));
    auto atr = TypeAAtr(ats);
    ASSERT_TRUE(atr.has_value());
    // Four leading bytes, fifteen historical bytes and the check byte make 20. The count has only
    // the low half of the second byte to live in, so 15 (0x8F) is its top value and two of the 17
    // bytes are cut.
    EXPECT_EQ(atr->size(), 4u + 15u + 1u);
    EXPECT_EQ((*atr)[1], 0x8F);
}

// The eight historical bytes are the four application bytes, the three protocol bytes and one
// more. The four bytes after 50 do not appear in the ATR. The eighth byte is the high half of a
// thirteenth answer byte when there is one (85 gives 80), otherwise 00.
TEST(Atr, TypeBFromTheAtqb) {
    struct Case {
        const char* atqb;
        const char* atr;
    } cases[] = {
        {"50 11 22 33 44 00 00 00 00 00 81 71", "3B 88 80 01 00 00 00 00 00 81 71 00 F9"},
        {"50 11 22 33 44 A1 B2 C3 D4 00 81 71 85", "3B 88 80 01 A1 B2 C3 D4 00 81 71 80 7D"},
        {"51 11 22 33 44 00 00 00 00 00 81 71", ""},  // no ATQB
        {"50 11 22 33 44 00 00 00 00 00 81", ""},     // short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atqb);
        auto atr = TypeBAtr(Hex(c.atqb));
        if (std::string(c.atr).empty())
            EXPECT_FALSE(atr.has_value());
        else
            EXPECT_EQ(atr, Hex(c.atr));
    }
}

// The SAK decides nearly all rows; the ATQA matters where the SAK is 00, with 44 00 for Ultralight
// and 04 00 for another type A card. Bit 0x20 outranks the rest: 0x28 also has the 0x08 bit of a
// 1K card, and 0x20 comes with an ATQA starting with 44, yet both are TypeA4.
TEST(CardKind, FromSakAndAtqa) {
    struct Case {
        std::uint8_t sak;
        std::uint8_t atqa[2];
        CardKind kind;
    } cases[] = {
        {0x08, {0x04, 0x00}, CardKind::Mifare1K},   {0x88, {0x04, 0x00}, CardKind::Mifare1K},
        {0x18, {0x02, 0x00}, CardKind::Mifare4K},   {0x00, {0x44, 0x00}, CardKind::Ultralight},
        {0x20, {0x44, 0x03}, CardKind::TypeA4},     {0x28, {0x04, 0x00}, CardKind::TypeA4},
        {0x00, {0x04, 0x00}, CardKind::OtherTypeA}, {0x09, {0x04, 0x00}, CardKind::MifareMini},
        {0x19, {0x02, 0x00}, CardKind::Mifare2K},   {0x01, {0x04, 0x00}, CardKind::OtherTypeA},
    };
    for (const Case& c : cases) {
        // The cast prints a number; a std::uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "SAK " << int(c.sak));
        EXPECT_EQ(TypeAKind(c.sak, c.atqa), c.kind);
    }
}

// What the driver serves of each storage card: its ATR name bytes and how many blocks (pages)
// a read or write may reach.
TEST(CardKind, NameAndSizeOfEachStorageCard) {
    // Name and size are independent: the 2K card has no name of its own but still 128 blocks.
    // OtherTypeA counts as a storage card although it has 0 units, so IsStorageCard does not imply
    // that there is anything to read.
    const struct {
        CardKind kind;
        StorageCardName name;
        int units;
    } cases[] = {
        {CardKind::MifareMini, StorageCardName::MifareMini, 20},
        {CardKind::Mifare1K, StorageCardName::Mifare1K, 64},
        {CardKind::Mifare2K, StorageCardName::Unknown, 128},
        {CardKind::Mifare4K, StorageCardName::Mifare4K, 256},
        {CardKind::Ultralight, StorageCardName::Ultralight, 16},
        {CardKind::OtherTypeA, StorageCardName::Unknown, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(NameOf(c.kind), c.name);
        EXPECT_EQ(MemoryUnits(c.kind), c.units);
        EXPECT_TRUE(IsStorageCard(c.kind));
    }
}

// ---- class-FF commands ---------------------------------------------------------------------

std::uint16_t RefusalOf(const PseudoApdu& p) {
    const auto* r = std::get_if<Refusal>(&p);
    return r ? r->sw : 0;
}

// The bytes are class, instruction, P1, P2, then an optional length with its body and an optional
// expected length. Slots 0 and 1 exist, so slot 2 is refused both when a key is loaded and when it
// is used. Each kind of mistake has its own word, so a new check placed before an old one can
// change which word a row gets.
TEST(PseudoApdu, RefusalsCarryTheirStatusWord) {
    struct Case {
        const char* apdu;
        std::uint16_t sw;
    } cases[] = {
        {"FF CA 02 00 00", sw::kWrongParameters},
        {"FF CA 00 01 00", sw::kWrongParameters},
        {"FF CA 00 00 01 00", sw::kWrongLength},  // a body where none belongs
        {"FF 82 00 02 06 FF FF FF FF FF FF", sw::kKeyNumberInvalid},
        {"FF 82 20 00 06 FF FF FF FF FF FF", sw::kNonVolatileUnavailable},
        {"FF 82 80 00 06 FF FF FF FF FF FF", sw::kReaderKeyUnsupported},
        {"FF 82 40 00 06 FF FF FF FF FF FF", sw::kSecuredUnsupported},
        {"FF 82 00 00 05 FF FF FF FF FF", sw::kKeyLengthWrong},
        {"FF 86 00 00 05 01 00 04 62 00", sw::kNotAllowed},  // key type not known
        {"FF 86 00 00 05 01 00 04 60 02", sw::kKeyNumberInvalid},
        {"FF 86 00 00 05 02 00 04 60 00", sw::kWrongParameters},  // data object version
        {"FF 86 00 00 04 01 00 04 60", sw::kWrongLength},
        {"FF 86 01 00 05 01 00 04 60 00", sw::kWrongParameters},
        {"FF B0 00 04 01 00 10", sw::kWrongLength},
        {"FF D6 00 04", sw::kWrongLength},
        {"FF D6 00 04 10 00", sw::kWrongLength},  // Lc says 16, one byte came
        {"FF D6 00 04 00", sw::kWrongLength},     // Le alone: nothing to write
        {"FF 00 00 00 00", sw::kFunctionNotSupported},
        {"FF A4 00 00 02 3F 00", sw::kFunctionNotSupported},
        {"FF CA 00", sw::kWrongLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apdu);
        EXPECT_EQ(RefusalOf(ParsePseudoApdu(Hex(c.apdu))), c.sw);
    }
}

TEST(PseudoApdu, CommandsTakenApart) {
    // std::get throws when the command was refused or parsed as another kind, which ends the test
    // here before any field is looked at.
    auto get = std::get<GetData>(ParsePseudoApdu(Hex("FF CA 00 00 00")));
    EXPECT_FALSE(get.historicalBytes);
    EXPECT_EQ(get.le, 0);
    get = std::get<GetData>(ParsePseudoApdu(Hex("FF CA 01 00 04")));
    EXPECT_TRUE(get.historicalBytes);
    EXPECT_EQ(get.le, 4);
    // The expected length may be missing altogether; the command is then still accepted.
    EXPECT_FALSE(std::get<GetData>(ParsePseudoApdu(Hex("FF CA 00 00"))).historicalBytes);

    // P2 is the slot and the six bytes of the body are the key.
    auto load = std::get<LoadKey>(ParsePseudoApdu(Hex("FF 82 00 01 06 A0 A1 A2 A3 A4 A5")));
    EXPECT_EQ(load.slot, 1);
    EXPECT_EQ(Bytes(load.key.begin(), load.key.end()), Hex("A0 A1 A2 A3 A4 A5"));

    // The body is a version byte, the block in two bytes, the key type and the slot: 01, 00 3F,
    // 61, 01.
    auto auth = std::get<Authenticate>(ParsePseudoApdu(Hex("FF 86 00 00 05 01 00 3F 61 01")));
    EXPECT_EQ(auth.block, 0x3F);
    EXPECT_EQ(auth.keyType, 0x61);
    EXPECT_EQ(auth.slot, 1);
    // The high byte of the block comes first, so 01 00 is block 256 and not 1.
    EXPECT_EQ(std::get<Authenticate>(ParsePseudoApdu(Hex("FF 86 00 00 05 01 01 00 60 00"))).block,
              256);

    auto read = std::get<ReadBinary>(ParsePseudoApdu(Hex("FF B0 00 05 10")));
    EXPECT_EQ(read.block, 5);
    EXPECT_EQ(read.length, 16);
    // Without an expected length the parser reports 0 and leaves it to its caller to decide how
    // much to read.
    EXPECT_EQ(std::get<ReadBinary>(ParsePseudoApdu(Hex("FF B0 00 05"))).length, 0);

    auto update = std::get<UpdateBinary>(ParsePseudoApdu(Hex("FF D6 00 06 04 01 02 03 04")));
    EXPECT_EQ(update.block, 6);
    EXPECT_EQ(update.data, Hex("01 02 03 04"));
}

TEST(PseudoApdu, OnlyClassFfIsTheReaders) {
    EXPECT_TRUE(IsPseudoApdu(Hex("FF CA 00 00 00")));
    EXPECT_FALSE(IsPseudoApdu(Hex("00 A4 04 00 00")));
    // An empty command has no class byte to look at and must give false.
    EXPECT_FALSE(IsPseudoApdu(Bytes{}));
}

// ---- status words --------------------------------------------------------------------------

TEST(StatusWords, LibraryStatusToOutcome) {
    struct Case {
        std::uint32_t status;
        CardStep step;
        Verdict verdict;
        std::uint16_t sw;
    } cases[] = {
        {0x0000, CardStep::Read, Verdict::Answer, sw::kOk},
        {0x0006, CardStep::Authenticate, Verdict::Answer, sw::kNoInformation},
        {0x0007, CardStep::Authenticate, Verdict::Answer, sw::kNoInformation},
        {0x0007, CardStep::Read, Verdict::Answer, sw::kSecurityNotSatisfied},
        {0x0008, CardStep::Write, Verdict::Answer, sw::kSecurityNotSatisfied},
        {0x000A, CardStep::Write, Verdict::Answer, sw::kSecurityNotSatisfied},
        {0x0004, CardStep::Read, Verdict::Answer, sw::kWrongParameters},
        {0x0001, CardStep::Write, Verdict::Answer, sw::kNoInformation},
        {0x00FF, CardStep::Read, Verdict::CardGone, sw::kOk},
        {0x00FF, CardStep::Authenticate, Verdict::CardGone, sw::kOk},
        {0x1001, CardStep::Read, Verdict::ReaderGone, sw::kOk},
        {0x1000, CardStep::Write, Verdict::ReaderGone, sw::kOk},
        {0x1004, CardStep::Read, Verdict::Communication, sw::kOk},
        {0x1005, CardStep::Authenticate, Verdict::Communication, sw::kOk},
        {0x1007, CardStep::Write, Verdict::Communication, sw::kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status << " step " << int(c.step));
        const StatusOutcome o = MapCardStatus(c.status, c.step);
        EXPECT_EQ(o.verdict, c.verdict);
        // The status word counts only with the verdict Answer. The kOk in the other rows is there
        // to fill the column and is not compared.
        if (c.verdict == Verdict::Answer) {
            EXPECT_EQ(o.sw, c.sw);
        }
    }
}

// There is no step and no status word here, just the verdict. Any other status than success ends
// the exchange, even a low one such as 0x0D, which counts as a communication error.
TEST(StatusWords, AnApduExchangePassesOnlySuccess) {
    EXPECT_EQ(MapExchangeStatus(0), Verdict::Answer);
    EXPECT_EQ(MapExchangeStatus(0xFF), Verdict::CardGone);
    EXPECT_EQ(MapExchangeStatus(0x1001), Verdict::ReaderGone);
    EXPECT_EQ(MapExchangeStatus(0x1004), Verdict::Communication);
    EXPECT_EQ(MapExchangeStatus(0x0D), Verdict::Communication);
}

// ---- device names --------------------------------------------------------------------------

TEST(DeviceName, UsbNamesFromHotplug) {
    // In this form the interface stands before the path, and the last two path parts are bus and
    // address: 001/005 gives 1 and 5. The ids are hexadecimal.
    auto udev = ParseUsbName("usb:0483/5750:libudev:0:/dev/bus/usb/001/005");
    ASSERT_TRUE(udev.has_value());
    EXPECT_EQ(udev->vendor, 0x0483);
    EXPECT_EQ(udev->product, 0x5750);
    EXPECT_EQ(udev->interface, 0);
    EXPECT_EQ(udev->bus, 1);
    EXPECT_EQ(udev->address, 5);
    // This form ends in bus, address and interface, so 3:12:1 has its interface last. The numbers
    // are decimal, while the id 57a0 is hexadecimal and may be in lower case.
    auto libusb = ParseUsbName("usb:0483/57a0:libusb-1.0:3:12:1");
    ASSERT_TRUE(libusb.has_value());
    EXPECT_EQ(libusb->product, 0x57A0);
    EXPECT_EQ(libusb->bus, 3);
    EXPECT_EQ(libusb->address, 12);
    EXPECT_EQ(libusb->interface, 1);
    // One bad part refuses the whole name: a missing tail, a vendor id of three digits, an
    // interface that is no number, a path without bus and address, or a wrong separator between
    // the ids.
    for (const char* bad :
         {"usb:0483/5750", "usb:483/5750:libudev:0:/dev/bus/usb/001/005",
          "usb:0483/5750:libudev:x:/dev/bus/usb/001/005", "usb:0483/5750:libudev:0:/dev/hidraw0",
          "usb:0483/5750:libudev:0:/dev/bus/usb/001", "usb:0483-5750:libudev:0:/dev/bus/usb/1/5",
          "/dev/ttyUSB0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseUsbName(bad).has_value());
    }
}

// Text after the colon sets the line, and missing settings are filled in: "9600" becomes
// "9600,N,8,1". A colon with nothing after it, or nothing before it, is refused and not replaced
// by the default.
TEST(DeviceName, PathsAndLineSettings) {
    struct Case {
        const char* name;
        const char* path;  // empty: refused
        const char* mode;
    } cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0", kDefaultSerialMode},
        {"/dev/ttyUSB0:115200,N,8,1", "/dev/ttyUSB0", "115200,N,8,1"},
        {"/dev/ttyUSB0:9600", "/dev/ttyUSB0", "9600,N,8,1"},
        {"/dev/ttyUSB0:9600,E,8,1", "/dev/ttyUSB0", "9600,E,8,1"},
        {"\"/dev/ttyUSB0:9600,E,8,1\"", "/dev/ttyUSB0", "9600,E,8,1"},  // quoted in reader.conf
        {"\"\"", "", ""},
        {"/dev/pts/3", "/dev/pts/3", kDefaultSerialMode},
        {"/dev/ttyUSB0:", "", ""},
        {":9600,N,8,1", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the root of the sysfs tree. These names need no lookup there, so
        // a root that does not exist keeps the result independent of the machine's real devices.
        auto target = ResolveDeviceName(c.name, "/nonexistent");
        if (std::string(c.path).empty()) {
            EXPECT_FALSE(target.has_value());
            // There is no target to dereference in a refused case, so the loop goes on to the next
            // one.
            continue;
        }
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->path, c.path);
        EXPECT_EQ(target->mode, c.mode);
    }
}

// A sysfs tree as the kernel lays it out for two USB HID devices, each with a hidraw node.
class FakeSysfs : public testing::Test {
  protected:
    void SetUp() override {
        // The test's name keeps two tests from sharing a tree. The seed can be the same in two
        // runs, so whatever an interrupted run left behind is removed before the tree is built.
        root_ = std::filesystem::path(testing::TempDir()) /
                ("sysfs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        // The two devices share the bus and the vendor but differ in address, product and
        // interface, so a lookup that ignores one of these can be caught. The second node is
        // hidraw3, which shows that the number does not follow from the order.
        AddDevice("1-1", 1, 5, "0483", "5750", 0, "0003:0483:5750.0001", "hidraw0");
        AddDevice("1-2", 1, 7, "0483", "5751", 1, "0003:0483:5751.0002", "hidraw3");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    void Write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        // The newline mirrors real sysfs files, whose values end in one, so the code that reads
        // them has to cope with it. The temporary stream closes at the end of the statement, so
        // the file is complete on return.
        std::ofstream(file) << text << "\n";
    }
    // Builds the chain device, interface, HID directory, each inside the one before, then links
    // the hidraw node to the HID directory. From there the interface number is one level up, and
    // the bus, address and ids are two levels up.
    void AddDevice(const std::string& port, int bus, int address, const std::string& vendor,
                   const std::string& product, int interface, const std::string& hid,
                   const std::string& node) {
        const auto usb = root_ / "devices/pci0000:00/usb1" / port;
        Write(usb / "busnum", std::to_string(bus));
        Write(usb / "devnum", std::to_string(address));
        Write(usb / "idVendor", vendor);
        Write(usb / "idProduct", product);
        // The kernel names an interface directory port:configuration.interface, for example
        // 1-2:1.1; the configuration is fixed at 1 here.
        const auto iface = usb / (port + ":1." + std::to_string(interface));
        // The file holds two digits. The "0" in front gives that for interfaces 0 to 9 only.
        Write(iface / "bInterfaceNumber", "0" + std::to_string(interface));
        const auto hidDir = iface / hid;
        Write(hidDir / "uevent", "HID_ID=0003:0000" + vendor + ":0000" + product);
        std::filesystem::create_directories(root_ / "class/hidraw" / node);
        // The node's directory must exist before the link can be made in it. The link stores the
        // target path as given, so it resolves only while root_ is an absolute path.
        std::filesystem::create_directory_symlink(hidDir, root_ / "class/hidraw" / node / "device");
    }

    // Plays the part of /sys and is handed to ResolveDeviceName as its root.
    std::filesystem::path root_;
};

// A match needs bus, address, ids and interface all at once. The second and third rows name the
// same device in the two forms and must lead to the same node. Each refused row changes one thing:
// interface 0 where the device has 1, address 7 with the ids of the device at 5, or bus 2.
TEST_F(FakeSysfs, UsbNameMapsToItsHidrawNode) {
    struct Case {
        const char* name;
        const char* node;  // empty: none
    } cases[] = {
        {"usb:0483/5750:libudev:0:/dev/bus/usb/001/005", "/dev/hidraw0"},
        {"usb:0483/5751:libudev:1:/dev/bus/usb/001/007", "/dev/hidraw3"},
        {"usb:0483/5751:libusb-1.0:1:7:1", "/dev/hidraw3"},
        {"usb:0483/5751:libudev:0:/dev/bus/usb/001/007", ""},  // another interface
        {"usb:0483/5750:libudev:0:/dev/bus/usb/001/007", ""},  // ids of another device
        {"usb:0483/5750:libudev:0:/dev/bus/usb/002/005", ""},  // another bus
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing under /dev is opened or needs to exist: the node's name comes from the tree
        // under root_.
        auto target = ResolveDeviceName(c.name, root_.string());
        // Where a node is expected, value_or() below puts a default target in place of a missing
        // one, so the comparison reports a mismatch instead of reading an empty optional.
        if (std::string(c.node).empty())
            EXPECT_FALSE(target.has_value());
        else
            EXPECT_EQ(target.value_or(ReaderTarget{}).path, c.node);
    }
}

}  // namespace
}  // namespace pcsc
