/*
 * An application-wide event filter waits for the first paint inside the given window, then a zero
 * timer prints the clock and ends the event loop.
 */
#include "first_paint.h"

#include <time.h>

#include <cstdio>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintWatch : public QObject {
  public:
    explicit FirstPaintWatch(QWidget* window) : QObject(window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sees events of every object, so a child's paint counts through its window().
        // seen_ lets only the first one queue the timer.
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            seen_ = true;
            // Runs once the whole paint pass (every widget of the window) is done.
            QTimer::singleShot(0, this, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const long long us =
                    static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
                std::printf("first-paint-us %lld\n", us);
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
        // The event is passed on, so the painting itself still happens.
        return false;
    }

  private:
    QWidget* window_;
    bool seen_ = false;
};

}  // namespace

void ExitAtFirstPaintIfAsked(QWidget* window) {
    if (qEnvironmentVariable("LUMARC_FIRST_PAINT_EXIT") != QLatin1String("1")) {
        return;
    }
    // The window owns the filter.
    qApp->installEventFilter(new FirstPaintWatch(window));
}
