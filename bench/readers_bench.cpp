// Many readers in one process: each on its own simulated reader over its own pty, paced at
// 115200 baud, one thread per handle. Baselines are measured in the same repetition: one reader
// alone for the scaling, the RF_ call on the default link for the handle call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "lumarc.h"
#include "lumarc_device.h"
#include "lumarcsim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kMode = "115200,N,8,1";
const uint8_t kInfoRequest[] = {0xF1};

struct Reader {
    std::unique_ptr<lumarcsim::Simulator> sim;
    lumarc_device* handle = nullptr;
};

// `count` simulated serial readers, paced or not, each open on a handle of its own.
std::vector<Reader> OpenReaders(size_t count, bool paced, std::string& error) {
    std::vector<Reader> readers(count);
    for (auto& r : readers) {
        r.sim = std::make_unique<lumarcsim::Simulator>();
        lumarcsim::StartOptions options;
        options.hid = false;
        options.frameLogLimit = 16;
        if (!r.sim->Start(options, &error)) {
            return {};
        }
        r.sim->SetPacing(paced);
        r.handle = lumarc_device_new();
        if (lumarc_open(r.handle, r.sim->SerialPath().c_str(), kMode, RF_PROTOCOL_QM318) != RF_OK) {
            error = lumarc_last_error(r.handle);
            return {};
        }
    }
    return readers;
}

void CloseReaders(std::vector<Reader>& readers) {
    for (auto& r : readers) {
        lumarc_device_free(r.handle);
        r.sim->Stop();
    }
}

// Exchanges per second of the first `count` readers together, each on its own thread, over
// `span`; -1 when an exchange failed.
double ExchangeRate(std::vector<Reader>& readers, size_t count, Clock::duration span) {
    std::atomic<bool> failed{false};
    std::vector<uint64_t> done(count, 0);
    std::vector<std::thread> threads;
    const auto until = Clock::now() + span;
    const auto start = Clock::now();
    for (size_t i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            uint8_t reply[2560];
            while (Clock::now() < until) {
                int32_t length = 0;
                if (lumarc_transceive(readers[i].handle, kInfoRequest, 1, reply, &length) !=
                    RF_OK) {
                    failed = true;
                    return;
                }
                ++done[i];
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    uint64_t total = 0;
    for (uint64_t n : done) {
        total += n;
    }
    return failed ? -1 : static_cast<double>(total) / seconds;
}

// Total exchanges per second of N readers at once / (N x one reader alone), both measured in
// each iteration.
void BM_ManyReaders(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::string error;
    auto readers = OpenReaders(n, true, error);
    if (readers.empty()) {
        state.SkipWithError(("cannot open the readers: " + error).c_str());
        return;
    }
    // Rounds alternate which side goes first, so a drift in the machine's load during a
    // repetition falls on both sides alike.
    const auto span = std::chrono::milliseconds(250);
    constexpr int kRounds = 4;
    double alone = 0, together = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const bool aloneFirst = round % 2 == 0;
            const double first = ExchangeRate(readers, aloneFirst ? 1 : n, span);
            const double second = ExchangeRate(readers, aloneFirst ? n : 1, span);
            if (first <= 0 || second <= 0) {
                state.SkipWithError("exchange failed");
                break;
            }
            alone += aloneFirst ? first : second;
            together += aloneFirst ? second : first;
        }
    }
    CloseReaders(readers);
    const double rounds = static_cast<double>(state.iterations()) * kRounds;
    state.counters["alone_per_s"] = alone / rounds;
    state.counters["total_per_s"] = together / rounds;
    state.counters["ratio"] = alone > 0 ? together / (static_cast<double>(n) * alone) : 0;
}
BENCHMARK(BM_ManyReaders)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One handle call against the same RF_ call on the same reader: blocks of calls alternate between
// the default link and a handle, each connected in turn to one unpaced simulated reader (connect
// and close outside the timing), so both sides meet the same simulator and, block by block, the
// same load. The median of the block-pair ratios.
void BM_HandleCall(benchmark::State& state) {
    std::string error;
    auto readers = OpenReaders(1, false, error);
    if (readers.empty()) {
        state.SkipWithError(("cannot open the readers: " + error).c_str());
        return;
    }
    lumarc_device* handle = readers[0].handle;
    const std::string path = readers[0].sim->SerialPath();
    lumarc_close(handle);
    ::setenv("LUMARC_SERIAL_PORTS", path.c_str(), 1);
    RF_RefreshDev();
    uint32_t index = RF_GetDevCount();
    for (uint32_t i = 0; i < RF_GetDevCount(); ++i) {
        if (path == RF_GetDevPath(i)) {
            index = i;
        }
    }
    uint8_t reply[2560];
    // Mean seconds per call of a block of calls on the default link or on the handle; -1 when a
    // connect or an exchange failed.
    auto block = [&](bool viaHandle) -> double {
        constexpr int kCalls = 200;
        const bool connected =
            viaHandle ? lumarc_open(handle, path.c_str(), kMode, RF_PROTOCOL_QM318) == RF_OK
                      : RF_ConnectDev(index, kMode, RF_PROTOCOL_QM318) == RF_OK;
        if (!connected) {
            return -1;
        }
        bool ok = true;
        const auto t0 = Clock::now();
        for (int i = 0; i < kCalls && ok; ++i) {
            int32_t length = 0;
            ok = (viaHandle ? lumarc_transceive(handle, kInfoRequest, 1, reply, &length)
                            : RF_Data_Transcive(kInfoRequest, 1, reply, &length)) == RF_OK;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        viaHandle ? lumarc_close(handle) : RF_DisconnectDev();
        return ok ? seconds / kCalls : -1;
    };
    constexpr int kPairs = 60;
    std::vector<double> ratios;
    double viaDefault = 0, viaHandle = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            // Alternating which goes first: the first of a pair follows the other side's close.
            const bool handleFirst = i % 2 == 0;
            const double first = block(handleFirst);
            const double second = block(!handleFirst);
            if (first < 0 || second < 0) {
                state.SkipWithError("exchange failed");
                break;
            }
            const double h = handleFirst ? first : second;
            const double d = handleFirst ? second : first;
            viaDefault += d;
            viaHandle += h;
            ratios.push_back(h / d);
        }
    }
    CloseReaders(readers);
    const double pairs = static_cast<double>(ratios.size());
    state.counters["rf_us"] = pairs > 0 ? viaDefault / pairs * 1e6 : 0;
    state.counters["handle_us"] = pairs > 0 ? viaHandle / pairs * 1e6 : 0;
    state.counters["ratio"] = bench::Median(ratios);
}
BENCHMARK(BM_HandleCall)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
