// Fault soak: many exchanges through the shared library against the in-process simulator, over
// the pty (protocol 1) and the virtual HID socket (protocols 1 and 2), with a share of the
// replies faulted at random.
//
// Every request writes fresh reader parameters, and the reader answers with the parameters it
// now holds, so a reply that belongs to another request can never pass for the right one.
//
// LUMARC_SOAK_EXCHANGES sets the exchanges per transport (CI runs a reduced count; the full soak
// is 100000), LUMARC_SOAK_SEED the random seed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lumarc.h"
#include "lumarcsim/simulator.h"

namespace {

using lumarcsim::Fault;
using lumarcsim::FaultKind;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

enum class Link { Serial, Hid1, Hid2 };

const char* Name(Link l) {
    return l == Link::Serial ? "serial" : l == Link::Hid1 ? "hid protocol 1" : "hid protocol 2";
}

const char* Name(FaultKind k) {
    switch (k) {
        case FaultKind::Silence:
            return "Silence";
        case FaultKind::BadChecksum:
            return "BadChecksum";
        case FaultKind::WrongEcho:
            return "WrongEcho";
        case FaultKind::ShortLen:
            return "ShortLen";
        case FaultKind::LongLen:
            return "LongLen";
        case FaultKind::OverLong:
            return "OverLong";
        case FaultKind::SlowBytes:
            return "SlowBytes";
        case FaultKind::HangUp:
            return "HangUp";
        case FaultKind::ReaderStatus:
            return "ReaderStatus";
    }
    return "?";
}

constexpr FaultKind kKinds[] = {
    FaultKind::Silence,   FaultKind::BadChecksum, FaultKind::WrongEcho,
    FaultKind::ShortLen,  FaultKind::LongLen,     FaultKind::OverLong,
    FaultKind::SlowBytes, FaultKind::HangUp,      FaultKind::ReaderStatus};

std::string Hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (uint8_t x : b) {
        std::snprintf(t, sizeof t, "%02X", x);
        s += t;
    }
    return s;
}

long EnvLong(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// Descriptors the library can hold: the pty's slave side, and unnamed Unix sockets (its client
// ends; the simulator in this process holds the master side and sockets that carry its path).
int LibraryFdCount(const std::string& slavePath) {
    std::set<std::string> unnamed;
    std::ifstream net("/proc/net/unix");
    std::string line;
    std::getline(net, line);  // header
    while (std::getline(net, line)) {
        std::istringstream fields(line);
        std::string f[8];
        for (auto& x : f) {
            fields >> x;
        }
        if (f[7].empty()) {
            unnamed.insert(f[6]);
        }
    }
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) {
            char target[256] = {};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            if (e->d_name[0] == '.' || ::readlink(link.c_str(), target, sizeof target - 1) < 0) {
                continue;
            }
            const std::string t = target;
            if (t == slavePath ||
                (t.rfind("socket:[", 0) == 0 && unnamed.count(t.substr(8, t.size() - 9)))) {
                ++n;
            }
        }
        ::closedir(d);
    }
    return n;
}

