// The library against the in-process simulator: overhead next to raw pty I/O, wire-time
// fidelity under pacing, and how exactly the time-outs fire. Each figure has its baseline
// measured in the same run; scripts/bench.sh turns them into ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "exchange.h"
#include "lumarc.h"
#include "lumarcsim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

lumarcsim::Simulator& Sim() {
    static lumarcsim::Simulator* sim = [] {
        auto* s = new lumarcsim::Simulator();
        std::string error;
        if (!s->Start({}, &error)) {
            std::fprintf(stderr, "bench: simulator: %s\n", error.c_str());
            std::exit(1);
        }
        ::setenv("LUMARC_SERIAL_PORTS", s->SerialPath().c_str(), 1);
        ::setenv("LUMARC_HID_SOCKETS", "", 1);
        RF_RefreshDev();
        return s;
    }();
    return *sim;
}

bool ConnectSerial(const char* mode) {
    const std::string path = Sim().SerialPath();
    for (uint32_t i = 0; i < RF_GetDevCount(); ++i) {
        if (path == RF_GetDevPath(i)) {
            return RF_ConnectDev(i, mode, RF_PROTOCOL_QM318) == RF_OK;
        }
    }
    return false;
}

double ThreadCpu() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The reader information request, 00 04 00 F1 F5, and its reply's length.
const Bytes kInfoFrame{0x00, 0x04, 0x00, 0xF1, 0xF5};

// One request frame written to the pty and its reply read with plain write/poll/read, nothing
// else. False when no whole reply came.
bool RawRoundTrip(int fd) {
    uint8_t buf[2560];
    if (::write(fd, kInfoFrame.data(), kInfoFrame.size()) != 5) {
        return false;
    }
    size_t got = 0, want = 4;
    while (got < want) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) {
            return false;
        }
        ssize_t n = ::read(fd, buf + got, sizeof buf - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
        if (got >= 2) {
            want = static_cast<size_t>(buf[0] << 8 | buf[1]) + 1;
        }
    }
    return true;
}

// The library's overhead: RF_Data_Transcive and the raw round trip of the same frames on the
// same pty, alternating within each iteration so both see the same load.
void BM_Overhead(benchmark::State& state) {
    if (!ConnectSerial("115200,N,8,1")) {
        state.SkipWithError("cannot connect");
        return;
    }
    // A second descriptor on the same pty for the raw round trips; the two never overlap.
    int fd = ::open(Sim().SerialPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open the pty");
        return;
    }
    const uint8_t request[] = {0xF1};
    uint8_t reply[2560];
    int32_t length = 0;
    double raw = 0, lib = 0, rawCpu = 0, libCpu = 0;
    std::vector<double> pairRatios;
    bool libraryFirst = false;  // the first of a pair finds the simulator's thread asleep
    for (auto _ : state) {
        double wall[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const bool library = (k == 0) == libraryFirst;
            const double c0 = ThreadCpu();
            const auto t0 = Clock::now();
            const bool ok =
                library ? RF_Data_Transcive(request, 1, reply, &length) == RF_OK : RawRoundTrip(fd);
            const double w = Seconds(Clock::now() - t0);
            (library ? libCpu : rawCpu) += ThreadCpu() - c0;
            (library ? lib : raw) += w;
            wall[library ? 1 : 0] = w;
            if (!ok) {
                state.SkipWithError(library ? "exchange failed" : "raw round trip failed");
                break;
            }
        }
        if (wall[0] > 0) {
            pairRatios.push_back(wall[1] / wall[0]);
        }
        libraryFirst = !libraryFirst;
    }
    ::close(fd);
    RF_DisconnectDev();
    const double n = static_cast<double>(state.iterations());
    state.counters["raw_ms"] = raw / n * 1e3;
    state.counters["library_ms"] = lib / n * 1e3;
    state.counters["ratio"] = lib / raw;
    state.counters["ratio_median"] = bench::Median(pairRatios);
    // CPU of the calling thread per exchange: the library's framing, checks and waits against
    // the bare system calls of the same round trip.
    state.counters["raw_cpu_us"] = rawCpu / n * 1e6;
    state.counters["library_cpu_us"] = libCpu / n * 1e6;
    state.counters["cpu_ratio"] = rawCpu > 0 ? libCpu / rawCpu : 0;
}
BENCHMARK(BM_Overhead)->UseRealTime()->MinTime(2.0)->Repetitions(5);

// The simulator paces its replies at the line rate: exchange time over the reply frame's wire
// time (10 bits per byte). The request direction of a pty is not paced.
void BM_WireTime(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    const std::string mode = std::to_string(baud) + ",N,8,1";
    if (!ConnectSerial(mode.c_str())) {
        state.SkipWithError("cannot connect");
        return;
    }
    Sim().SetPacing(true);
    const uint8_t request[] = {0xF1};
    uint8_t reply[2560];
    int32_t length = 0;
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (RF_Data_Transcive(request, 1, reply, &length) != RF_OK) {
            state.SkipWithError("exchange failed");
            break;
        }
        total += Seconds(Clock::now() - t0);
    }
    Sim().SetPacing(false);
    RF_DisconnectDev();
    const double frameBytes = length + 5;
    const double wire = frameBytes * 10.0 / baud;
    state.counters["reply_bytes"] = frameBytes;
    state.counters["wire_ms"] = wire * 1e3;
    state.counters["exchange_ms"] = total / static_cast<double>(state.iterations()) * 1e3;
    state.counters["ratio"] = total / static_cast<double>(state.iterations()) / wire;
}
BENCHMARK(BM_WireTime)->Arg(115200)->Arg(9600)->Iterations(30)->UseRealTime();

