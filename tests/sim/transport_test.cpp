// The simulator over its real transports: the pty (protocol 1) and the virtual HID socket
// (protocols 1 and 2), the fault kinds and the received-frames log.
#include <gtest/gtest.h>

#include <thread>

#include "client.h"
#include "lumarcsim/simulator.h"

using lumarcsim::Fault;
using lumarcsim::FaultKind;
using lumarcsim::Simulator;
using simtest::Bytes;
namespace st = lumarcsim::status;
using namespace std::chrono_literals;

namespace {

class Transports : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim.Start({}, &error)) << error;
    }
    Simulator sim;
};

const std::string kInfo = "Lumarc Simulated Reader V1.0";

}  // namespace

TEST_F(Transports, SerialAnswersAndSurvivesReopen) {
    {
        simtest::SerialClient c(sim.SerialPath());
        ASSERT_TRUE(c.ok());
        c.Send({0x00, 0x04, 0x00, 0xF1, 0xF5});
        auto r = simtest::DecodeP1(c.ReadFrame(), 0xF1);
        ASSERT_TRUE(r.complete);
        EXPECT_EQ(std::string(r.data.begin(), r.data.end()), kInfo);
    }
    // The engine keeps its own slave open, so a client that reopens loses nothing.
    simtest::SerialClient again(sim.SerialPath());
    auto r = again.Exchange(0x10, {0x00});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.data, (Bytes{0x12, 0x34, 0x56, 0x78, 0x04, 0x00, 0x08}));
    // Garbage before a frame is skipped; a damaged frame gets the reader's refusal.
    again.Send({0xFF, 0xFF, 0x00});
    r = again.Exchange(0xF1);
    EXPECT_EQ(r.status, 0);
    Bytes bad = simtest::P1(0xF1);
    bad.back() ^= 1;
    again.Send(bad);
    EXPECT_EQ(simtest::DecodeP1(again.ReadFrame(), 0xF1).status, st::kFrameDamaged);

    auto frames = sim.Frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].command, 0xF1);
    EXPECT_TRUE(frames[0].intact);
    EXPECT_FALSE(frames[3].intact);
    EXPECT_EQ(frames[1].data, Bytes{0x00});
    EXPECT_EQ(frames[0].transport, lumarcsim::Transport::Serial);
}

TEST_F(Transports, HidDescribesItselfAndCarriesBothProtocols) {
    simtest::HidClient h(sim.HidSocketPath());
    ASSERT_TRUE(h.ok());
    Bytes d = h.Ask({'D'});
    ASSERT_GE(d.size(), 5u);
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 5), (Bytes{'D', 0x04, 0x83, 0x57, 0x50}));
    EXPECT_EQ(std::string(d.begin() + 5, d.end()), "Lumarc Simulated Reader");

    auto r = h.ExchangeP1(0xF1, {}, 7);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), kInfo);
    EXPECT_EQ(sim.Frames().back().sequence, 7);

    // A 70-byte frame (16 Ultralight pages) travels in two output reports.
    ASSERT_EQ(h.ExchangeP1(0x10, {0x01}).status, 0);  // the MIFARE card answers first
    sim.RemoveCard("m1k");
    ASSERT_EQ(h.ExchangeP1(0x10, {0x01}).status, 0);
    Bytes pages{0x00};
    for (int i = 0; i < 64; ++i)
        pages.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(h.ExchangeP1(0x1B, pages).status, st::kLocked) << "pages 0 and 1 are fixed";
    ASSERT_EQ(h.ExchangeP1(0x10, {0x00}).status, 0) << "the refusal sent the card back to IDLE";
    Bytes upper{0x04};
    for (int i = 0; i < 48; ++i)
        upper.push_back(static_cast<std::uint8_t>(0xC0 + i));
    ASSERT_EQ(h.ExchangeP1(0x1B, upper).status, 0);
    auto ul = sim.Card("ul")->spec.memory;
    EXPECT_EQ(Bytes(ul.begin() + 16, ul.end()), Bytes(upper.begin() + 1, upper.end()));
    EXPECT_EQ(sim.Frames().back().raw.size(), 4u + 49u + 1u);

    // Protocol 2: the protocol 1 commands as CMD F0, and the identity card.
    Bytes reply;
    EXPECT_EQ(h.ExchangeP2(0x00F1, {}, &reply), 0x90);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), kInfo);
    EXPECT_EQ(sim.Frames().back().command, 0xF0F1);
    EXPECT_EQ(h.ExchangeP2(0x2001, {}, &reply), 0x9F);
    EXPECT_EQ(h.ExchangeP2(0x2002, {}, &reply), 0x90);
    EXPECT_EQ(h.ExchangeP2(0x3010, {}, &reply), 0x90);
    EXPECT_EQ(reply.size(), 6u + 256u + 1024u + 1024u) << "a reply far longer than one report";
    sim.RemoveCard("idcard");
    EXPECT_EQ(h.ExchangeP2(0x2001, {}, &reply), 0xFF);
    EXPECT_EQ(h.ExchangeP2(0x1234, {}, &reply), st::kUnknownCommand);
}

