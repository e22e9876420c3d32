// The device list over a fake sysfs tree and the environment's lists, and the connection
// exports against real ptys and virtual HID sockets.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "../../link/port/cx_comm.h"
#include "../../link/port/cx_hid.h"
#include "../../link/src/devices.h"
#include "../../link/src/exchange.h"
#include "../../link/src/link.h"
#include "../../link/src/routines.h"
#include "lumarc.h"
#include "peers.h"

namespace lumarc::test {
namespace {

// A sysfs tree with tty and hidraw entries as the kernel lays them out.
class FakeSysfs {
  public:
    // A tty without a `device` link stands for a virtual terminal and must stay out of the list.
    // `type` is written only when given, which lets a test tell a port type of "0" (dropped by the
    // scan) from no `type` file at all (kept, as with ttyUSB2).
    void Tty(const std::string& name, bool hardware, const std::string& type = "") {
        dir.Mkdir("class/tty/" + name);
        if (hardware) {
            dir.Symlink("../../../devices/platform/" + name, "class/tty/" + name + "/device");
        }
        if (!type.empty()) {
            dir.Write("class/tty/" + name + "/type", type + "\n");
        }
    }

    // A hidraw node whose HID device hangs below a USB device (when `usbProduct` is given).
    void Hidraw(const std::string& name, const std::string& hidId, const std::string& hidName,
                std::optional<std::string> usbProduct) {
        // The HID directory sits two levels below the directory that holds `idVendor` and
        // `product`, so the scan has to climb from the hidraw node's `device` link to find the
        // product string.
        const std::string usb = "devices/usb1/" + name;
        const std::string hid = usb + "/1-1:1.0/" + hidId;
        dir.Write(hid + "/uevent", "DRIVER=hid-generic\nHID_ID=" + hidId + "\nHID_NAME=" + hidName +
                                       "\nHID_PHYS=usb-1/input0\n");
        // No value means no USB parent, as for a Bluetooth reader; an empty string means a USB
        // parent whose product text is blank. `idVendor` stays 0483 whatever `hidId` says, so
        // dropping the node with HID_ID vendor 0484 shows that the vendor is judged by HID_ID.
        if (usbProduct) {
            dir.Write(usb + "/idVendor", "0483\n");
            dir.Write(usb + "/product", *usbProduct + "\n");
        }
        dir.Symlink(dir.Path() + "/" + hid, "class/hidraw/" + name + "/device");
    }

    // Both lists are colon-separated, and an empty one adds no entries. The short describe timeout
    // bounds how long a scan waits for a socket peer that never answers.
    ScanSources Sources(std::string serial = "", std::string sockets = "") const {
        ScanSources s;
        s.sysRoot = dir.Path();
        s.serialPorts = std::move(serial);
        s.hidSockets = std::move(sockets);
        s.describeTimeoutMs = 200;
        return s;
    }

    TempDir dir;
};

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < RF_GetDevCount(); ++i) {
        names.emplace_back(RF_GetDevName(i));
    }
    return names;
}

// Calls the scan beneath the exports so that a test can supply its own sources, and therefore has
// to take the export mutex itself. The lock is released on return, before the test goes on to call
// RF_ functions.
uint32_t Refresh(const ScanSources& sources) {
    std::lock_guard guard(ExportMutex());
    return RefreshDevices(sources);
}

// Answers the describe request with the given identity and acknowledges output reports; other
// requests get no reply. The captures are copies because the handler outlives this call.
HidPeer::Handler Describing(uint16_t vendor, uint16_t product, std::string name) {
    return [=](const Bytes& r) -> std::optional<Bytes> {
        if (r[0] == 'D')
            return HidPeer::Describe(vendor, product, name);
        if (r[0] == 'O')
            return Bytes{'O', 0};
        return std::nullopt;
    };
}

