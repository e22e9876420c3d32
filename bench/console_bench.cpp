// The console on the offscreen platform: start-up to the first painted main window next to a
// minimal Qt main window, and the message log fed from a worker thread while the GUI thread's
// event-loop latency is sampled, next to the same lines put straight into a bare log.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTimer>

#include "lumarc.h"
#include "lumarcsim/simulator.h"
#include "shell/main_frame.h"
#include "shell/result_log.h"
#if __has_include("pages/device/card_request_worker.h")
#include "pages/device/card_request_worker.h"
#define HAVE_CARD_REQUEST_WORKER 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event loop until `window` or one of its children has painted.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    void Wait() {
        while (!painted_) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() &&
            static_cast<QWidget*>(o)->window() == window_) {
            painted_ = true;
        }
        return false;
    }

  private:
    QWidget* window_;
    bool painted_ = false;
};

template <typename Window>
void Startup(benchmark::State& state) {
    for (auto _ : state) {
        auto* w = new Window();
        FirstPaint paint(w);
        w->show();
        paint.Wait();
        state.PauseTiming();
        delete w;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

class MinimalWindow : public QMainWindow {
  public:
    MinimalWindow() {
        setCentralWidget(new QPlainTextEdit(this));
        resize(1024, 768);
    }
};

void BM_ConsoleStartup(benchmark::State& state) {
    Startup<CMainFrame>(state);
}
BENCHMARK(BM_ConsoleStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_MinimalWindowStartup(benchmark::State& state) {
    Startup<MinimalWindow>(state);
}
BENCHMARK(BM_MinimalWindowStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Lines short enough that the whole run stays under the log's bound.
constexpr int kLines = 2000;

// Samples a 1 ms timer until `done`: the worst lateness of a tick, in ms.
double WorstTickLateness(const std::function<bool()>& done) {
    double worst = 0;
    auto expected = Clock::now() + std::chrono::milliseconds(1);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(now - expected).count());
        expected = now + std::chrono::milliseconds(1);
    });
    tick.start(1);
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return worst;
}

void BM_LogFromWorker(benchmark::State& state) {
    QPlainTextEdit log;
    log.show();
    SetLogWindow(&log);
    double workerSeconds = 0, bareSeconds = 0, worst = 0, idle = 0;
    for (auto _ : state) {
        ClearLog();
        QApplication::processEvents();
        // Idle baseline: the same sampling with nothing to do, for a comparable stretch.
        const auto idleEnd = Clock::now() + std::chrono::milliseconds(200);
        idle = std::max(idle, WorstTickLateness([&] { return Clock::now() >= idleEnd; }));

        const auto t0 = Clock::now();
        std::thread worker([] {
            for (int i = 0; i < kLines; ++i) {
                AppendInfo(QStringLiteral("worker line %1").arg(i, 5, 10, QLatin1Char('0')));
            }
        });
        worst = std::max(worst,
                         WorstTickLateness([&] { return log.document()->blockCount() > kLines; }));
        workerSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        worker.join();

        // Baseline: the same lines straight into a bare edit on the GUI thread.
        QPlainTextEdit bare;
        bare.show();
        const auto b0 = Clock::now();
        for (int i = 0; i < kLines; ++i) {
            bare.appendPlainText(QStringLiteral("worker line %1").arg(i, 5, 10, QLatin1Char('0')));
        }
        QApplication::processEvents();
        bareSeconds += std::chrono::duration<double>(Clock::now() - b0).count();
    }
    SetLogWindow(nullptr);
    const double n = static_cast<double>(state.iterations());
    state.counters["lines_per_s"] = kLines * n / workerSeconds;
    state.counters["bare_lines_per_s"] = kLines * n / bareSeconds;
    state.counters["ratio"] = bareSeconds / workerSeconds;
    state.counters["latency_max_ms"] = worst;
    state.counters["idle_max_ms"] = idle;
    state.counters["latency_ratio"] = worst / 1.0;  // against the 1 ms sampling period
}
BENCHMARK(BM_LogFromWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

#ifdef HAVE_CARD_REQUEST_WORKER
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
    TypeACardInfo info{};
    const auto e0 = Clock::now();
    for (int i = 0; i < 100; ++i) {
        RF_14443A_Find(0x01, &info);
    }
    const double exchange = std::chrono::duration<double>(Clock::now() - e0).count() / 100;

    std::atomic<int> passes{0};
    double seconds = 0;
    for (auto _ : state) {
        passes = 0;
        device::CardRequestWorker worker([](TypeACardInfo& i) { return RF_14443A_Find(0x01, &i); },
                                         [&](const std::string&) { ++passes; }, [] {});
        const auto t0 = Clock::now();
        worker.Start();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        worker.Stop();
        worker.Join();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    RF_DisconnectDev();
    const double perSecond = passes / (seconds / static_cast<double>(state.iterations()));
    const double bound = 1.0 / (0.010 + exchange);
    state.counters["passes_per_s"] = perSecond;
    state.counters["bound_per_s"] = bound;
    state.counters["ratio"] = perSecond / bound;
}
BENCHMARK(BM_CardRequestPolling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#endif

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
