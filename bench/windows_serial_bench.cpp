// The serial round trip of lumarc.dll's core under wine against the same exchange done with
// plain ReadFile/WriteFile on the same COM port: the ratio is what the backend's time-out and
// purge handling costs. A thread plays the reader on a second COM port joined to the first
// (scripts/test-windows.sh --bench sets the two names).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "cx_comm.h"
#include "exchange.h"
#include "frames.h"
#include "lumarc.h"
#include "raw_com_port.h"
#include "routines.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr int kBatches = 9;
constexpr int kRoundTrips = 60;  // in each batch
// A protocol 1 frame of command F1 (device information) carrying `data`.
Bytes Frame(const std::string& data = {}) {
    Bytes frame(lumarc::kFrameBufferSize);
    const int32_t n = lumarc::BuildProtocol1Frame(frame.data(), frame.size(), 0, 0xF1,
                                                  reinterpret_cast<const uint8_t*>(data.data()),
                                                  static_cast<int32_t>(data.size()));
    frame.resize(static_cast<std::size_t>(n));
    return frame;
}

const Bytes kRequest = Frame();
const Bytes kReply = Frame("Lumarc Simulated Reader V1.0");

bool ReadExactly(HANDLE h, uint8_t* buffer, DWORD count) {
    DWORD got = 0;
    return ::ReadFile(h, buffer, count, &got, nullptr) && got == count;
}

// The reader: every request it takes is answered with the same frame, until `stop`.
void PlayReader(HANDLE peer, const std::atomic<bool>& stop) {
    Bytes request(kRequest.size());
    while (!stop) {
        if (!ReadExactly(peer, request.data(), static_cast<DWORD>(request.size()))) {
            continue;  // the 500 ms wait ran out: look at `stop` again
        }
        DWORD n = 0;
        ::WriteFile(peer, kReply.data(), static_cast<DWORD>(kReply.size()), &n, nullptr);
    }
}

// The reader's thread, stopped and joined however main returns.
class ReaderThread {
  public:
    explicit ReaderThread(HANDLE peer) : thread_(PlayReader, peer, std::cref(stop_)) {}
    ~ReaderThread() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

double MicrosPerRoundTrip(Clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() / kRoundTrips;
}

}  // namespace

int main() {
    const char* port = std::getenv("LUMARC_WIN_LINE_PORT");
    const char* peerName = std::getenv("LUMARC_WIN_LINE_PEER");
    if (port == nullptr || peerName == nullptr) {
        std::fprintf(stderr,
                     "set LUMARC_WIN_LINE_PORT and LUMARC_WIN_LINE_PEER to two COM "
                     "ports joined back to back (scripts/test-windows.sh --bench)\n");
        return 2;
    }
    HANDLE peer = OpenRawComPort(peerName, 500);
    if (peer == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s\n", peerName);
        return 1;
    }
    int failures = 0;

    // Batches of each kind in turn, so a change in the machine's load falls on both alike; the
    // figure is the median of the batches' ratios.
    std::vector<double> libraryTimes, plainTimes, ratios;
    {
        const ReaderThread reader(peer);
        uint8_t buffer[lumarc::kFrameBufferSize];
        for (int batch = 0; batch < kBatches; ++batch) {
            // The library's exchange: purge check, request, header, body with the gap rule,
            // checksum.
            lumarc::CxComm comm;
            comm.SetName(port);
            if (!comm.Open() ||
                !comm.ApplyMode({115200, lumarc::Parity::None, 8, lumarc::StopBits::One}) ||
                !comm.Setup()) {
                std::fprintf(stderr, "cannot open %s\n", port);
                return 1;
            }
            int32_t length = 0;
            auto start = Clock::now();
            for (int i = 0; i < kRoundTrips; ++i) {
                const uint32_t status = lumarc::SerialExchange(
                    comm, 0xF1, nullptr, 0, lumarc::ReplySink{buffer, sizeof buffer, &length}, 500);
                failures += status != RF_OK;
            }
            libraryTimes.push_back(MicrosPerRoundTrip(Clock::now() - start));
            comm.Close();

            // The same exchange with the plain calls: write the request, read the known reply
            // length.
            HANDLE raw = OpenRawComPort(port, 500);
            if (raw == INVALID_HANDLE_VALUE) {
                std::fprintf(stderr, "cannot open %s\n", port);
                return 1;
            }
            start = Clock::now();
            for (int i = 0; i < kRoundTrips; ++i) {
                DWORD n = 0;
                ::WriteFile(raw, kRequest.data(), static_cast<DWORD>(kRequest.size()), &n, nullptr);
                failures += !ReadExactly(raw, buffer, static_cast<DWORD>(kReply.size()));
            }
            plainTimes.push_back(MicrosPerRoundTrip(Clock::now() - start));
            ::CloseHandle(raw);
            ratios.push_back(libraryTimes.back() / plainTimes.back());
        }
    }
    ::CloseHandle(peer);
    std::printf("serial round trip, library: %.0f us (median of %d batches of %d)\n",
                bench::Median(libraryTimes), kBatches, kRoundTrips);
    std::printf("serial round trip, ReadFile/WriteFile: %.0f us\n", bench::Median(plainTimes));
    std::printf("ratio: %.2f (median; batches from %.2f to %.2f)\n", bench::Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    if (failures != 0) {
        std::printf("%d round trips failed\n", failures);
        return 1;
    }
    return 0;
}
