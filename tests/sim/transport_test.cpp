// The simulator over its real transports: the pty (protocol 1) and the virtual HID socket
// (protocols 1 and 2), the fault kinds and the received-frames log.
#include <gtest/gtest.h>

#include <cstdio>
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

// Each TEST_F gets its own started simulator with default options, so the frame log, queued
// faults, cards, pacing and selected card of one test do not reach the next.
class Transports : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use the paths
        // without checking again that the start worked.
        ASSERT_TRUE(sim.Start({}, &error)) << error;
    }
    Simulator sim;
};

// The data of a good reply to command 0xF1. Its 28 characters are the base of the frame sizes
// computed below.
const std::string kInfo = "Lumarc Simulated Reader V1.0";

}  // namespace

TEST_F(Transports, SerialAnswersAndSurvivesReopen) {
    {
        simtest::SerialClient c(sim.SerialPath());
        ASSERT_TRUE(c.ok());
        // The first two bytes are a big-endian length that counts the frame less one byte: 4 for
        // these 5. The last byte is the XOR of the others, 00^04^00^F1 = F5, so an intact frame
        // XORs to zero.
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
    // Flipping one bit of the closing XOR byte leaves the length right, so the frame arrives
    // complete and fails only its check.
    bad.back() ^= 1;
    again.Send(bad);
    EXPECT_EQ(simtest::DecodeP1(again.ReadFrame(), 0xF1).status, st::kFrameDamaged);

    auto frames = sim.Frames();
    // Four entries: 0xF1 from the first client, then 0x10, 0xF1 and the damaged frame from the
    // second. The log spans both clients, and the three garbage bytes left no entry of their own.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].command, 0xF1);
    EXPECT_TRUE(frames[0].intact);
    EXPECT_FALSE(frames[3].intact);
    // The logged data is the argument alone, without header or check byte.
    EXPECT_EQ(frames[1].data, Bytes{0x00});
    EXPECT_EQ(frames[0].transport, lumarcsim::Transport::Serial);
}

TEST_F(Transports, HidDescribesItselfAndCarriesBothProtocols) {
    simtest::HidClient h(sim.HidSocketPath());
    ASSERT_TRUE(h.ok());
    Bytes d = h.Ask({'D'});
    ASSERT_GE(d.size(), 5u);
    // The answer repeats the request letter, then four bytes, then the name, which runs to the end
    // of the message with no terminator.
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 5), (Bytes{'D', 0x04, 0x83, 0x57, 0x50}));
    EXPECT_EQ(std::string(d.begin() + 5, d.end()), "Lumarc Simulated Reader");

    auto r = h.ExchangeP1(0xF1, {}, 7);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), kInfo);
    // The sequence number given to the exchange above is kept with the logged frame.
    EXPECT_EQ(sim.Frames().back().sequence, 7);

    // A 70-byte frame (16 Ultralight pages) travels in two output reports.
    ASSERT_EQ(h.ExchangeP1(0x10, {0x01}).status, 0);  // the MIFARE card answers first
    // With m1k out of the field the next 0x10 selects the Ultralight; otherwise the page writes
    // below would go to the wrong card.
    sim.RemoveCard("m1k");
    ASSERT_EQ(h.ExchangeP1(0x10, {0x01}).status, 0);
    // The first data byte is the start page. With the 64 bytes of 16 four-byte pages the frame is
    // 4 + 65 + 1 = 70 bytes.
    Bytes pages{0x00};
    for (int i = 0; i < 64; ++i)
        pages.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(h.ExchangeP1(0x1B, pages).status, st::kLocked) << "pages 0 and 1 are fixed";
    ASSERT_EQ(h.ExchangeP1(0x10, {0x00}).status, 0) << "the refusal sent the card back to IDLE";
    // Start page 4 and 48 bytes cover pages 4 to 15, leaving the refused pages alone.
    Bytes upper{0x04};
    for (int i = 0; i < 48; ++i)
        upper.push_back(static_cast<std::uint8_t>(0xC0 + i));
    ASSERT_EQ(h.ExchangeP1(0x1B, upper).status, 0);
    auto ul = sim.Card("ul")->spec.memory;
    // Page 4 begins at byte 4 * 4 = 16. The start page byte is left out of the comparison, and
    // since vectors also compare by size, the card memory must be exactly 64 bytes.
    EXPECT_EQ(Bytes(ul.begin() + 16, ul.end()), Bytes(upper.begin() + 1, upper.end()));
    EXPECT_EQ(sim.Frames().back().raw.size(), 4u + 49u + 1u);

    // Protocol 2: the protocol 1 commands as CMD F0, and the identity card.
    Bytes reply;
    // Protocol 2 reports success as 0x90, not 0. The command is passed here as 0x00F1 but logged
    // as 0xF0F1, so look it up in the log by the second form.
    EXPECT_EQ(h.ExchangeP2(0x00F1, {}, &reply), 0x90);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), kInfo);
    EXPECT_EQ(sim.Frames().back().command, 0xF0F1);
    // 0x9F is the good answer here: it comes while the identity card is in the field, and 0xFF
    // once it has been removed.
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
    // Four header bytes, 28 of text and one check byte make 33, so a correct length field reads
    // 32.
    const std::size_t normal = 4 + kInfo.size() + 1;
    struct Case {
        const char* name;
        // After the kind come the status byte, the number of extra data bytes and the pause. Each
        // kind uses only its own value, hence the zeros before the 100 and the 60 ms.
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
        // Without a count a fault is spent on one reply, so every case starts with no fault left
        // over from the one before.
        sim.InjectFault(k.fault);
        c.Send(simtest::P1(0xF1));
        // Silence has to run out the whole wait, so it gets a short one; the other kinds get time
        // for a slow machine.
        Bytes head = c.Read(4, k.fault.kind == FaultKind::Silence ? 300ms : 2000ms);
        // Asks for far more than the longest reply, 133 bytes for overlong, so the read ends by
        // time. Bytes beyond the announced length are therefore caught too.
        Bytes rest = c.Read(4000, 2000ms, 150ms);
        Bytes all = head;
        all.insert(all.end(), rest.begin(), rest.end());
        // The length as announced, kept apart from the bytes received because some faults make the
        // two disagree. Fewer than two bytes give 0 instead of an out-of-range read.
        std::size_t len = all.size() >= 2 ? static_cast<std::size_t>(all[0] << 8 | all[1]) : 0;
        switch (k.fault.kind) {
            case FaultKind::Silence:
                EXPECT_TRUE(all.empty());
                break;
            case FaultKind::BadChecksum:
                // The size must still be right, so that the check byte is the only thing wrong.
                ASSERT_EQ(all.size(), normal);
                EXPECT_NE(simtest::Xor(all), 0);
                break;
            case FaultKind::WrongEcho: {
                auto r = simtest::DecodeP1(all, 0xF1);
                ASSERT_TRUE(r.complete);
                EXPECT_NE(r.echo, 0xF1);
                // 0x0E is 0xF1 with every bit inverted. The fault must produce neither the command
                // nor its complement.
                EXPECT_NE(r.echo, 0x0E);
                break;
            }
            case FaultKind::ShortLen:
                EXPECT_EQ(all.size(), normal);
                // An honest frame has len + 1 == 33. Here all 33 bytes are sent but fewer are
                // announced; the long case below announces more.
                EXPECT_LT(len + 1, all.size());
                break;
            case FaultKind::LongLen:
                EXPECT_EQ(all.size(), normal);
                EXPECT_GT(len + 1, all.size());
                break;
            case FaultKind::OverLong: {
                auto r = simtest::DecodeP1(all, 0xF1);
                ASSERT_TRUE(r.complete);
                // The frame is well formed, with length and size in agreement; only its data is
                // too long, 128 bytes instead of 28.
                EXPECT_EQ(r.data.size(), kInfo.size() + 100);
                break;
            }
            case FaultKind::HangUp:
                // On the pty a hang-up only cuts the reply short. The same client goes on with the
                // next cases, unlike HID, where the connection ends.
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
    // The clock starts once the fifth byte is in, so it measures one gap between neighbouring
    // bytes, not the whole reply. The 60 ms pause leaves room for delay before this line.
    auto t0 = simtest::Clock::now();
    Bytes rest = c.Read(1);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_GT(simtest::Clock::now() - t0, 30ms);
}

TEST_F(Transports, PacedRepliesArriveWhole) {
    simtest::SerialClient c(sim.SerialPath());
    sim.SetPacing(true);
    // Pacing may change when the bytes leave but not what they are, so status and text must match
    // an unpaced reply.
    auto r = c.Exchange(0xF1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), kInfo);
}

