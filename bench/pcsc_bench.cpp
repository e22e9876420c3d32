// The PC/SC driver inside pcscd. pcscd runs in a user and mount namespace of its own with a
// private folder over /run; its socket is made here and handed over as systemd does. Two
// readers in the one pcscd: a simulated reader through the driver, and a do-nothing driver.
//
// BM_PcscTransmit: an APDU through pcscd and the driver / (the same APDU through the handle API
// on a second simulated reader + the same APDU through pcscd to the do-nothing driver), in
// alternating pairs. BM_PcscEvents: insertion (and removal) in the simulator to the event seen
// by a client's SCardGetStatusChange.
#include <PCSC/winscard.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "lumarc_device.h"
#include "lumarcsim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kMode = "115200,N,8,1";
constexpr const char* kBaud = "115200";
// pcscd builds these names from the FRIENDLYNAME entries written in PrivatePcscd::Start plus its
// own " 00 00" suffix, so a change there must be repeated here or the readers are not found.
constexpr const char* kDriverReader = "Lumarc bench reader 00 00";
constexpr const char* kNullReader = "Null reader 00 00";
const BYTE kSelect[] = {0x00, 0xA4, 0x04, 0x00, 0x07, 0xF0, 0x4C, 0x55, 0x4D, 0x41, 0x52, 0x43};
constexpr DWORD kEventTimeoutMs = 5000;
constexpr auto kEmptyField = std::chrono::milliseconds(200);

// Only the given card in the simulator's field.
void LeaveOnly(lumarcsim::Simulator& sim, const std::string& card) {
    // Clears the ids listed here and inserts the wanted card last; an empty name leaves the field
    // without any of them.
    for (const char* id : {"m1k", "ul", "m4k", "cpu-a", "cpu-b", "vicc", "idcard"})
        sim.RemoveCard(id);
    if (!card.empty())
        sim.InsertCard(card);
}

// Owns the daemon process and its folder: Start makes both, the destructor ends the process and
// then removes the folder.
class PrivatePcscd {
  public:
    bool Start(const std::string& devicePath, std::string* error) {
        // The process id in the name keeps two runs at once apart; a leftover folder of the same
        // name is removed first.
        folder_ = fs::temp_directory_path() / ("lumarc-pcsc-bench-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "run");
        const fs::path conf = folder_ / "reader.conf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before pcscd is started to read it.
        std::ofstream(conf) << "FRIENDLYNAME \"Lumarc bench reader\"\nDEVICENAME " << devicePath
                            << "\nLIBPATH " << LUMARC_IFD_DRIVER << "\n\n"
                            << "FRIENDLYNAME \"Null reader\"\nDEVICENAME /dev/null\nLIBPATH "
                            << LUMARC_NULL_DRIVER << "\n";
        // The socket lies beside the run folder, not in it: only pcscd sees run as /run, while the
        // clients in this process need a path that is valid outside the namespace.
        const std::string socketPath = (folder_ / "pcscd.comm").string();
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        // Listening starts before the fork, so a client that connects while pcscd is still
        // starting waits in the backlog instead of being refused.
        if (listener < 0 ||
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
            ::listen(listener, 64)) {
            *error = "cannot make the pcscd socket";
            return false;
        }
        const std::string run = (folder_ / "run").string(), confText = conf.string();
        const std::string logPath = (folder_ / "pcscd.log").string();
        // The child becomes unshare, then sh, then pcscd, each by exec without a further fork. The
        // pid therefore stays the same: LISTEN_PID=$$ names pcscd itself, and the destructor's
        // SIGTERM reaches it. In the shell line $0 is the run folder and $1 the configuration
        // file.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(listener, 3);  // the socket as systemd would hand it over
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::execlp("unshare", "unshare", "-Urm", "sh", "-c",
                     "mount --bind \"$0\" /run && export LISTEN_PID=$$ LISTEN_FDS=1 && "
                     "exec pcscd -f -d -c \"$1\"",
                     run.c_str(), confText.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(listener);
        ::setenv("PCSCLITE_CSOCK_NAME", socketPath.c_str(), 1);
        // True says only that the fork worked; whether pcscd came up shows when Setup::Start
        // connects to it.
        return pid_ > 0;
    }
    ~PrivatePcscd() {
        // pcscd is reaped before its folder goes, as it still has its log and the mounted run
        // folder in use until then.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        // With this variable set, to whatever value, the folder and pcscd.log in it are kept for
        // reading.
        if (!std::getenv("LUMARC_PCSCD_LOGS"))
            fs::remove_all(folder_, ec);
    }

  private:
    fs::path folder_;
    pid_t pid_ = -1;
};

// Waits until the reader holds a card (or none); false on a time-out or an error.
bool WaitFor(SCARDCONTEXT context, const char* reader, bool present) {
    SCARD_READERSTATE state{};
    state.szReader = reader;
    // Unaware with a zero time-out makes the first call report the present state at once, so a
    // change that happened before the wait began is not missed.
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kEventTimeoutMs);
    DWORD timeout = 0;
    // The deadline is checked between calls only. A call begun at 4.9 s may itself block for 5 s,
    // so the whole wait can last almost twice kEventTimeoutMs.
    while (Clock::now() < deadline) {
        const LONG rv = SCardGetStatusChange(context, timeout, &state, 1);
        if (rv != SCARD_S_SUCCESS && rv != static_cast<LONG>(SCARD_E_TIMEOUT))
            return false;
        const bool there = (state.dwEventState & SCARD_STATE_PRESENT) != 0;
        const bool empty = (state.dwEventState & SCARD_STATE_EMPTY) != 0;
        if (present ? there : empty)
            return true;
        // Handing the seen state back without its changed bit makes the next call block until the
        // state differs from it; otherwise the loop would spin.
        state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
        timeout = kEventTimeoutMs;
    }
    return false;
}

// What both benchmarks share: one simulator served through pcscd, a second one driven directly by
// the handle API, so the two paths never compete for a serial line.
struct Setup {
    lumarcsim::Simulator served, direct;
    PrivatePcscd daemon;
    lumarc_device* handle = nullptr;
    SCARDCONTEXT context = 0;
    std::string error;