double CpuSeconds(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The status a fault must give on each link. A zero means the exchange succeeds with the right
// data (protocol 2 has no command echo; its changed SW1 SW2 are not examined).
uint32_t ExpectedStatus(Link link, FaultKind kind, uint8_t readerStatus) {
    const bool serial = link == Link::Serial;
    switch (kind) {
        case FaultKind::Silence:
            // No reply on any link is a time-out (a missing input report is no length error).
            return RF_ERR_TIMEOUT;
        case FaultKind::BadChecksum:
            return RF_ERR_CHECKSUM;
        case FaultKind::WrongEcho:
            return link == Link::Hid2 ? RF_OK : RF_ERR_ECHO;
        case FaultKind::ShortLen:
            // Serial reads the shorter frame and finds its checksum wrong; HID sees the announced
            // frame within the report and checks the same way.
            return RF_ERR_CHECKSUM;
        case FaultKind::LongLen:
            // Serial: the bytes announced never come, a stall; HID: the report is whole and its
            // frame announces more than it holds.
            return serial ? RF_ERR_TIMEOUT : RF_ERR_LENGTH;
        case FaultKind::OverLong:
            return RF_ERR_LENGTH;
        case FaultKind::SlowBytes:
            // Serial: a pause inside the body breaks the 30 ms gap rule, a stall. HID reports
            // carry whole frames, so a late one is only late.
            return serial ? RF_ERR_TIMEOUT : RF_OK;
        case FaultKind::HangUp:
            // Serial: half the frame, the header among it, then silence. HID: the device closes
            // the connection. Both are time-outs; HID's then a closed port.
            return RF_ERR_TIMEOUT;
        case FaultKind::ReaderStatus:
            return readerStatus;
    }
    return 0xFFFFFFFF;
}

// Whether a frame whose LEN was shortened by the fault still passes the checksum and the success
// test of its protocol, as the reader sent it (HID protocol 2: behind the report ID).
bool ShortFrameIntact(Link link, const Bytes& sent) {
    const Bytes f =
        link == Link::Hid2 && !sent.empty() ? Bytes(sent.begin() + 1, sent.end()) : sent;
    if (link != Link::Hid2) {
        if (f.size() < 5) {
            return false;
        }
        const size_t len = static_cast<size_t>(f[0] << 8 | f[1]);
        uint8_t x = 0;
        for (size_t k = 0; k <= len && k < f.size(); ++k) {
            x ^= f[k];
        }
        return len >= 4 && len < f.size() && x == 0 && f[3] == 0x05;
    }
    if (f.size() < 10) {
        return false;
    }
    const size_t len = static_cast<size_t>(f[5] << 8 | f[6]);
    uint8_t x = 0;
    for (size_t k = 5; k <= len + 6 && k < f.size(); ++k) {
        x ^= f[k];
    }
    return len >= 4 && len + 6 < f.size() && x == 0 &&
           (f[9] == 0x90 || f[9] == 0x9F || f[9] == 0xF0);
}

class Soak : public ::testing::Test {
  protected:
    void SetUp() override {
        lumarcsim::StartOptions options;
        options.frameLogLimit = 16;  // the soak's frames are checked through the replies
        ASSERT_TRUE(sim_.Start(options, &error_)) << error_;
        Point();
    }
    void TearDown() override { RF_DisconnectDev(); }

    // Lists the simulator's two transports in the device table.
    void Point() {
        ::setenv("LUMARC_SERIAL_PORTS", sim_.SerialPath().c_str(), 1);
        ::setenv("LUMARC_HID_SOCKETS", sim_.HidSocketPath().c_str(), 1);
        ASSERT_EQ(RF_RefreshDev(), RF_OK);
    }

    int IndexOf(const std::string& path) {
        for (uint32_t i = 0; i < RF_GetDevCount(); ++i) {
            if (path == RF_GetDevPath(i)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    uint32_t Connect(Link link) {
        const bool serial = link == Link::Serial;
        int index = IndexOf(serial ? sim_.SerialPath() : sim_.HidSocketPath());
        if (index < 0) {
            return 0xDEAD;
        }
        return RF_ConnectDev(static_cast<uint32_t>(index), serial ? "115200,N,8,1" : "",
                             link == Link::Hid2 ? RF_PROTOCOL_ID_READER : RF_PROTOCOL_QM318);
    }

    // A parameter write unique to `n`: baud code and work mode valid, the free bytes carry n.
    static Bytes Parameters(uint32_t n) {
        return {3,
                static_cast<uint8_t>(n),
                static_cast<uint8_t>(n % 3),
                static_cast<uint8_t>(n >> 8),
                static_cast<uint8_t>(n >> 16),
                static_cast<uint8_t>(n % 9),
                static_cast<uint8_t>(n >> 24),
                0x5A};
    }

    // One parameter write; the status, and on success whether the reply was this request's.
    uint32_t Exchange(Link link, uint32_t n, bool* matched) {
        Bytes request = link == Link::Hid2 ? Bytes{0xF0, 0x05, 0x01} : Bytes{0x05, 0x01};
        const Bytes params = Parameters(n);
        request.insert(request.end(), params.begin(), params.end());
        std::vector<uint8_t> reply(2560, 0xEE);
        int32_t length = -1;
        uint32_t status = RF_Data_Transcive(request.data(), static_cast<int32_t>(request.size()),
                                            reply.data(), &length);
        *matched =
            status == RF_OK && length == 8 && Bytes(reply.begin(), reply.begin() + 8) == params;
        lastReply_ =
            status == RF_OK && length >= 0 ? Bytes(reply.begin(), reply.begin() + length) : Bytes();
        lastParams_ = params;
        return status;
    }

    void Run(Link link) {
        const long exchanges = EnvLong("LUMARC_SOAK_EXCHANGES", 1500);
        const unsigned seed = static_cast<unsigned>(EnvLong("LUMARC_SOAK_SEED", 20261215));
        std::mt19937 rng(seed + static_cast<unsigned>(link));
        // One connection first, so what a first use opens for good is not counted as a leak.
        ASSERT_EQ(Connect(link), RF_OK);
        RF_DisconnectDev();
        const int fdsBefore = LibraryFdCount(sim_.SerialPath());
        ASSERT_EQ(Connect(link), RF_OK);
        ASSERT_EQ(LibraryFdCount(sim_.SerialPath()), fdsBefore + 1) << "the count sees the port";

        std::map<FaultKind, int> seen;
        uint32_t n = static_cast<uint32_t>(link) << 28;
        bool after = false;  // this exchange follows a fault: it must succeed
        FaultKind last = FaultKind::Silence;
        for (long i = 0; i < exchanges; ++i) {
            ++n;
            // 1% at random, and every kind at least once early on, however short the run.
            const bool fault = i % 97 == 5 && i / 97 < 9 ? true : rng() % 100 == 0;
            if (!fault) {
                bool matched = false;
                uint32_t status = Exchange(link, n, &matched);
                ASSERT_EQ(status, RF_OK)
                    << Name(link) << " exchange " << i << (after ? " right after the fault " : "")
                    << (after ? Name(last) : "");
                ASSERT_TRUE(matched)
                    << Name(link) << " exchange " << i << ": another reply " << Hex(lastReply_)
                    << " for " << Hex(lastParams_) << (after ? " right after the fault " : "")
                    << (after ? Name(last) : "");
                after = false;
                continue;
            }
            const FaultKind kind =
                i % 97 == 5 && i / 97 < 9 ? kKinds[i / 97] : kKinds[rng() % std::size(kKinds)];
            Fault f;
            f.kind = kind;
            f.readerStatus = static_cast<uint8_t>(2 + rng() % 0xFE);
            if (link == Link::Hid2 &&
                (f.readerStatus == 0x90 || f.readerStatus == 0x9F || f.readerStatus == 0xF0)) {
                f.readerStatus = 0x80;  // success codes of protocol 2
            }
            sim_.ClearFrames();
            sim_.InjectFault(f);
            bool matched = false;
            const uint32_t status = Exchange(link, n, &matched);
            uint32_t want = ExpectedStatus(link, kind, f.readerStatus);
            const auto frames = sim_.Frames();
            ASSERT_FALSE(frames.empty());
            if (kind == FaultKind::ShortLen && ShortFrameIntact(link, frames.back().reply)) {
                // One time in 256 the shortened frame's XOR checksum still comes out right: the
                // reply is then taken as a shorter one, a prefix of this request's.
                want = RF_OK;
                ASSERT_EQ(status, want) << Name(link) << " exchange " << i << " short but intact";
                ASSERT_EQ(lastReply_.size(), 6u);
                ASSERT_TRUE(std::equal(lastReply_.begin(), lastReply_.end(), lastParams_.begin()));
            } else {
                ASSERT_EQ(status, want)
                    << Name(link) << " exchange " << i << " fault " << Name(kind);
                if (status == RF_OK) {
                    ASSERT_TRUE(matched)
                        << Name(link) << " fault " << Name(kind) << ": another reply";
                }
            }
            ++seen[kind];
            last = kind;
            if (link != Link::Serial && kind == FaultKind::HangUp) {
                // The device closed its end: the port reports it, and a reconnect works.
                ASSERT_NE(Exchange(link, ++n, &matched), RF_OK);
                ASSERT_EQ(Connect(link), RF_OK);
            }
            if (link == Link::Serial &&
                (kind == FaultKind::SlowBytes || kind == FaultKind::OverLong ||
                 kind == FaultKind::ShortLen)) {
                // These leave bytes of the reply on the line after the library gave up, and a
                // serial frame carries nothing that ties it to its request: the purge before
                // the next request is all that discards them. Bytes the pty still holds in
                // transit escape it, fail that exchange, and make its own reply late. So the
                // line is let settle: each failed exchange's reply is waited for before the
                // next, and none may ever succeed with another request's data.
                ASSERT_TRUE(sim_.WaitForReplies(1, std::chrono::seconds(5)));
                for (int k = 0; k < 5; ++k) {
                    sim_.ClearFrames();
                    const uint32_t next = Exchange(link, ++n, &matched);
                    if (next == RF_OK) {
                        ASSERT_TRUE(matched) << "after a late tail: " << Hex(lastReply_) << " for "
                                             << Hex(lastParams_);
                        break;
                    }
                    ASSERT_GE(next, RF_ERR_TIMEOUT) << "after a late tail";
                    ASSERT_TRUE(sim_.WaitForReplies(1, std::chrono::seconds(5)));
                }
            }
            after = true;
        }
        EXPECT_EQ(seen.size(), std::size(kKinds)) << "every fault kind ran";
        ASSERT_EQ(RF_DisconnectDev(), RF_OK);
        EXPECT_EQ(LibraryFdCount(sim_.SerialPath()), fdsBefore) << "file descriptors leaked";
        for (const auto& [kind, count] : seen) {
            std::printf("%s %s: %d faults\n", Name(link), Name(kind), count);
        }
    }

    // The simulator's last frames, for a failure message.
    std::string FrameLog() {
        std::string log;
        for (const auto& f : sim_.Frames()) {
            log += "\n  request " + Hex(f.raw) + " reply " + Hex(f.reply);
        }
        return log;
    }

    lumarcsim::Simulator sim_;
    std::string error_;
    Bytes lastReply_, lastParams_;
};

TEST_F(Soak, SerialProtocol1) {
    Run(Link::Serial);
}
TEST_F(Soak, HidProtocol1) {
    Run(Link::Hid1);
}
TEST_F(Soak, HidProtocol2) {
    Run(Link::Hid2);
}

// The simulator vanishes while the library waits for a reply: a status within the time-out plus
// the gap bound, no CPU burnt while waiting, and after the reader comes back a reconnect works.
class Unplug : public Soak, public ::testing::WithParamInterface<Link> {};

TEST_P(Unplug, MidExchange) {
    const Link link = GetParam();
    ASSERT_EQ(Connect(link), RF_OK);
    sim_.ClearFrames();
    sim_.InjectFault({FaultKind::Silence});

    struct Result {
        uint32_t status;
        double wall, cpu;
    };
    auto waiting = std::async(std::launch::async, [&] {
        const double cpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto t0 = Clock::now();
        bool matched = false;
        uint32_t status = Exchange(link, 1, &matched);
        return Result{status, std::chrono::duration<double>(Clock::now() - t0).count(),
                      CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0};
    });
    ASSERT_TRUE(sim_.WaitForFrames(1, std::chrono::seconds(5)));
    sim_.Stop();
    const Result r = waiting.get();
    EXPECT_NE(r.status, RF_OK);
    // Bounded by the 100 ms time-out plus the 30 ms gap, HID waits by the closed connection;
    // only a hang waits seconds. How soon is measured in bench/. A spinning wait would burn
    // about all of its wall time.
    EXPECT_LT(r.wall, 0.130 + 3.0) << Name(link);
    EXPECT_LT(r.cpu, 0.5 * r.wall + 0.05) << Name(link) << ": waiting must not spin";

    // Calls on the dead port come back at once or at their time-out, and do not spin either.
    const double cpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto t0 = Clock::now();
    bool matched = false;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(Exchange(link, 2, &matched), RF_OK);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    EXPECT_LT(wall, 3 * 0.130 + 3.0);
    EXPECT_LT(cpu, 0.5 * wall + 0.05) << Name(link) << ": dead port must not spin";

    // The reader comes back (as a new device node): refresh, reconnect, and it answers.
    RF_DisconnectDev();
    ASSERT_TRUE(sim_.Start({}, &error_)) << error_;
    Point();
    ASSERT_EQ(Connect(link), RF_OK);
    EXPECT_EQ(Exchange(link, 3, &matched), RF_OK);
    EXPECT_TRUE(matched);
}

INSTANTIATE_TEST_SUITE_P(Links, Unplug, ::testing::Values(Link::Serial, Link::Hid1, Link::Hid2),
                         [](const auto& info) {
                             return info.param == Link::Serial ? "Serial"
                                    : info.param == Link::Hid1 ? "HidProtocol1"
                                                               : "HidProtocol2";
                         });

}  // namespace