TEST_F(Transports, SerialFaultKinds) {
    simtest::SerialClient c(sim.SerialPath());
    const std::size_t normal = 4 + kInfo.size() + 1;
    struct Case {
        const char* name;
        Fault fault;
    };
    const Case cases[] = {
        {"silence", {FaultKind::Silence}},
        {"checksum", {FaultKind::BadChecksum}},
        {"echo", {FaultKind::WrongEcho}},
        {"short", {FaultKind::ShortLen}},
        {"long", {FaultKind::LongLen}},
        {"overlong", {FaultKind::OverLong, 0, 100}},
        {"hangup", {FaultKind::HangUp}},
        {"status", {FaultKind::ReaderStatus, 0x42}},
        {"slow", {FaultKind::SlowBytes, 0, 0, 60ms}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sim.InjectFault(k.fault);
        c.Send(simtest::P1(0xF1));
        Bytes head = c.Read(4, k.fault.kind == FaultKind::Silence ? 300ms : 2000ms);
        Bytes rest = c.Read(4000, 2000ms, 150ms);
        Bytes all = head;
        all.insert(all.end(), rest.begin(), rest.end());
        std::size_t len = all.size() >= 2 ? static_cast<std::size_t>(all[0] << 8 | all[1]) : 0;
        switch (k.fault.kind) {
            case FaultKind::Silence:
                EXPECT_TRUE(all.empty());
                break;
            case FaultKind::BadChecksum:
                ASSERT_EQ(all.size(), normal);
                EXPECT_NE(simtest::Xor(all), 0);
                break;
            case FaultKind::WrongEcho: {
                auto r = simtest::DecodeP1(all, 0xF1);
                ASSERT_TRUE(r.complete);
                EXPECT_NE(r.echo, 0xF1);
                EXPECT_NE(r.echo, 0x0E);
                break;
            }
            case FaultKind::ShortLen:
                EXPECT_EQ(all.size(), normal);
                EXPECT_LT(len + 1, all.size());
                break;
            case FaultKind::LongLen:
                EXPECT_EQ(all.size(), normal);
                EXPECT_GT(len + 1, all.size());
                break;
            case FaultKind::OverLong: {
                auto r = simtest::DecodeP1(all, 0xF1);
                ASSERT_TRUE(r.complete);
                EXPECT_EQ(r.data.size(), kInfo.size() + 100);
                break;
            }
            case FaultKind::HangUp:
                EXPECT_GT(all.size(), 0u);
                EXPECT_LT(all.size(), normal);
                break;
            case FaultKind::ReaderStatus:
                EXPECT_EQ(simtest::DecodeP1(all, 0xF1).status, 0x42);
                break;
            case FaultKind::SlowBytes: {
                // The gap after the header is what a reader with a 30 ms byte gap limit trips on.
                auto r = simtest::DecodeP1(all, 0xF1);
                EXPECT_TRUE(r.complete);
                EXPECT_EQ(head.size(), 4u);
                break;
            }
        }
    }
    // After the faults, a normal reply again.
    EXPECT_EQ(c.Exchange(0xF1).status, 0);
}

TEST_F(Transports, SlowBytesLeaveAGapAboveThirtyMilliseconds) {
    simtest::SerialClient c(sim.SerialPath());
    sim.InjectFault({FaultKind::SlowBytes, 0, 0, 60ms});
    c.Send(simtest::P1(0xF1));
    Bytes head = c.Read(5);
    ASSERT_EQ(head.size(), 5u) << "header and first body byte";
    auto t0 = simtest::Clock::now();
    Bytes rest = c.Read(1);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_GT(simtest::Clock::now() - t0, 30ms);
}

TEST_F(Transports, PacedRepliesArriveWhole) {
    simtest::SerialClient c(sim.SerialPath());
    sim.SetPacing(true);
    auto r = c.Exchange(0xF1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), kInfo);
}