    bool Start() {
        lumarcsim::StartOptions options;
        options.hid = false;
        options.frameLogLimit = 16;
        if (!served.Start(options, &error) || !direct.Start(options, &error))
            return false;
        // The same card in both fields, so the driver and the handle API do the same work for the
        // same APDU.
        LeaveOnly(served, "cpu-a");
        LeaveOnly(direct, "cpu-a");
        handle = lumarc_device_new();
        TypeACardInfo info{};
        uint8_t ats[RF_RESET_RESPONSE_SIZE];
        uint8_t atsLength = 0;
        // The card is found and reset once here; the APDUs that BM_PcscTransmit later sends
        // through the handle rely on this activation.
        if (lumarc_open(handle, direct.SerialPath().c_str(), kMode, RF_PROTOCOL_QM318) != RF_OK ||
            lumarc_14443a_find(handle, 1, &info) != RF_OK ||
            lumarc_14443_rst(handle, 0x09, ats, &atsLength) != RF_OK) {
            error = "the handle API does not reach the second simulated reader";
            return false;
        }
        // The driver gets the rate as part of its device name, path:115200, the same rate kMode
        // sets for the handle, so neither side has the faster line.
        if (!daemon.Start(served.SerialPath() + ":" + kBaud, &error))
            return false;
        if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) !=
                SCARD_S_SUCCESS ||
            !WaitFor(context, kDriverReader, true)) {
            error = "pcscd does not show the simulated reader's card";
            return false;
        }
        return true;
    }
    // This body runs before the members' destructors, so the context is released while pcscd is
    // still alive to answer.
    ~Setup() {
        if (context)
            SCardReleaseContext(context);
        lumarc_device_free(handle);
        served.Stop();
        direct.Stop();
    }
};

// One client connection to one reader; a card of 0 means Open did not succeed and there is nothing
// to disconnect.
struct Connection {
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    bool Open(SCARDCONTEXT context, const char* reader) {
        return SCardConnect(context, reader, SCARD_SHARE_SHARED,
                            SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card,
                            &protocol) == SCARD_S_SUCCESS;
    }
    bool Transmit() {
        BYTE reply[258];
        DWORD length = sizeof reply;
        // The protocol is the one negotiated in Open, and the send header has to match it.
        const SCARD_IO_REQUEST* pci = protocol == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
        // Length goes in as the buffer's room, 256 data bytes plus the status word, and comes back
        // as the reply's size. Only the first status byte is compared; the length test keeps the
        // index from wrapping on a short reply.
        return SCardTransmit(card, pci, kSelect, sizeof kSelect, nullptr, reply, &length) ==
                   SCARD_S_SUCCESS &&
               length >= 2 && reply[length - 2] == 0x90;
    }
    ~Connection() {
        if (card)
            SCardDisconnect(card, SCARD_UNPOWER_CARD);
    }
};

