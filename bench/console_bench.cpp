// The console on the offscreen platform:
// - start-up: exec of the console to its first painted main window, next to a minimal Qt main
//   window built with the same flags, started and timed the same way (alternating);
// - the message log: a burst from a worker under the bound and a sustained flood, with the GUI
//   thread's event-loop tick sampled all the while (baseline: the same sampling, idle), lines
//   per second shown (baseline: the same lines straight into a bare QPlainTextEdit), memory
//   after a million lines (baseline: the process before them);
// - the automatic card request against the simulator: passes per second next to
//   1 / (10 ms + one exchange), the exchange timed in the same run.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include "lumarc.h"
#include "lumarcsim/simulator.h"
#include "pages/device/card_request_worker.h"
#include "shell/bottom_info.h"
#include "shell/result_log.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long long MonotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Starts `program` with the first-paint exit switch; microseconds from exec to its first paint,
// or a negative value when it did not report one.
double ExecToFirstPaintMs(const char* program) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> env = {"LUMARC_FIRST_PAINT_EXIT=1", "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LUMARC_FIRST_PAINT_EXIT=", 0) != 0 &&
            entry.rfind("QT_QPA_PLATFORM=", 0) != 0) {
            env.push_back(entry);
        }
    }
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const long long start = MonotonicUs();
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    std::string out;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long painted = 0;
    const auto at = out.find("first-paint-us ");
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at, "first-paint-us %lld", &painted) != 1) {
        return -1;
    }
    return static_cast<double>(painted - start) / 1000.0;
}

void BM_StartupExecToFirstPaint(benchmark::State& state) {
    double console = 0, minimal = 0;
    int n = 0;
    for (auto _ : state) {
        // Alternating, so a change in the machine's load falls on both.
        const double m = ExecToFirstPaintMs(LUMARC_MINIMAL_WINDOW_PATH);
        const double c = ExecToFirstPaintMs(LUMARC_CONSOLE_PATH);
        if (m <= 0 || c <= 0) {
            state.SkipWithError("a program did not report its first paint");
            return;
        }
        console += c;
        minimal += m;
        ++n;
    }
    state.counters["console_ms"] = console / n;
    state.counters["minimal_ms"] = minimal / n;
    state.counters["ratio"] = console / minimal;
}
BENCHMARK(BM_StartupExecToFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4)
    ->Repetitions(5);

// Samples a 1 ms precise timer on the GUI thread until `done`: how late each tick came, in ms.
std::vector<double> TickLateness(const std::function<bool()>& done) {
    std::vector<double> late;
    auto expected = Clock::now() + std::chrono::milliseconds(1);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        late.push_back(
            std::max(0.0, std::chrono::duration<double, std::milli>(now - expected).count()));
        expected = now + std::chrono::milliseconds(1);
    });
    tick.start(1);
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return late;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    return v[i];
}

double IdleTickP99() {
    const auto end = Clock::now() + std::chrono::milliseconds(300);
    return Percentile(TickLateness([&] { return Clock::now() >= end; }), 0.99);
}

QString Line(int i) {
    return QStringLiteral("UID:%1; ATQA=0400; SAK=08;").arg(i, 8, 16, QLatin1Char('0'));
}

// Lines into a bare edit on the GUI thread, one append each: lines per second.
double BareLinesPerSecond(int lines) {
    QPlainTextEdit bare;
    bare.resize(900, 200);
    bare.show();
    const auto t0 = Clock::now();
    for (int i = 0; i < lines; ++i) {
        bare.appendPlainText(Line(i));
    }
    QApplication::processEvents();
    return lines / std::chrono::duration<double>(Clock::now() - t0).count();
}

long RssKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

struct FloodResult {
    double seconds = 0;
    double tickP99 = 0;
    double tickMax = 0;
    uint64_t shown = 0;
    uint64_t dropped = 0;
};

// A worker logs `lines` lines as fast as it can while the GUI thread runs its event loop.
FloodResult Flood(int lines) {
    const LogTotals before = LogCounters();
    std::atomic<bool> finished{false};
    const auto t0 = Clock::now();
    std::thread worker([&] {
        for (int i = 0; i < lines; ++i) {
            AppendInfo(Line(i));
        }
        finished = true;
    });
    const std::vector<double> late = TickLateness([&] {
        const LogTotals now = LogCounters();
        // Every line either shown or counted as dropped (the notices add a few).
        return finished.load() && now.shown - before.shown + now.dropped - before.dropped >=
                                      static_cast<uint64_t>(lines);
    });
    FloodResult r;
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    worker.join();
    r.tickP99 = Percentile(late, 0.99);
    r.tickMax = Percentile(late, 1.0);
    const LogTotals after = LogCounters();
    r.shown = after.shown - before.shown;
    r.dropped = after.dropped - before.dropped;
    return r;
}

class LogWindow {
  public:
    LogWindow() {
        log_.resize(900, 200);
        log_.show();
        SetLogWindow(&log_);
        QApplication::processEvents();
    }
    ~LogWindow() { SetLogWindow(nullptr); }