TEST_F(Transports, FaultsForCountAndForOneCommand) {
    simtest::SerialClient c(sim.SerialPath());
    sim.InjectFaultOnCommand({FaultKind::ReaderStatus, 0x33}, 0x10);
    sim.InjectFault({FaultKind::ReaderStatus, 0x44}, 2);
    EXPECT_EQ(c.Exchange(0x10, {0}).status, 0x33) << "the command rule wins";
    EXPECT_EQ(c.Exchange(0xF1).status, 0x44);
    EXPECT_EQ(c.Exchange(0x10, {0}).status, 0x44);
    EXPECT_EQ(c.Exchange(0x10, {0}).status, 0);
    sim.InjectFault({FaultKind::ReaderStatus, 0x44}, 5);
    sim.ClearFaults();
    EXPECT_EQ(c.Exchange(0xF1).status, 0);
}

TEST_F(Transports, HidFaultKinds) {
    {
        simtest::HidClient h(sim.HidSocketPath());
        sim.InjectFault({FaultKind::LongLen});
        Bytes f = simtest::P1(0xF1);
        ASSERT_TRUE(h.Output(f));
        Bytes report = h.Input();
        ASSERT_GE(report.size(), 65u);
        EXPECT_GT(static_cast<std::size_t>(report[0] << 8 | report[1]) + 1, report.size())
            << "the announced frame runs past the report";

        sim.InjectFault({FaultKind::BadChecksum});
        Bytes reply;
        EXPECT_EQ(h.ExchangeP2(0x2001, {}, &reply), -1);
        sim.InjectFault({FaultKind::ReaderStatus, 0x80});
        EXPECT_EQ(h.ExchangeP2(0x2001, {}, &reply), 0x80);

        sim.InjectFault({FaultKind::HangUp});
        ASSERT_TRUE(h.Output(f));
        EXPECT_TRUE(h.Ask({'I', 0, 0x0A, 0x00}).empty()) << "the device hung up";
    }
    // Silence: the input report request stays unanswered; the next request is answered.
    simtest::HidClient h(sim.HidSocketPath());
    h.SetTimeout(200ms);
    sim.InjectFault({FaultKind::Silence});
    ASSERT_TRUE(h.Output(simtest::P1(0xF1)));
    EXPECT_TRUE(h.Ask({'I', 0, 0x0A, 0x00}).empty());
    h.SetTimeout(2000ms);
    EXPECT_EQ(h.ExchangeP1(0xF1).status, 0);
}

TEST_F(Transports, WaitForFramesWakesWithoutSleeping) {
    std::thread client([path = sim.SerialPath()] {
        simtest::SerialClient c(path);
        c.Exchange(0xF1);
        c.Exchange(0x10, {0x01});
    });
    EXPECT_TRUE(sim.WaitForFrames(2, 5s));
    client.join();
    EXPECT_FALSE(sim.WaitForFrames(3, 10ms));
    EXPECT_EQ(sim.Reader().selectedCard, "m1k");
}

TEST(TransportLog, BoundedLogKeepsTheNewestAndStillCounts) {
    Simulator sim;
    lumarcsim::StartOptions options;
    options.hid = false;
    options.frameLogLimit = 2;
    ASSERT_TRUE(sim.Start(options));
    EXPECT_TRUE(sim.HidSocketPath().empty());
    simtest::SerialClient c(sim.SerialPath());
    c.Exchange(0xF1);
    c.Exchange(0x10, {0x00});
    c.Exchange(0x1F);
    EXPECT_TRUE(sim.WaitForFrames(3, 1s));
    auto frames = sim.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].command, 0x10);
    EXPECT_EQ(frames[1].command, 0x1F);
}