TEST_F(Transports, FaultsForCountAndForOneCommand) {
    simtest::SerialClient c(sim.SerialPath());
    sim.InjectFaultOnCommand({FaultKind::ReaderStatus, 0x33}, 0x10);
    // The two rules are counted apart. The first 0x10 spends only the command rule, the next 0xF1
    // and 0x10 use up this count of 2, and the third 0x10 is clean.
    sim.InjectFault({FaultKind::ReaderStatus, 0x44}, 2);
    EXPECT_EQ(c.Exchange(0x10, {0}).status, 0x33) << "the command rule wins";
    EXPECT_EQ(c.Exchange(0xF1).status, 0x44);
    EXPECT_EQ(c.Exchange(0x10, {0}).status, 0x44);
    EXPECT_EQ(c.Exchange(0x10, {0}).status, 0);
    sim.InjectFault({FaultKind::ReaderStatus, 0x44}, 5);
    // All five queued faults are dropped before one is used; otherwise the next exchange would
    // return 0x44.
    sim.ClearFaults();
    EXPECT_EQ(c.Exchange(0xF1).status, 0);
}

TEST_F(Transports, HidFaultKinds) {
    {
        // The scope ends with the client because the hang-up leaves its connection useless; the
        // silence check below needs a new one.
        simtest::HidClient h(sim.HidSocketPath());
        sim.InjectFault({FaultKind::LongLen});
        Bytes f = simtest::P1(0xF1);
        ASSERT_TRUE(h.Output(f));
        Bytes report = h.Input();
        ASSERT_GE(report.size(), 65u);
        // The frame starts at byte 0 of the report. Its length must pass the whole report, not
        // just the 33 real bytes, or the padding would make the frame look complete.
        EXPECT_GT(static_cast<std::size_t>(report[0] << 8 | report[1]) + 1, report.size())
            << "the announced frame runs past the report";

        sim.InjectFault({FaultKind::BadChecksum});
        Bytes reply;
        // Reader statuses fit in one byte, so -1 cannot be mistaken for one: no valid reply was
        // decoded.
        EXPECT_EQ(h.ExchangeP2(0x2001, {}, &reply), -1);
        sim.InjectFault({FaultKind::ReaderStatus, 0x80});
        EXPECT_EQ(h.ExchangeP2(0x2001, {}, &reply), 0x80);

        sim.InjectFault({FaultKind::HangUp});
        // The output itself succeeds, as the fault strikes the reply; the hang-up shows only when
        // the input report is requested.
        ASSERT_TRUE(h.Output(f));
        EXPECT_TRUE(h.Ask({'I', 0, 0x0A, 0x00}).empty()) << "the device hung up";
    }
    // Silence: the input report request stays unanswered; the next request is answered.
    simtest::HidClient h(sim.HidSocketPath());
    // The unanswered request uses up the whole limit, so it is kept short here and raised again
    // before the request that must succeed.
    h.SetTimeout(200ms);
    sim.InjectFault({FaultKind::Silence});
    ASSERT_TRUE(h.Output(simtest::P1(0xF1)));
    EXPECT_TRUE(h.Ask({'I', 0, 0x0A, 0x00}).empty());
    h.SetTimeout(2000ms);
    EXPECT_EQ(h.ExchangeP1(0xF1).status, 0);
}