// Expected order: sysfs ttys, listed serial ports, hidraw nodes, then sockets. Numbers in names
// sort by value, so ttyUSB2 precedes ttyUSB10 and hidraw3 precedes hidraw10. The HID entries that
// survive have vendor 0483 and a product id with high byte 57: 57A0 passes, 0057 does not. The
// keyboard, the mute peer and the nonexistent socket leave no entry and do not fail the scan.
TEST(DeviceList, SerialThenHidInOrderWithNames) {
    FakeSysfs sys;
    sys.Tty("tty0", false);
    sys.Tty("ttyS0", true, "0");  // legacy entry, no UART behind it
    sys.Tty("ttyS1", true, "4");
    sys.Tty("ttyUSB10", true);
    sys.Tty("ttyUSB2", true);
    sys.Tty("ttyACM0", true);
    sys.Hidraw("hidraw0", "0003:00000483:00005750", "Maker Reader", std::string("QM318 Reader"));
    sys.Hidraw("hidraw1", "0003:00000484:00005750", "Other vendor", std::string("Mouse"));
    sys.Hidraw("hidraw2", "0003:00000483:00000057", "Low product id", std::string("Pad"));
    sys.Hidraw("hidraw3", "0005:00000483:000057A0", "Bluetooth Reader", std::nullopt);
    sys.Hidraw("hidraw10", "0003:00000483:00005701", "", std::string(""));
    HidPeer reader(Describing(0x0483, 0x5751, "Virtual Reader"));
    HidPeer unnamed(Describing(0x0483, 0x57FF, ""));
    HidPeer keyboard(Describing(0x046D, 0xC31C, "Keyboard"));
    HidPeer mute([](const Bytes&) { return std::nullopt; });

    ASSERT_EQ(Refresh(sys.Sources("/dev/pts/7:/dev/pts/8", reader.Path() + ":" + keyboard.Path() +
                                                               ":" + mute.Path() +
                                                               ":/nonexistent:" + unnamed.Path())),
              RF_OK);
    // The USB product string wins over HID_NAME (entry 6), HID_NAME serves when there is no USB
    // parent (entry 7), and the placeholder appears when both are empty (entry 8).
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyUSB2", "/dev/ttyUSB10",
                           "/dev/pts/7", "/dev/pts/8", "QM318 Reader", "Bluetooth Reader",
                           "(Unnamed HID device)", "Virtual Reader", "(Unnamed HID device)"}));
    EXPECT_STREQ(RF_GetDevPath(0), "/dev/ttyACM0");
    EXPECT_STREQ(RF_GetDevPath(6), "/dev/hidraw0");
    EXPECT_STREQ(RF_GetDevPath(8), "/dev/hidraw10");
    EXPECT_EQ(RF_GetDevPath(9), reader.Path());
    EXPECT_EQ(RF_GetDevType(5), RF_DEV_SERIAL);
    EXPECT_EQ(RF_GetDevType(6), RF_DEV_HID);
    // Eleven entries occupy indexes 0 to 10, so 11 is the first one out of range: the type is 0
    // and the texts are null.
    EXPECT_EQ(RF_GetDevType(11), 0);
    EXPECT_EQ(RF_GetDevName(11), nullptr);
    EXPECT_EQ(RF_GetDevPath(11), nullptr);
    EXPECT_EQ(RF_GetDevType(0xFFFFFFFFu), 0);
    EXPECT_EQ(OpenIndex(), -1);
}

TEST(DeviceList, NothingFound) {
    FakeSysfs sys;
    sys.Tty("tty1", false);
    EXPECT_EQ(Refresh(sys.Sources()), RF_FAIL);
    EXPECT_EQ(RF_GetDevCount(), 0u);
    EXPECT_EQ(RF_GetDevName(0), nullptr);
    // A missing tree is the same as an empty one.
    ScanSources none;
    none.sysRoot = "/nonexistent";
    EXPECT_EQ(Refresh(none), RF_FAIL);
}

// 49 ports and two readers make 51 candidates, so the second reader is dropped and "First" takes
// index 49. The colon after the last port adds no empty entry.
TEST(DeviceList, FiftyEntriesAtMost) {
    FakeSysfs sys;
    sys.Hidraw("hidraw0", "0003:00000483:00005750", "", std::string("First"));
    sys.Hidraw("hidraw1", "0003:00000483:00005750", "", std::string("Second"));
    std::string ports;
    for (int i = 0; i < 49; ++i)
        ports += "/dev/fake" + std::to_string(i) + ":";
    ASSERT_EQ(Refresh(sys.Sources(ports)), RF_OK);
    ASSERT_EQ(RF_GetDevCount(), 50u);
    EXPECT_STREQ(RF_GetDevName(48), "/dev/fake48");
    EXPECT_STREQ(RF_GetDevName(49), "First");

    // With 60 ports the serial entries alone fill the list, and no HID reader gets a place.
    for (int i = 49; i < 60; ++i)
        ports += "/dev/fake" + std::to_string(i) + ":";
    ASSERT_EQ(Refresh(sys.Sources(ports)), RF_OK);
    EXPECT_EQ(RF_GetDevCount(), 50u);
    EXPECT_EQ(RF_GetDevType(49), RF_DEV_SERIAL);
}

