// The page host on its own: showing pages and stopping workers before any page goes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shell/page_base.h"
#include "shell/page_host.h"
#include "shell/result_log.h"

namespace {

// What happened, in order, across the pages of one host.
std::vector<QString>* g_events = nullptr;

// A page whose worker keeps using the page until it is stopped.
class WorkerPage : public CPageBase {
  public:
    // The worker starts in the constructor's body, when the members are already built, so its loop
    // finds stop_ and rounds_ ready. It uses the page until StopWorkers() ends it.
    explicit WorkerPage(QWidget* host) : CPageBase(host, QStringLiteral("Worker"), QSize(100, 50)) {
        worker_ = std::thread([this] {
            while (!stop_) {
                ++rounds_;  // stands for reading this page's state
                std::this_thread::yield();
            }
        });
    }
    // Records joinable before its own StopWorkers() call, so the text tells whether the worker had
    // been stopped earlier. The call still matters for a page that goes without that stop:
    // destroying a joinable std::thread terminates the program.
    ~WorkerPage() override {
        g_events->push_back(
            QStringLiteral("destroy worker page, joinable=%1").arg(worker_.joinable() ? 1 : 0));
        StopWorkers();
    }
    // The flag must be set before join(), or the join would wait forever. Afterwards the thread is
    // no longer joinable, so a second call does nothing and records nothing.
    void StopWorkers() override {
        if (worker_.joinable()) {
            g_events->push_back(QStringLiteral("stop worker"));
            stop_ = true;
            worker_.join();
        }
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<long> rounds_{0};
    std::thread worker_;
};

class PlainPage : public CPageBase {
  public:
    explicit PlainPage(QWidget* host) : CPageBase(host, QStringLiteral("Plain"), QSize(60, 40)) {}
    ~PlainPage() override { g_events->push_back(QStringLiteral("destroy plain page")); }
};

// Slots 1 to 4 are left out, which gives the tests a slot number without a page.
const PageSlot kTestTable[] = {
    {0, "First", MakePage<PlainPage>},
    {5, "Worker", MakePage<WorkerPage>},
};

TEST(PageHost, WorkersAreStoppedBeforeAnyPageIsDestroyed) {
    std::vector<QString> events;
    g_events = &events;
    {
        CLumarcSoftView host;
        host.CreatePages(kTestTable);
        EXPECT_EQ(host.CurrentSlot(), 0);
        EXPECT_FALSE(host.Page(0)->isHidden());
        EXPECT_TRUE(host.Page(5)->isHidden());
    }
    g_events = nullptr;
    // The stop has to come before the plain page goes, not merely before the worker's own page.
    // Stopping each worker only while its page is destroyed would put "destroy plain page" first.
    EXPECT_EQ(events, (std::vector<QString>{"stop worker", "destroy plain page",
                                            "destroy worker page, joinable=0"}));
}

TEST(PageHost, UnknownSlotsAndTextsChangeNothing) {
    std::vector<QString> events;
    g_events = &events;
    {
        CLumarcSoftView host;
        host.CreatePages(kTestTable);
        host.ShowPage(5);
        host.ShowPage(3);  // holds no page
        host.ShowPage(-1);
        host.ShowPage(kPageSlotCount);
        EXPECT_EQ(host.CurrentSlot(), 5);
        EXPECT_TRUE(host.Page(0)->isHidden());
        EXPECT_FALSE(host.ShowPageForText(QStringLiteral("first")));  // exact comparison
        EXPECT_EQ(host.CurrentSlot(), 5);
        EXPECT_TRUE(host.ShowPageForText(QStringLiteral("First")));
        EXPECT_EQ(host.CurrentSlot(), 0);
        EXPECT_TRUE(host.Page(5)->isHidden());
    }
    g_events = nullptr;
}

}  // namespace
