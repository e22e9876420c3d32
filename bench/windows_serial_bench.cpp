// The serial round trip of lumarc.dll's core under wine against the same exchange done with
// plain ReadFile/WriteFile on the same COM port: the ratio is what the backend's time-out and
// purge handling costs. A thread plays the reader on a second COM port joined to the first
// (scripts/test-windows.sh --bench sets the two names).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "cx_comm.h"
#include "exchange.h"
#include "lumarc.h"
#include "routines.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr int kBatches = 9;
constexpr int kRoundTrips = 60;  // in each batch
const Bytes kRequest{0x00, 0x04, 0x00, 0xF1, 0xF5};

Bytes Reply() {
    const std::string info = "Lumarc Simulated Reader V1.0";
    Bytes frame{0x00, static_cast<uint8_t>(info.size() + 4), 0x00, 0xF1};
    for (const char c : info) {
        frame.push_back(static_cast<uint8_t>(c));
    }
    uint8_t x = 0;
    for (uint8_t b : frame) {
        x ^= b;
    }
    frame.push_back(x);
    return frame;
}

HANDLE OpenRaw(const std::string& name, DWORD readMs) {
    HANDLE h = ::CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return h;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ::GetCommState(h, &dcb);
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fOutX = dcb.fInX = FALSE;
    ::SetCommState(h, &dcb);
    COMMTIMEOUTS t{};
    t.ReadTotalTimeoutConstant = readMs;
    t.WriteTotalTimeoutConstant = readMs;
    ::SetCommTimeouts(h, &t);
    ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return h;
}

bool ReadExactly(HANDLE h, uint8_t* buffer, DWORD count) {
    DWORD got = 0;
    return ::ReadFile(h, buffer, count, &got, nullptr) && got == count;
}

// The reader: every request it takes is answered with the same frame, until `stop`.
void PlayReader(HANDLE peer, const bool& stop) {
    const Bytes reply = Reply();
    uint8_t request[5];
    while (!stop) {
        if (!ReadExactly(peer, request, sizeof request)) {
            continue;  // the 500 ms wait ran out: look at `stop` again
        }
        DWORD n = 0;
        ::WriteFile(peer, reply.data(), static_cast<DWORD>(reply.size()), &n, nullptr);
    }
}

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
    HANDLE peer = OpenRaw(peerName, 500);
    if (peer == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s\n", peerName);
        return 1;
    }
    bool stop = false;
    std::thread reader(PlayReader, peer, std::cref(stop));
    const Bytes reply = Reply();
    int failures = 0;

    // Batches of each kind in turn, so a change in the machine's load falls on both alike; the
    // figure is the median of the batches' ratios.
    std::vector<double> libraryTimes, plainTimes, ratios;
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
        HANDLE raw = OpenRaw(port, 500);
        start = Clock::now();
        for (int i = 0; i < kRoundTrips; ++i) {
            DWORD n = 0;
            ::WriteFile(raw, kRequest.data(), static_cast<DWORD>(kRequest.size()), &n, nullptr);
            failures += !ReadExactly(raw, buffer, static_cast<DWORD>(reply.size()));
        }
        plainTimes.push_back(MicrosPerRoundTrip(Clock::now() - start));
        ::CloseHandle(raw);
        ratios.push_back(libraryTimes.back() / plainTimes.back());
    }

    stop = true;
    reader.join();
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