// The reader scan has its own limit of 64, above the 50 of the device list. Reader 63 comes last
// only if nodes are put in numeric order before the cut; sorted as text, the 64th of these 70
// would be hidraw66.
TEST(DeviceList, SixtyFourReadersAtMost) {
    FakeSysfs sys;
    for (int i = 0; i < 70; ++i) {
        sys.Hidraw("hidraw" + std::to_string(i), "0003:00000483:00005750", "",
                   "Reader " + std::to_string(i));
    }
    auto readers = ListHidReaders(sys.Sources(), kMaxHidReaders);
    ASSERT_EQ(readers.size(), 64u);
    EXPECT_EQ(readers.back().product, "Reader 63");
    ASSERT_EQ(Refresh(sys.Sources()), RF_OK);
    EXPECT_EQ(RF_GetDevCount(), 50u);
}

TEST(DeviceList, LongTexts) {
    FakeSysfs sys;
    // A product string cut to the name field, never inside a character.
    std::string product(247, 'x');
    // The string is 247 + 2 + 2 = 251 bytes. The expected name has 249: the first two-byte
    // character survives whole and the second goes entirely.
    product += "\xC3\xA9\xC3\xA9";  // two two-byte characters across byte 249
    sys.Hidraw("hidraw0", "0003:00000483:00005750", "", product);
    // A path that does not fit its field is left out rather than cut.
    std::string longPath = "/dev/" + std::string(300, 'p');
    ASSERT_EQ(Refresh(sys.Sources(longPath + ":/dev/short")), RF_OK);
    ASSERT_EQ(RF_GetDevCount(), 2u);
    EXPECT_STREQ(RF_GetDevName(0), "/dev/short");
    EXPECT_EQ(std::string(RF_GetDevName(1)), std::string(247, 'x') + "\xC3\xA9");
}

// The connection exports against a pty (entry 0) and a virtual HID reader (entry 1).
class Connection : public ::testing::Test {
  protected:
    // Resulting indexes: 0 is the pty, 1 a serial path that does not exist, 2 and 3 the two HID
    // peers. Entry 1 is listed all the same, since paths from the serial list are not probed
    // during the scan; the tests use it for a failing open.
    void SetUp() override {
        ASSERT_EQ(Refresh(sys.Sources(pty.SlavePath() + ":/dev/lumarc-missing",
                                      hid.Path() + ":" + hid2.Path())),
                  RF_OK);
        ASSERT_EQ(RF_GetDevCount(), 4u);
        HidPort().SetAnswerTimeout(300);
    }
    // The ports and the link are shared by the whole process, so a connection left open would leak
    // into the next test. This runs before the fixture's peers are destroyed.
    void TearDown() override { RF_DisconnectDev(); }

    // Each HID input request gets `reply` as its report.
    static HidPeer::Handler Answering(Bytes* reply) {
        // Captures the pointer, not the bytes, so a test can set or change the reply after the
        // peer has started.
        return [reply](const Bytes& r) -> std::optional<Bytes> {
            if (r[0] == 'D')
                return HidPeer::Describe(0x0483, 0x5750, "Reader");
            if (r[0] == 'O')
                return Bytes{'O', 0};
            // The two leading bytes belong to the socket exchange; the report itself starts with
            // the first byte of `reply`.
            Bytes answer{'I', 0};
            answer.insert(answer.end(), reply->begin(), reply->end());
            return answer;
        };
    }
    // Returns the output reports received since the peer was created, without the leading 'O'. The
    // list accumulates, so a second exchange in the same test is found at index 1.
    std::vector<Bytes> Outputs(HidPeer& peer) {
        std::vector<Bytes> out;
        for (auto& r : peer.Requests()) {
            if (r[0] == 'O')
                out.emplace_back(r.begin() + 1, r.end());
        }
        return out;
    }