// A silent reader: how late each header time-out fires past its bound (never early), and the
// CPU the waiting thread burns.
void BM_HeaderTimeout(benchmark::State& state) {
    const int32_t timeout = static_cast<int32_t>(state.range(0));
    if (!ConnectSerial("115200,N,8,1")) {
        state.SkipWithError("cannot connect");
        return;
    }
    double late = 0, earliest = 1e9, cpu = 0, wall = 0;
    std::vector<double> lateness;
    const uint8_t data[] = {0x00};
    uint8_t reply[2560];
    int32_t length = 0;
    for (auto _ : state) {
        // After a time-out the next call first lets a late answer pass (as long again as the
        // time-out, then one quiet gap): a clean exchange pays that untimed, so each round
        // times one time-out.
        const uint8_t info[] = {0xF1};
        if (RF_Data_Transcive(info, 1, reply, &length) != RF_OK) {
            state.SkipWithError("settling exchange failed");
            break;
        }
        Sim().InjectFault({lumarcsim::FaultKind::Silence});
        std::lock_guard lock(lumarc::ExportMutex());
        const double c0 = ThreadCpu();
        const auto t0 = Clock::now();
        uint32_t status = lumarc::Exchange(0x05, data, 1, reply, sizeof reply, &length, timeout);
        const double w = Seconds(Clock::now() - t0);
        cpu += ThreadCpu() - c0;
        wall += w;
        if (status != RF_ERR_TIMEOUT) {
            state.SkipWithError("expected a time-out");
            break;
        }
        late += w - timeout / 1e3;
        earliest = std::min(earliest, w - timeout / 1e3);
        lateness.push_back(w - timeout / 1e3);
    }
    RF_DisconnectDev();
    const double n = static_cast<double>(state.iterations());
    state.counters["late_ms"] = late / n * 1e3;
    state.counters["earliest_late_ms"] = earliest * 1e3;  // negative would be early: never
    state.counters["late_median_ms"] = bench::Median(lateness) * 1e3;
    state.counters["late_max_ms"] =
        lateness.empty() ? 0 : *std::max_element(lateness.begin(), lateness.end()) * 1e3;
    state.counters["ratio"] = wall / n / (timeout / 1e3);
    state.counters["cpu_ratio"] = cpu / wall;
}
BENCHMARK(BM_HeaderTimeout)->Arg(100)->Iterations(20)->UseRealTime();
BENCHMARK(BM_HeaderTimeout)->Arg(200)->Iterations(10)->UseRealTime();
BENCHMARK(BM_HeaderTimeout)->Arg(400)->Iterations(7)->UseRealTime();
BENCHMARK(BM_HeaderTimeout)->Arg(2000)->Iterations(5)->UseRealTime();

// The reader sends half of its reply (header and part of the body), then nothing: the body
// read gives up at the 30 ms gap bound. Baseline: a normal round trip of the same request, so
// the ratio is (time to the status - one round trip) / 30 ms.
void BM_GapTimeout(benchmark::State& state) {
    if (!ConnectSerial("115200,N,8,1")) {
        state.SkipWithError("cannot connect");
        return;
    }
    const uint8_t info[] = {0xF1};
    uint8_t reply[2560];
    int32_t length = 0;
    double roundTrip = 0;
    for (int i = 0; i < 20; ++i) {
        auto t0 = Clock::now();
        if (RF_Data_Transcive(info, 1, reply, &length) != RF_OK) {
            state.SkipWithError("baseline exchange failed");
            return;
        }
        roundTrip += Seconds(Clock::now() - t0) / 20;
    }
    double wall = 0, cpu = 0, earliest = 1e9;
    for (auto _ : state) {
        // The call after a broken frame first waits for the line to settle: a clean exchange
        // pays that untimed, so the timed call starts on a settled line.
        state.PauseTiming();
        if (RF_Data_Transcive(info, 1, reply, &length) != RF_OK) {
            state.SkipWithError("settling exchange failed");
            break;
        }
        state.ResumeTiming();
        lumarcsim::Fault f{lumarcsim::FaultKind::HangUp};
        Sim().InjectFault(f);
        const double c0 = ThreadCpu();
        const auto t0 = Clock::now();
        uint32_t status = RF_Data_Transcive(info, 1, reply, &length);
        const double w = Seconds(Clock::now() - t0);
        cpu += ThreadCpu() - c0;
        wall += w;
        earliest = std::min(earliest, w - roundTrip - 0.030);
        if (status != RF_ERR_LENGTH) {
            state.SkipWithError("expected a length error");
            break;
        }
    }
    RF_DisconnectDev();
    const double n = static_cast<double>(state.iterations());
    state.counters["round_trip_ms"] = roundTrip * 1e3;
    state.counters["late_ms"] = (wall / n - roundTrip - 0.030) * 1e3;
    state.counters["earliest_late_ms"] = earliest * 1e3;
    state.counters["ratio"] = (wall / n - roundTrip) / 0.030;
    state.counters["cpu_ratio"] = cpu / wall;
}
BENCHMARK(BM_GapTimeout)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