Setup* TheSetup(benchmark::State& state) {
    // Built by whichever benchmark runs first and kept until the process exits, so a filtered run
    // of either one works and pcscd starts only once.
    static std::unique_ptr<Setup> setup;
    if (!setup) {
        setup = std::make_unique<Setup>();
        if (!setup->Start()) {
            state.SkipWithError(setup->error.c_str());
            return nullptr;
        }
    }
    return setup.get();
}

double Seconds(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_PcscTransmit(benchmark::State& state) {
    Setup* s = TheSetup(state);
    if (!s)
        return;
    // Both connections stay open over all pairs, so connecting is not part of any measured time.
    Connection driver, null;
    if (!driver.Open(s->context, kDriverReader) || !null.Open(s->context, kNullReader)) {
        state.SkipWithError("cannot connect");
        return;
    }
    constexpr int kPairs = 400;
    std::vector<double> ratios, viaDriver, viaHandle, viaNull;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            double d = 0, h = 0, n = 0;
            bool ok = true;
            // Alternating which goes first: the first of a pair finds the process idle.
            for (int k = 0; k < 2; ++k) {
                // For even i the driver goes first (k = 0: true == true), for odd i the handle and
                // null pair does (true == false), so each order gets 200 of the 400 pairs.
                if ((k == 0) == (i % 2 == 0)) {
                    const auto t0 = Clock::now();
                    // The call stands left of the && so that it still runs after an earlier
                    // failure in the pair.
                    ok = driver.Transmit() && ok;
                    d = Seconds(t0);
                } else {
                    uint8_t apdu[RF_APDU_BUFFER_SIZE];
                    // The call takes a single buffer and length for the exchange, so both are set
                    // afresh each time, before the clock starts.
                    std::memcpy(apdu, kSelect, sizeof kSelect);
                    int32_t length = sizeof kSelect;
                    auto t0 = Clock::now();
                    ok = lumarc_14443_cos(s->handle, apdu, &length) == RF_OK && ok;
                    h = Seconds(t0);
                    t0 = Clock::now();
                    ok = null.Transmit() && ok;
                    n = Seconds(t0);
                }
            }
            if (!ok) {
                state.SkipWithError("an exchange failed");
                return;
            }
            viaDriver.push_back(d);
            viaHandle.push_back(h);
            viaNull.push_back(n);
            // 1.0 would mean the driver route costs just its two parts. With d = 2310, h = 2000
            // and n = 100 microseconds the ratio is 2310 / 2100 = 1.1.
            ratios.push_back(d / (h + n));
        }
    }
    state.counters["driver_us"] = bench::Median(viaDriver) * 1e6;
    state.counters["handle_us"] = bench::Median(viaHandle) * 1e6;
    state.counters["null_us"] = bench::Median(viaNull) * 1e6;
    // The median of the pairs' own ratios, not the ratio of the medians above: a slow spell of the
    // machine tends to hit both halves of a pair and so cancels out.
    state.counters["ratio"] = bench::Median(ratios);
}
// One iteration already holds all 400 pairs, so the framework's time is that of the whole batch;
// the figures per exchange are the counters.
BENCHMARK(BM_PcscTransmit)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PcscEvents(benchmark::State& state) {
    Setup* s = TheSetup(state);
    if (!s)
        return;
    constexpr int kRounds = 25;
    std::vector<double> insertion, removal;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            // Each round needs the card present at its start: Setup::Start waited for it, and
            // every completed round ends with its insertion seen.
            auto t0 = Clock::now();
            s->served.RemoveCard("cpu-a");
            if (!WaitFor(s->context, kDriverReader, false)) {
                state.SkipWithError("no removal seen");
                return;
            }
            removal.push_back(Seconds(t0));
            // An empty field for a while, as between two cards held to a reader: the driver is
            // then in its steady polling, not still settling the removal with pcscd.
            std::this_thread::sleep_for(kEmptyField);
            // The clock is restarted after the pause, so the 200 ms of empty field do not count
            // towards the insertion.
            t0 = Clock::now();
            s->served.InsertCard("cpu-a");
            if (!WaitFor(s->context, kDriverReader, true)) {
                state.SkipWithError("no insertion seen");
                return;
            }
            insertion.push_back(Seconds(t0));
        }
    }
    state.counters["insert_median_ms"] = bench::Median(insertion) * 1e3;
    // The maximum needs at least one sample; the early returns above leave before this point, so a
    // full run brings 25.
    state.counters["insert_max_ms"] = *std::max_element(insertion.begin(), insertion.end()) * 1e3;
    state.counters["remove_median_ms"] = bench::Median(removal) * 1e3;
}
BENCHMARK(BM_PcscEvents)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