    FakeSysfs sys;
    PtyPeer pty;
    // The reply buffers are declared before the peers whose handlers point to them, so they are
    // built first and destroyed last. Keep that order.
    Bytes hidReply;
    Bytes hid2Reply;
    HidPeer hid{Answering(&hidReply)};
    HidPeer hid2{Answering(&hid2Reply)};
    uint8_t reply[kFrameBufferSize];
    // Starts at a value no successful exchange gives, so an expected length of 0 or 1 proves that
    // the call wrote it.
    int32_t replyLength = -1;
};

TEST_F(Connection, NotConnected) {
    const uint8_t f1 = 0xF1;
    EXPECT_EQ(RF_Data_Transcive(&f1, 1, reply, &replyLength), RF_ERR_NOT_CONNECTED);
    EXPECT_EQ(RF_DisconnectDev(), RF_OK);
    // Not being connected is what the caller learns first, whatever the request.
    EXPECT_EQ(RF_Data_Transcive(&f1, 0, reply, &replyLength), RF_ERR_NOT_CONNECTED);
    EXPECT_EQ(RF_Data_Transcive(nullptr, 1, reply, &replyLength), RF_ERR_NOT_CONNECTED);
    EXPECT_EQ(RF_ConnectDev(4, "9600,N,8,1", 1), RF_ERR_PORT_NOT_OPEN);
    EXPECT_EQ(OpenIndex(), -1);  // an index out of range changes nothing
    EXPECT_EQ(RF_ConnectDev(0xFFFFFFFFu, "9600,N,8,1", 1), RF_ERR_PORT_NOT_OPEN);
}

TEST_F(Connection, SerialProtocol1) {
    ASSERT_EQ(RF_ConnectDev(0, "115200,N,8,1", 1), RF_OK);
    EXPECT_EQ(OpenIndex(), 0);
    EXPECT_TRUE(SerialPort().IsOpen());
    // The length field is low byte first and counts everything after the first byte; the last byte
    // is the XOR of those before it. Request: 04 ^ F1 = F5. Reply: 05 ^ F1 ^ 41 = B5, which leaves
    // one data byte, 41, for the caller.
    pty.Play({Step::ExpectBytes(5), Step::SendBytes({0x00, 0x05, 0x00, 0xF1, 0x41, 0xB5})});
    const uint8_t f1 = 0xF1;
    EXPECT_EQ(RF_Data_Transcive(&f1, 1, reply, &replyLength), RF_OK);
    EXPECT_EQ(pty.Finish(), (Bytes{0x00, 0x04, 0x00, 0xF1, 0xF5}));
    EXPECT_EQ(replyLength, 1);
    EXPECT_EQ(reply[0], 0x41);
    EXPECT_EQ(RF_DisconnectDev(), RF_OK);
    EXPECT_FALSE(SerialPort().IsOpen());
    EXPECT_EQ(RF_Data_Transcive(&f1, 1, reply, &replyLength), RF_ERR_NOT_CONNECTED);
    // Disconnect, then connect again to the same port.
    EXPECT_EQ(RF_ConnectDev(0, "9600,N,8,1", 1), RF_OK);
}