  private:
    CViewBottomInfo log_;
};

// A burst under the bound: every line shown, how fast, and how the event loop fared meanwhile.
void BM_LogBurst(benchmark::State& state) {
    constexpr int kLines = 2000;
    LogWindow window;
    double seconds = 0, p99 = 0, idle = 0, bare = 0;
    for (auto _ : state) {
        ClearLog();
        idle = IdleTickP99();
        bare = BareLinesPerSecond(kLines);
        const FloodResult r = Flood(kLines);
        if (r.dropped != 0) {
            state.SkipWithError("a burst under the bound lost lines");
            return;
        }
        seconds += r.seconds;
        p99 = std::max(p99, r.tickP99);
    }
    const double perSecond = kLines * static_cast<double>(state.iterations()) / seconds;
    state.counters["lines_per_s"] = perSecond;
    state.counters["bare_lines_per_s"] = bare;
    state.counters["ratio"] = perSecond / bare;
    state.counters["tick_p99_ms"] = p99;
    state.counters["idle_tick_p99_ms"] = idle;
}
BENCHMARK(BM_LogBurst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

// A sustained flood: far more lines than the log can show, for as long as the worker runs.
void BM_LogFlood(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    LogWindow window;
    FloodResult r;
    double idle = 0;
    long idleKb = 0;
    for (auto _ : state) {
        ClearLog();
        QApplication::processEvents();
        idle = IdleTickP99();
        idleKb = RssKb();
        r = Flood(lines);
    }
    ClearLog();
    QApplication::processEvents();
    state.counters["lines"] = lines;
    state.counters["seconds"] = r.seconds;
    state.counters["shown_per_s"] = static_cast<double>(r.shown) / r.seconds;
    state.counters["dropped"] = static_cast<double>(r.dropped);
    state.counters["tick_p99_ms"] = r.tickP99;
    state.counters["tick_max_ms"] = r.tickMax;
    state.counters["idle_tick_p99_ms"] = idle;
    state.counters["rss_growth_mb"] = static_cast<double>(RssKb() - idleKb) / 1024.0;
}
BENCHMARK(BM_LogFlood)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

// The device page's automatic card request against the simulator on a pty, a card in the
// field: passes per second next to 1 / (10 ms pause + one exchange), the exchange timed in the
// same run.
void BM_CardRequestPolling(benchmark::State& state) {
    lumarcsim::Simulator sim;
    std::string error;
    if (!sim.Start({}, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    qputenv("LUMARC_SERIAL_PORTS", sim.SerialPath().c_str());
    qputenv("LUMARC_HID_SOCKETS", "");
    RF_RefreshDev();
    uint32_t index = 0;
    while (index < RF_GetDevCount() && sim.SerialPath() != RF_GetDevPath(index)) {
        ++index;
    }
    if (RF_ConnectDev(index, "115200,N,8,1", RF_PROTOCOL_QM318) != RF_OK) {
        state.SkipWithError("cannot connect");
        return;
    }
    // A find in a busy loop, shown beside: after each pause the reader's side and the caller
    // both wake from idle, so the worker's finds take longer.
    TypeACardInfo info{};
    const auto e0 = Clock::now();
    for (int i = 0; i < 100; ++i) {
        RF_14443A_Find(0x01, &info);
    }
    const double busyExchange = std::chrono::duration<double>(Clock::now() - e0).count() / 100;

    // The rate is the cadence between the first pass's line and the last one's, so neither the
    // thread's start nor a stop that falls in a pause counts as a pass not made. The bound takes
    // the worker's own finds, timed as it makes them.
    int passes = 0;
    double seconds = 0;
    double findSeconds = 0;
    int finds = 0;
    for (auto _ : state) {
        int lines = 0;
        Clock::time_point first{}, last{};
        device::CardRequestWorker worker(
            [&](TypeACardInfo& i) {
                const auto f0 = Clock::now();
                const uint32_t status = RF_14443A_Find(0x01, &i);
                findSeconds += std::chrono::duration<double>(Clock::now() - f0).count();
                ++finds;
                return status;
            },
            [&](const std::string&) {
                last = Clock::now();
                if (lines++ == 0) {
                    first = last;
                }
            },
            [] {});
        worker.Start();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        worker.Stop();
        worker.Join();  // after this, the worker's writes above are visible here
        passes += lines - 1;
        seconds += std::chrono::duration<double>(last - first).count();
    }
    RF_DisconnectDev();
    const double exchange = finds > 0 ? findSeconds / finds : 0;
    const double perSecond = passes / seconds;
    const double bound = 1.0 / (0.010 + exchange);
    state.counters["passes_per_s"] = perSecond;
    state.counters["bound_per_s"] = bound;
    state.counters["find_ms"] = exchange * 1e3;
    state.counters["busy_find_ms"] = busyExchange * 1e3;
    state.counters["ratio"] = perSecond / bound;
}
BENCHMARK(BM_CardRequestPolling)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