TEST_F(Transports, WaitForFramesWakesWithoutSleeping) {
    // The path is copied into the thread, which then shares nothing with the fixture, and all
    // checks stay on the main thread.
    std::thread client([path = sim.SerialPath()] {
        simtest::SerialClient c(path);
        c.Exchange(0xF1);
        c.Exchange(0x10, {0x01});
    });
    // EXPECT and not ASSERT: returning here would destroy a thread that has not been joined, which
    // terminates the program.
    EXPECT_TRUE(sim.WaitForFrames(2, 5s));
    // A frame is counted on receipt, perhaps before its reply is out. After the join both
    // exchanges are over and the selected card is settled.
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
    // The wait counts frames received, not entries kept: it reaches 3 although the log holds 2.
    // The oldest entry, 0xF1, is the one dropped.
    EXPECT_TRUE(sim.WaitForFrames(3, 1s));
    auto frames = sim.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].command, 0x10);
    EXPECT_EQ(frames[1].command, 0x1F);
}

namespace {

// Sets the speed of the pty through a descriptor of its own, for tests whose timing depends on it.
// It returns void because ASSERT needs that, and a failure leaves only this helper, not the
// calling test.
void SetLineSpeed(const std::string& path, speed_t speed) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The current settings are read first, so only raw mode and the speed change. Raw mode keeps
    // the terminal from echoing or translating binary bytes.
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, speed);
    ::tcsetattr(fd, TCSANOW, &t);
    ::close(fd);
}

}  // namespace

