// Work handed from a worker thread to the GUI thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include "shell/gui_post.h"

namespace {

// Posts five items from a worker thread and checks that they run in posting order once the GUI
// thread processes events. An item whose context object dies first is skipped: `gone` is deleted
// before any event runs, `goneLater` inside the third item.
TEST(PostToGui, RunsInOrderOnTheGuiThreadAndSkipsWorkWhoseContextIsGone) {
    QObject kept;
    auto* gone = new QObject;
    auto* goneLater = new QObject;
    std::vector<int> ran;
    std::vector<bool> onGuiThread;
    const auto record = [&](int n) {
        return [&, n] {
            ran.push_back(n);
            onGuiThread.push_back(QThread::currentThread() == kept.thread());
        };
    };
    std::thread worker([&] {
        PostToGui(&kept, record(1));
        PostToGui(gone, record(2));
        PostToGui(&kept, [goneLater] { delete goneLater; });  // an earlier item ends a later one
        PostToGui(goneLater, record(3));
        PostToGui(&kept, record(4));
    });
    worker.join();
    // Both deletions come after posting, so items 2 and 3 are already queued.
    delete gone;
    EXPECT_TRUE(ran.empty()) << "nothing runs on the worker";
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 4}));
    EXPECT_EQ(onGuiThread, (std::vector<bool>{true, true}));
}

}  // namespace
