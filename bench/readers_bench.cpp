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
    const auto span = std::chrono::milliseconds(1000);
    double alone = 0, together = 0;
    for (auto _ : state) {
        const double one = ExchangeRate(readers, 1, span);
        const double all = ExchangeRate(readers, n, span);
        if (one <= 0 || all <= 0) {
            state.SkipWithError("exchange failed");
            break;
        }
        alone += one;
        together += all;
    }
    CloseReaders(readers);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["alone_per_s"] = alone / iterations;
    state.counters["total_per_s"] = together / iterations;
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

// One handle call against the same RF_ call on one reader: two unpaced simulated readers, the
// default link on one and a handle on the other, calls alternating in pairs; the readers swap
// halfway so neither side keeps the quicker one. The median of the pair ratios.
void BM_HandleCall(benchmark::State& state) {
    std::string error;
    auto readers = OpenReaders(2, false, error);
    if (readers.empty()) {
        state.SkipWithError(("cannot open the readers: " + error).c_str());
        return;
    }
    auto connectDefault = [&](size_t which) {
        lumarc_close(readers[which].handle);
        const std::string path = readers[which].sim->SerialPath();
        ::setenv("LUMARC_SERIAL_PORTS", path.c_str(), 1);
        RF_RefreshDev();
        for (uint32_t i = 0; i < RF_GetDevCount(); ++i) {
            if (path == RF_GetDevPath(i)) {
                return RF_ConnectDev(i, kMode, RF_PROTOCOL_QM318) == RF_OK;
            }
        }
        return false;
    };
    constexpr int kPairs = 2000;
    std::vector<double> ratios;
    double viaDefault = 0, viaHandle = 0;
    uint8_t reply[2560];
    for (auto _ : state) {
        for (size_t half = 0; half < 2; ++half) {
            // The default link takes reader `half`, the handle the other.
            RF_DisconnectDev();
            lumarc_close(readers[0].handle);
            lumarc_close(readers[1].handle);
            lumarc_device* handle = readers[1 - half].handle;
            if (!connectDefault(half) ||
                lumarc_open(handle, readers[1 - half].sim->SerialPath().c_str(), kMode,
                            RF_PROTOCOL_QM318) != RF_OK) {
                state.SkipWithError("cannot connect");
                return;
            }
            for (int i = 0; i < kPairs; ++i) {
                // Alternating which goes first: the first of a pair finds the process idle.
                int32_t length = 0;
                uint32_t a = RF_OK, b = RF_OK;
                double d = 0, h = 0;
                for (int k = 0; k < 2; ++k) {
                    const bool handleCall = (k == 0) == (i % 2 == 0);
                    const auto t0 = Clock::now();
                    (handleCall ? b : a) =
                        handleCall ? lumarc_transceive(handle, kInfoRequest, 1, reply, &length)
                                   : RF_Data_Transcive(kInfoRequest, 1, reply, &length);
                    (handleCall ? h : d) = std::chrono::duration<double>(Clock::now() - t0).count();
                }
                if (a != RF_OK || b != RF_OK) {
                    state.SkipWithError("exchange failed");
                    return;
                }
                viaDefault += d;
                viaHandle += h;
                ratios.push_back(h / d);
            }
        }
    }
    RF_DisconnectDev();
    CloseReaders(readers);
    std::sort(ratios.begin(), ratios.end());
    const double calls = static_cast<double>(ratios.size());
    state.counters["rf_us"] = viaDefault / calls * 1e6;
    state.counters["handle_us"] = viaHandle / calls * 1e6;
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_HandleCall)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
