// End to end: the reader link library against the simulator over the real pty and socket.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "lumarc.h"
#include "lumarcsim/simulator.h"

using lumarcsim::Bytes;
using lumarcsim::Fault;
using lumarcsim::FaultKind;
using namespace std::chrono_literals;

namespace {

// Gives each test its own running simulator and points the library at it through two environment
// variables. SetUp finds the indices of the serial and the HID reader, the tests connect to one of
// them, and Send then does a single exchange on that connection.
class Library : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim.Start({}, &error)) << error;
        ::setenv("LUMARC_SERIAL_PORTS", sim.SerialPath().c_str(), 1);
        ::setenv("LUMARC_HID_SOCKETS", sim.HidSocketPath().c_str(), 1);
        // The variables have to be set before this refresh, so that the list it builds can hold
        // the simulator's two devices.
        ASSERT_EQ(RF_RefreshDev(), 0u);
        for (std::uint32_t i = 0; i < RF_GetDevCount(); ++i) {
            // The serial port is told apart by its path and the HID reader by its name, so other
            // devices in the list do no harm. An index left at -1 fails the checks after the loop.
            if (RF_GetDevType(i) == RF_DEV_SERIAL && sim.SerialPath() == RF_GetDevPath(i))
                serial = static_cast<int>(i);
            if (RF_GetDevType(i) == RF_DEV_HID &&
                std::string(RF_GetDevName(i)) == "Lumarc Simulated Reader")
                hid = static_cast<int>(i);
        }
        ASSERT_GE(serial, 0);
        ASSERT_GE(hid, 0);
    }
    void TearDown() override {
        // Disconnects while the simulator still runs: the `sim` member is destroyed after TearDown
        // returns.
        RF_DisconnectDev();
        ::unsetenv("LUMARC_SERIAL_PORTS");
        ::unsetenv("LUMARC_HID_SOCKETS");
    }
    // Returns the library's status. The caller's reply is replaced on status 0 and otherwise keeps
    // its old content, so a test must check the status before it looks at the reply.
    std::uint32_t Send(const Bytes& request, Bytes* reply = nullptr) {
        Bytes buf(2560);
        std::int32_t n = -1;
        std::uint32_t status = RF_Data_Transcive(
            request.data(), static_cast<std::int32_t>(request.size()), buf.data(), &n);
        if (reply && status == 0)
            reply->assign(buf.begin(), buf.begin() + n);
        return status;
    }

    lumarcsim::Simulator sim;
    int serial = -1, hid = -1;
};

const std::string kInfo = "Lumarc Simulated Reader V1.0";

}  // namespace

TEST_F(Library, SerialReaderAnswersAndFaultsBecomeLibraryStatuses) {
    ASSERT_EQ(RF_ConnectDev(static_cast<std::uint32_t>(serial), "9600,N,8,1", 1), 0u);
    Bytes reply;
    ASSERT_EQ(Send({0xF1}, &reply), 0u);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), kInfo);
    ASSERT_EQ(Send({0x10, 0x00}, &reply), 0u);
    EXPECT_EQ(reply, (Bytes{0x12, 0x34, 0x56, 0x78, 0x04, 0x00, 0x08}));
    // All four must leave the field, since another card may answer the request once the first is
    // gone.
    sim.RemoveCard("m1k");
    sim.RemoveCard("ul");
    sim.RemoveCard("m4k");
    sim.RemoveCard("cpu-a");
    EXPECT_EQ(Send({0x10, 0x00}), RF_NO_CARD);

    // A fault to inject and the library status the next exchange must then return.
    struct Case {
        Fault fault;
        std::uint32_t status;
    };
    const Case cases[] = {
        {{FaultKind::BadChecksum}, RF_ERR_CHECKSUM},
        {{FaultKind::WrongEcho}, RF_ERR_ECHO},
        {{FaultKind::Silence}, RF_ERR_TIMEOUT},
        // A reply that stops short of what it announced is a time-out.
        {{FaultKind::LongLen}, RF_ERR_TIMEOUT},
        {{FaultKind::SlowBytes, 0, 0, 80ms}, RF_ERR_TIMEOUT},
        {{FaultKind::HangUp}, RF_ERR_TIMEOUT},
        {{FaultKind::OverLong, 0, 2600}, RF_ERR_LENGTH},
        {{FaultKind::ReaderStatus, 0x42}, 0x42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault.kind));
        // The fault is used up by the one exchange that follows, which is why the second Send of
        // the round expects 0. A reader status such as 0x42 passes through the library unchanged.
        sim.InjectFault(c.fault);
        EXPECT_EQ(Send({0xF1}), c.status);
        // A slow reader may still be sending; the next exchange discards what is left.
        ASSERT_TRUE(sim.WaitForReplies(sim.Frames().size(), 5s));
        EXPECT_EQ(Send({0xF1}), 0u) << "the next exchange starts afresh";
    }
}

TEST_F(Library, HidReaderSpeaksBothProtocols) {
    ASSERT_EQ(RF_ConnectDev(static_cast<std::uint32_t>(hid), "", 1), 0u);
    Bytes reply;
    ASSERT_EQ(Send({0xF1}, &reply), 0u);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), kInfo);
    // Sixteen Ultralight pages: a frame of 70 bytes in two output reports.
    sim.RemoveCard("m1k");
    // With the first card gone, this request has to succeed before the write can address the
    // Ultralight card.
    ASSERT_EQ(Send({0x10, 0x01}), 0u);
    Bytes write{0x1B, 0x04};
    for (int i = 0; i < 48; ++i)
        write.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(Send(write), 0u);
    // Page 4 starts at byte 16, four bytes a page. The 48 values 0 to 47 thus end at byte 63, the
    // last byte of page 15.
    EXPECT_EQ(sim.Card("ul")->spec.memory[16 + 47], 47);
    sim.InjectFault({FaultKind::LongLen});
    // The same fault is a time-out on the serial port; over HID it is expected as a length error.
    EXPECT_EQ(Send({0xF1}), RF_ERR_LENGTH);
    RF_DisconnectDev();

    // The last argument picks the protocol, so the test disconnects and connects again to change
    // it. Requests now start with two command bytes.
    ASSERT_EQ(RF_ConnectDev(static_cast<std::uint32_t>(hid), "", 2), 0u);
    ASSERT_EQ(Send({0x20, 0x01}, &reply), 0u);
    ASSERT_EQ(Send({0x20, 0x02}, &reply), 0u);
    ASSERT_EQ(Send({0x30, 0x01}, &reply), 0u);
    const auto photo = sim.Card("idcard")->spec.photo;
    // The reply holds 4 bytes, then 256, then the photo, which therefore starts at offset 260. The
    // size is asserted first so that the iterator arithmetic below stays inside the vector.
    ASSERT_EQ(reply.size(), 4u + 256u + photo.size());
    EXPECT_EQ(Bytes(reply.begin() + 260, reply.end()), photo);
    ASSERT_EQ(Send({0xF0, 0xF1}, &reply), 0u);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), kInfo);
    sim.RemoveCard("idcard");
    EXPECT_EQ(Send({0x20, 0x01}), RF_NO_CARD);
}