// Two stray bytes announcing a 2560-byte frame, then a client polling back to back: the stray
// frame expires at its wire time plus a margin from its first byte, not 200 ms after the newest.
TEST_F(Transports, PartialFrameExpiresFromItsFirstByte) {
    // At 10 bits a byte, 2560 bytes take about 222 ms at this speed, well inside the 3 s allowed
    // below.
    SetLineSpeed(sim.SerialPath(), B115200);
    simtest::SerialClient c(sim.SerialPath());
    c.Send({0x09, 0xFF});
    const auto deadline = simtest::Clock::now() + 3s;
    bool answered = false;
    while (!answered && simtest::Clock::now() < deadline) {
        // Each poll adds 5 bytes to the stray frame about every 40 ms. Filling it would take some
        // 512 polls, or 20 s, so an answer within 3 s means it expired. A 200 ms limit restarted
        // by each new byte would not run out.
        c.Send(simtest::P1(0xF1));
        Bytes reply = c.Read(4 + kInfo.size() + 1, 40ms, 40ms);
        // The good reply may follow other bytes, so decoding is tried from every offset that
        // leaves room for 5 bytes, the smallest frame. Adding to at, not subtracting from the
        // size, avoids wrapping on an empty read.
        for (std::size_t at = 0; at + 5 <= reply.size() && !answered; ++at)
            answered =
                simtest::DecodeP1(Bytes(reply.begin() + static_cast<long>(at), reply.end()), 0xF1)
                    .status == 0;
    }
    EXPECT_TRUE(answered) << "the stray frame start held the line";
}

// A slow reply on one transport never holds up the other.
TEST_F(Transports, OneTransportsPauseNeverStopsTheOther) {
    sim.InjectFaultOnCommand({FaultKind::SlowBytes, 0, 0, 5000ms}, 0xF1);
    simtest::SerialClient serial(sim.SerialPath());
    serial.Send(simtest::P1(0xF1));
    // Waiting until the serial frame is logged makes sure serial is the busy side before HID sends
    // anything.
    ASSERT_TRUE(sim.WaitForFrames(1, 5s));
    simtest::HidClient hid(sim.HidSocketPath());
    // The limit is far below the 5 s pause, so HID cannot pass by simply waiting until serial is
    // done.
    hid.SetTimeout(1000ms);
    EXPECT_EQ(hid.ExchangeP1(0x10, {0x00}).status, 0) << "HID answered while serial pauses";
    // A zero wait only looks at the count: the HID reply is finished, and a second one would mean
    // that serial had ended its pause.
    EXPECT_FALSE(sim.WaitForReplies(2, 0ms)) << "the serial reply is still in its pause";

    // The other way round, on a fresh reader (this one's serial line is busy for 5 s).
    Simulator fresh;
    std::string error;
    ASSERT_TRUE(fresh.Start({}, &error)) << error;
    fresh.InjectFaultOnCommand({FaultKind::SlowBytes, 0, 0, 5000ms}, 0xF1);
    simtest::HidClient slowHid(fresh.HidSocketPath());
    ASSERT_TRUE(slowHid.Output(simtest::P1(0xF1)));
    slowHid.SetTimeout(10ms);
    EXPECT_TRUE(slowHid.Ask({'I', 0, 0x0A, 0x00}).empty()) << "the report waits in its pause";
    simtest::SerialClient other(fresh.SerialPath());
    EXPECT_EQ(other.Exchange(0x10, {0x01}).status, 0) << "serial answered while HID pauses";
}