TEST_F(Connection, SerialFailures) {
    for (const char* mode : {"9600,X,8,1", "", "9600,N,8"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(RF_ConnectDev(0, mode, 1), RF_ERR_PORT_NOT_OPEN);
        EXPECT_FALSE(SerialPort().IsOpen());
    }
    EXPECT_EQ(RF_ConnectDev(0, nullptr, 1), RF_ERR_PORT_NOT_OPEN);
    EXPECT_EQ(RF_ConnectDev(0, "12345,N,8,1", 1), RF_ERR_PORT_NOT_OPEN);  // no such rate
    EXPECT_EQ(RF_ConnectDev(1, "9600,N,8,1", 1), RF_ERR_PORT_NOT_OPEN);   // no such device
    // The index is recorded even though the open failed, so `OpenIndex()` alone does not mean that
    // a port is open.
    EXPECT_EQ(OpenIndex(), 1);
    EXPECT_FALSE(SerialPort().IsOpen());
}

// A serial connect that fails leaves the routine chosen by the earlier HID connect in place
// instead of resetting it.
TEST_F(Connection, FailedConnectKeepsTheSelectedRoutine) {
    ASSERT_EQ(RF_ConnectDev(2, "", 1), RF_OK);
    EXPECT_EQ(RF_ConnectDev(0, "bad", 1), RF_ERR_PORT_NOT_OPEN);
    EXPECT_EQ(DefaultLink().CurrentRoutine(), Routine::Hid);
}

// The port is opened before the protocol is refused, so an RF_ERR_PROTOCOL result still leaves a
// handle held, and the caller has to disconnect to release it.
TEST_F(Connection, SerialWithProtocol2StaysOpenButNotConnected) {
    EXPECT_EQ(RF_ConnectDev(0, "9600,N,8,1", 2), RF_ERR_PROTOCOL);
    EXPECT_TRUE(SerialPort().IsOpen());
    const uint8_t request[] = {0x20, 0x01};
    EXPECT_EQ(RF_Data_Transcive(request, 2, reply, &replyLength), RF_ERR_NOT_CONNECTED);
    EXPECT_EQ(RF_DisconnectDev(), RF_OK);
    EXPECT_FALSE(SerialPort().IsOpen());
}

TEST_F(Connection, SerialPortIsExclusive) {
    ASSERT_EQ(RF_ConnectDev(0, "9600,N,8,1", 1), RF_OK);
    CxComm other;
    other.SetName(pty.SlavePath());
    EXPECT_FALSE(other.Open());
}

TEST_F(Connection, HidProtocol1And2Split) {
    // Protocol 2 reply: after the report's first byte and the AA AA AA 96 69 preamble comes a
    // length with the high byte first, 00 05, counting the four bytes 00 00 90 7E and the
    // checksum. Only 7E is handed to the caller.
    hidReply = Bytes{
        0x00, 0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x05, 0x00, 0x00, 0x90, 0x7E, 0x05 ^ 0x90 ^ 0x7E};
    ASSERT_EQ(RF_ConnectDev(2, nullptr, 2), RF_OK);
    const uint8_t f1 = 0xF1;
    // Protocol 2 needs at least two request bytes. The refusal happens before anything is sent,
    // which is why a single output report is counted below.
    EXPECT_EQ(RF_Data_Transcive(&f1, 1, reply, &replyLength), RF_ERR_LENGTH);
    const uint8_t request[] = {0x20, 0x01};
    EXPECT_EQ(RF_Data_Transcive(request, 2, reply, &replyLength), RF_OK);
    EXPECT_EQ(replyLength, 1);
    EXPECT_EQ(reply[0], 0x7E);
    auto out = Outputs(hid);
    ASSERT_EQ(out.size(), 1u);
    // Length 3 covers the two request bytes and the checksum, 03 ^ 20 ^ 01 = 22. Only the first 11
    // bytes of the report are compared.
    EXPECT_EQ(Bytes(out[0].begin(), out[0].begin() + 11),
              (Bytes{0x00, 0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0x20, 0x01, 0x22}));

    // Once disconnected, a request that only protocol 2 would refuse is "not connected".
    EXPECT_EQ(RF_DisconnectDev(), RF_OK);
    EXPECT_EQ(RF_Data_Transcive(&f1, 1, reply, &replyLength), RF_ERR_NOT_CONNECTED);

    // The same reader under protocol 1: the first byte is the command.
    hidReply = Frame1(0, 0xF1, {0x41});
    ASSERT_EQ(RF_ConnectDev(2, "", 1), RF_OK);
    EXPECT_EQ(RF_Data_Transcive(&f1, 1, reply, &replyLength), RF_OK);
    out = Outputs(hid);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(Bytes(out[1].begin(), out[1].begin() + 5), (Bytes{0x00, 0x04, 0x00, 0xF1, 0xF5}));
}

TEST_F(Connection, HidReaderGoneSinceTheScan) {
    {
        // The peer lives just long enough to be listed; leaving the block destroys it, so entry 0
        // then names a socket nobody serves.
        HidPeer gone(Answering(&hidReply));
        ASSERT_EQ(Refresh(sys.Sources("", gone.Path())), RF_OK);
    }
    EXPECT_EQ(RF_ConnectDev(0, "", 1), RF_ERR_PORT_NOT_OPEN);
    EXPECT_FALSE(HidPort().IsOpen());
    EXPECT_EQ(DefaultLink().CurrentRoutine(), Routine::NotConnected);
}

// As with serial, the device is opened before the protocol number is rejected, and it stays open
// until a disconnect.
TEST_F(Connection, HidWithUnknownProtocol) {
    EXPECT_EQ(RF_ConnectDev(2, "", 3), RF_ERR_PROTOCOL);
    EXPECT_TRUE(HidPort().IsOpen());
    const uint8_t f1 = 0xF1;
    EXPECT_EQ(RF_Data_Transcive(&f1, 1, reply, &replyLength), RF_ERR_NOT_CONNECTED);
    EXPECT_EQ(RF_DisconnectDev(), RF_OK);
    EXPECT_FALSE(HidPort().IsOpen());
}

// Switches readers without a disconnect in between. The request must reach only the second peer,
// so an already open HID port must not be reused for a different entry.
TEST_F(Connection, ConnectingAnotherHidReaderOpensIt) {
    ASSERT_EQ(RF_ConnectDev(2, "", 1), RF_OK);
    hid2Reply = Frame1(0, 0xF1, {});
    ASSERT_EQ(RF_ConnectDev(3, "", 1), RF_OK);
    const uint8_t f1 = 0xF1;
    EXPECT_EQ(RF_Data_Transcive(&f1, 1, reply, &replyLength), RF_OK);
    EXPECT_EQ(Outputs(hid).size(), 0u);
    EXPECT_EQ(Outputs(hid2).size(), 1u);
}

TEST_F(Connection, ScanUnderALiveConnection) {
    hidReply = Bytes{0x00, 0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x04, 0x00, 0x00, 0x90, 0x94};
    ASSERT_EQ(RF_ConnectDev(2, "", 2), RF_OK);
    // Any nonzero value would do: the scan has to set it back to 0.
    FrameSequence() = 9;
    ASSERT_EQ(Refresh(sys.Sources(pty.SlavePath(), hid.Path())), RF_OK);
    // A new scan forgets which index is open, because the entries may have moved, but the port and
    // its framing stay in use.
    EXPECT_EQ(OpenIndex(), -1);
    EXPECT_EQ(FrameSequence(), 0);
    // The connection still frames protocol 2 requests as protocol 2.
    const uint8_t request[] = {0x20, 0x01};
    EXPECT_EQ(RF_Data_Transcive(request, 2, reply, &replyLength), RF_OK);
    EXPECT_EQ(replyLength, 0);
    // And a disconnect still closes it.
    EXPECT_EQ(RF_DisconnectDev(), RF_OK);
    EXPECT_FALSE(HidPort().IsOpen());
}

// Each request is framed as 6 bytes (first byte, two length bytes, 30, tag, checksum), so 40
// exchanges put 240 bytes on the line. The script sends each reply only after 6 more bytes have
// arrived.
TEST_F(Connection, ExportsNeverInterleaveFrames) {
    // Two threads share one serial reader; each request must meet its own reply.
    constexpr int kPerThread = 20;
    std::vector<Step> script;
    for (int i = 0; i < 2 * kPerThread; ++i) {
        script.push_back(Step::ExpectBytes(6));
        script.push_back(Step::SendBytes(Frame1(0, 0x30, {0x00})));
    }
    ASSERT_EQ(RF_ConnectDev(0, "115200,N,8,1", 1), RF_OK);
    pty.Play(script);
    std::atomic<int> failures{0};
    auto worker = [&failures](uint8_t tag) {
        for (int i = 0; i < kPerThread; ++i) {
            const uint8_t request[] = {0x30, tag};
            uint8_t answer[kFrameBufferSize];
            int32_t n = 0;
            if (RF_Data_Transcive(request, 2, answer, &n) != RF_OK || n != 1) {
                ++failures;
            }
        }
    };
    // The two tags make a mixed frame visible: if bytes from both threads were interleaved, some
    // 6-byte slice below would match neither expected frame.
    std::thread a(worker, 0xA1), b(worker, 0xB2);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    Bytes received = pty.Finish();
    ASSERT_EQ(received.size(), 6u * 2 * kPerThread);
    for (size_t i = 0; i < received.size(); i += 6) {
        Bytes one(received.begin() + static_cast<long>(i),
                  received.begin() + static_cast<long>(i) + 6);
        EXPECT_TRUE(one == Frame1(0, 0x30, {0xA1}) || one == Frame1(0, 0x30, {0xB2}));
    }
}

}  // namespace
}  // namespace lumarc::test