// Paced: the reply starts no earlier than the request's wire time plus the reader's turnaround.
TEST_F(Transports, PacedLineCountsTheRequestAndTheTurnaround) {
    SetLineSpeed(sim.SerialPath(), B9600);
    sim.SetPacing(true);
    sim.SetTurnaround(40ms);
    simtest::SerialClient c(sim.SerialPath());
    // Taken before the send, so the request's own time is included. The check is a lower bound,
    // which a slow machine cannot break.
    const auto sent = simtest::Clock::now();
    c.Send(simtest::P1(0x10, {0x00}));  // 6 bytes: 6.25 ms on the wire
    // Only the first byte is read, since the wire time of the rest would hide a missing
    // turnaround. The minimum is 6.25 + 40 = 46.25 ms, checked as 46.
    Bytes first = c.Read(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_GE(simtest::Clock::now() - sent, 46ms);
}

// Control commands: every argument bounded, every answer one line.
TEST(Control, CommandsAreBoundedAndAnswerOneLine) {
    // This simulator is not started: the commands work on its cards and faults without any
    // transport.
    Simulator sim;
    struct Case {
        const char* line;
        const char* answer;  // prefix
    };
    // The cases share one simulator and run in order: the list answer lacks m1k in the field
    // because of the remove before it. Status and command are hexadecimal, so 1FF is too big for a
    // byte and 10000 for 16 bits.
    const Case cases[] = {
        {"fault overlong=100000000", "error: unknown fault"},
        {"fault overlong=8192", "ok"},
        {"fault slow=20000", "error: unknown fault"},
        {"fault slow=60 3", "ok"},
        {"fault silence 0", "error: bad count"},
        {"fault silence 99999999999", "error: bad count"},
        {"fault silence 2x", "error: bad count"},
        {"fault status=1FF", "error: unknown fault"},
        {"fault status=42", "ok"},
        {"fault-on 10000 silence", "error: bad command"},
        {"fault-on 2001 hangup", "ok"},
        {"fault checksum=3", "error: unknown fault"},
        {"clear-faults", "ok"},
        {"remove m1k", "ok"},
        {"remove nothing", "error: no card named \"nothing\""},
        {"list", "cards: m1k ul m4k cpu-a cpu-b vicc idcard; in field: ul m4k"},
        {"insert m1k now please", "error: too many arguments"},
        {"pacing sideways", "error: unknown command"},
        {"help", "commands: "},
        {"", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        const std::string answer = sim.Command(k.line);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The empty expected answer matches anything, so that case checks only for
        // the missing newline.
        EXPECT_EQ(answer.rfind(k.answer, 0), 0u) << answer;
        EXPECT_EQ(answer.find('\n'), std::string::npos);
    }
    // An argument of a megabyte is quoted cut, never echoed whole.
    const std::string huge(1 << 20, 'Q');
    for (const std::string& line : {"remove " + huge, "fault " + huge, "fault silence " + huge,
                                    "fault-on " + huge + " silence", "fault-on 2001 " + huge}) {
        SCOPED_TRACE(line.substr(0, 20));
        const std::string answer = sim.Command(line);
        EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer.substr(0, 300);
        // The count is that of the argument alone, 1 << 20 bytes, not of the whole command line.
        EXPECT_NE(answer.find("\"... (cut from 1048576 bytes)"), std::string::npos)
            << answer.substr(0, 300);
        EXPECT_LT(answer.size(), 300u);
    }
    bool quit = false;
    // The command only sets the caller's flag and still answers; ending the program is left to the
    // caller.
    EXPECT_EQ(sim.Command("quit", &quit), "ok");
    EXPECT_TRUE(quit);
}

// A socket left by a crashed simulator is replaced; a live one or any other file never is.
TEST(SocketPath, StaleSocketIsReplacedNothingElseIsRemoved) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/lumarc-sim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/hid.sock";
    lumarcsim::StartOptions options;
    options.serial = false;
    options.socketPath = path;
    {
        // What a crash leaves: a bound socket file nobody listens on.
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The structure is zeroed and one byte is held back, so the path stays terminated even if
        // it had to be cut.
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        // bind creates the socket file and closing the descriptor does not delete it, so the name
        // stays behind with no listener.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(fd);
    }
    Simulator first;
    std::string error;
    ASSERT_TRUE(first.Start(options, &error)) << error;
    Simulator second;
    EXPECT_FALSE(second.Start(options, &error)) << "a live socket is never taken over";
    // Connecting by path after the failed start shows that the second simulator did not remove or
    // replace the file.
    simtest::HidClient h(path);
    EXPECT_EQ(h.ExchangeP1(0xF1).status, 0) << "the first simulator still serves";
    first.Stop();

    const std::string file = std::string(dir) + "/notes.txt";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    options.socketPath = file;
    Simulator third;
    EXPECT_FALSE(third.Start(options, &error));
    EXPECT_EQ(::access(file.c_str(), F_OK), 0) << "a file that is no socket stays";
    ::unlink(file.c_str());
    ::rmdir(dir);
}

// The virtual HID device over TCP on the loopback interface (for programs under wine): the same
// device and messages, each with its length before it.
TEST(HidTcp, LoopbackCarriesTheSameDevice) {
    Simulator sim;
    lumarcsim::StartOptions options;
    // Port 0 asks for any free port, so parallel runs do not collide; the real number is read back
    // after the start.
    options.hidTcpPort = 0;
    std::string error;
    ASSERT_TRUE(sim.Start(options, &error)) << error;
    ASSERT_GT(sim.HidTcpPort(), 0);

    simtest::HidClient h(sim.HidTcpPort());
    ASSERT_TRUE(h.ok());
    Bytes d = h.Ask({'D'});
    ASSERT_GE(d.size(), 5u);
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 5), (Bytes{'D', 0x04, 0x83, 0x57, 0x50}));
    auto r = h.ExchangeP1(0xF1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), kInfo);
    Bytes reply;
    EXPECT_EQ(h.ExchangeP2(0x2001, {}, &reply), 0x9F);
    EXPECT_EQ(h.ExchangeP2(0x2002, {}, &reply), 0x90);
    EXPECT_EQ(h.ExchangeP2(0x3010, {}, &reply), 0x90);
    EXPECT_EQ(reply.size(), 6u + 256u + 1024u + 1024u) << "an answer longer than one segment";

    // A message of no known kind after a good one, in one segment, ends the connection.
    {
        simtest::HidClient bad(sim.HidTcpPort());
        // Each message is a two-byte big-endian length and its body. Sent together, D and X must
        // be split by length, with D answered before X ends the connection.
        bad.SendRaw({0x00, 0x01, 'D', 0x00, 0x01, 'X'});
        EXPECT_EQ(bad.ReceiveMessage(), d) << "the first D is answered";
        EXPECT_TRUE(bad.Closed());
    }
    // A length no message of ours has ends the connection; the device goes on serving others.
    h.SendRaw({0x00, 0x00});
    // The zero length costs this client its connection, so the last check needs a new one.
    EXPECT_TRUE(h.Closed());
    simtest::HidClient again(sim.HidTcpPort());
    EXPECT_EQ(again.ExchangeP1(0xF1).status, 0);
}

TEST(HidTcp, NotServedUnlessAsked) {
    Simulator sim;
    std::string error;
    ASSERT_TRUE(sim.Start({}, &error)) << error;
    // TCP is off by default, and -1 says so; 0 would be confused with the request for any free
    // port.
    EXPECT_EQ(sim.HidTcpPort(), -1);
}
