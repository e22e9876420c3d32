// The status bar against the simulated reader: which reader is connected, and "Busy…" while
// the GUI thread talks to it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>

#include "lumarc.h"
#include "lumarcsim/simulator.h"
#include "pages/device/device_layout.h"
#include "shell/bottom_info.h"
#include "shell/busy.h"
#include "shell/dialog_layout.h"
#include "shell/frame_trace.h"
#include "shell/main_frame.h"
#include "shell/message_box.h"
#include "shell/page_base.h"
#include "shell/page_host.h"
#include "shell/result_log.h"

namespace {

using device::kConnect;
using device::kInfoRead;
using device::kPortSelect;
using device::kProtocol;

class StatusBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim_.Start({}, &error)) << error;
        setenv("LUMARC_SERIAL_PORTS", sim_.SerialPath().c_str(), 1);
        setenv("LUMARC_HID_SOCKETS", sim_.HidSocketPath().c_str(), 1);
        frame_ = std::make_unique<CMainFrame>();
        frame_->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        frame_.reset();
        RF_DisconnectDev();
        SetLogWindow(nullptr);
        unsetenv("LUMARC_SERIAL_PORTS");
        unsetenv("LUMARC_HID_SOCKETS");
    }

    template <typename T>
    T* Control(int id) {
        return frame_->PageHost()->Page(0)->findChild<T*>(ControlName(id));
    }
    QString Connection() {
        return frame_->statusBar()->findChild<QLabel*>(QStringLiteral("connectionStatus"))->text();
    }

    lumarcsim::Simulator sim_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(StatusBarTest, FollowsConnectAndDisconnect) {
    EXPECT_EQ(Connection(), QStringLiteral("Not connected"));

    auto* ports = Control<QComboBox>(kPortSelect);
    ports->setCurrentIndex(
        ports->findText(QString::fromStdString(sim_.SerialPath()), Qt::MatchStartsWith));
    Control<QComboBox>(kProtocol)->setCurrentIndex(0);
    Control<QPushButton>(kConnect)->click();
    EXPECT_EQ(Connection(), QStringLiteral("Connected: %1, %2")
                                .arg(QString::fromStdString(sim_.SerialPath()),
                                     Control<QComboBox>(kProtocol)->itemText(0)));

    Control<QPushButton>(kConnect)->click();
    EXPECT_EQ(Connection(), QStringLiteral("Not connected"));

    // The HID reader is named by its product string, beside its path.
    const int hid = ports->findText(QStringLiteral("Lumarc Simulated Reader"), Qt::MatchStartsWith);
    if (hid >= 0) {
        ports->setCurrentIndex(hid);
        Control<QPushButton>(kConnect)->click();
        // The list marks the simulator's entries; the status bar names the reader alone.
        EXPECT_TRUE(Connection().startsWith(QStringLiteral("Connected: Lumarc Simulated Reader (")))
            << Connection().toStdString();
        Control<QPushButton>(kConnect)->click();
    }

    // A refused connection leaves the state as it was.
    ports->setCurrentIndex(-1);
    Control<QPushButton>(kConnect)->click();
    EXPECT_EQ(Connection(), QStringLiteral("Not connected"));
}

TEST_F(StatusBarTest, BusyWhileTheGuiThreadTalksToTheReaderThenReady) {
    QStatusBar* bar = frame_->statusBar();
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Ready"));
    NoteReaderExchange();
    EXPECT_TRUE(ReaderBusy());
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Busy…"));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    NoteReaderExchange();  // a second exchange of the same handler changes nothing

    QApplication::processEvents();  // the handler has returned
    EXPECT_FALSE(ReaderBusy());
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Ready"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A press of a page button shows "Busy…" and the busy cursor while its handler talks to the
// reader; the window says "Ready" again once the handler has returned.
TEST_F(StatusBarTest, APressedButtonIsBusyUntilItsHandlerReturns) {
    auto* ports = Control<QComboBox>(kPortSelect);
    ports->setCurrentIndex(
        ports->findText(QString::fromStdString(sim_.SerialPath()), Qt::MatchStartsWith));
    Control<QPushButton>(kConnect)->click();
    ASSERT_TRUE(Connection().startsWith(QStringLiteral("Connected")));

    auto* read = Control<QPushButton>(kInfoRead);
    bool busyInHandler = false;
    QString messageInHandler;
    // Connected after the page's own handler, so it runs right after it, still in the press.
    QObject::connect(read, &QPushButton::clicked, read, [&] {
        busyInHandler = ReaderBusy() && QApplication::overrideCursor() != nullptr;
        messageInHandler = frame_->statusBar()->currentMessage();
    });
    QTest::mouseClick(read, Qt::LeftButton);
    EXPECT_TRUE(busyInHandler);
    EXPECT_EQ(messageInHandler, QStringLiteral("Busy…"));
    QApplication::processEvents();
    EXPECT_FALSE(ReaderBusy());
    EXPECT_EQ(frame_->statusBar()->currentMessage(), QStringLiteral("Ready"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A handler that lets the event loop run (a message box, a repaint) is still busy until it
// returns.
TEST_F(StatusBarTest, BusyLastsUntilTheHandlerReturnsEvenWhenItLetsEventsRun) {
    auto* ports = Control<QComboBox>(kPortSelect);
    ports->setCurrentIndex(
        ports->findText(QString::fromStdString(sim_.SerialPath()), Qt::MatchStartsWith));
    Control<QPushButton>(kConnect)->click();
    auto* read = Control<QPushButton>(kInfoRead);
    bool busyAfterEvents = false;
    QObject::connect(read, &QPushButton::clicked, read, [&] {
        QApplication::processEvents();
        busyAfterEvents = ReaderBusy() && frame_->statusBar()->currentMessage() == BusyText();
    });
    QTest::mouseClick(read, Qt::LeftButton);
    EXPECT_TRUE(busyAfterEvents);
    QApplication::processEvents();
    EXPECT_FALSE(ReaderBusy());
    EXPECT_EQ(frame_->statusBar()->currentMessage(), QStringLiteral("Ready"));
}

// A repeat loop keeps the console busy from its start to its end.
TEST_F(StatusBarTest, BusyWhileTheAutomaticRequestRuns) {
    auto* ports = Control<QComboBox>(kPortSelect);
    ports->setCurrentIndex(
        ports->findText(QString::fromStdString(sim_.SerialPath()), Qt::MatchStartsWith));
    Control<QPushButton>(kConnect)->click();
    auto* request = Control<QPushButton>(device::kRequest);
    const QString idle = request->text();
    request->click();
    QApplication::processEvents();
    EXPECT_TRUE(ReaderBusy());
    EXPECT_EQ(frame_->statusBar()->currentMessage(), QStringLiteral("Busy…"));
    request->click();  // stop
    QElapsedTimer timer;
    timer.start();
    while (request->text() != idle && timer.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_EQ(request->text(), idle);
    EXPECT_FALSE(ReaderBusy());
    EXPECT_EQ(frame_->statusBar()->currentMessage(), QStringLiteral("Ready"));
}

// Closing the window while the automatic request runs asks first; No keeps it running, Yes stops
// the loop (its thread joined) and closes.
TEST_F(StatusBarTest, ClosingTheWindowDuringARepeatLoopAsksFirst) {
    auto* ports = Control<QComboBox>(kPortSelect);
    ports->setCurrentIndex(
        ports->findText(QString::fromStdString(sim_.SerialPath()), Qt::MatchStartsWith));
    Control<QPushButton>(kConnect)->click();
    Control<QPushButton>(device::kRequest)->click();
    ASSERT_EQ(frame_->RunningJobs().size(), 1);

    MessageRecorder recorder;
    recorder.QueueAnswer(MsgAnswer::No);
    EXPECT_FALSE(frame_->close());
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].defaultButton, MsgAnswer::No);
    EXPECT_TRUE(recorder.Messages()[0].text.contains(QStringLiteral("Start Request")));
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_EQ(frame_->RunningJobs().size(), 1);

    recorder.QueueAnswer(MsgAnswer::Yes);
    EXPECT_TRUE(frame_->close());
    EXPECT_FALSE(frame_->isVisible());
    EXPECT_TRUE(frame_->RunningJobs().isEmpty());
    const QString log = frame_->Log()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("Stopped: the repeated card request (Start Request)")))
        << log.toStdString();
}

// The Frames view shows the library's trace of an exchange as it passes, only while it is shown.
TEST_F(StatusBarTest, FramesViewShowsTheTraceWhileShown) {
    auto* ports = Control<QComboBox>(kPortSelect);
    ports->setCurrentIndex(
        ports->findText(QString::fromStdString(sim_.SerialPath()), Qt::MatchStartsWith));
    Control<QPushButton>(kConnect)->click();
    CFramesDock* dock = frame_->FramesDock();
    QPlainTextEdit* view = dock->View();

    uint8_t info[RF_DEV_INFO_SIZE];
    int32_t length = 0;
    ASSERT_EQ(RF_DevInfo(info, &length), 0u);
    dock->Flush();
    EXPECT_TRUE(view->toPlainText().isEmpty()) << "hidden: nothing is kept";

    dock->show();
    ASSERT_EQ(RF_DevInfo(info, &length), 0u);
    std::thread worker([&] {
        uint8_t buffer[RF_DEV_INFO_SIZE];
        int32_t n = 0;
        RF_DevInfo(buffer, &n);
    });
    worker.join();
    dock->Flush();
    const QStringList lines = view->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << view->toPlainText().toStdString();
    const QString device = QString::fromStdString(sim_.SerialPath());
    // Each line: the log's time of day, the time since the first frame, the library's words
    // for the frame, then its device and bytes.
    const QRegularExpression shape(QStringLiteral(
        R"(^\d\d:\d\d:\d\d\.\d{3}  \+\d+\.\d{3} ms  (tx|rx) RF_DevInfo.* -> 0x0000 RF_OK  \| (\S+) [0-9A-F]+$)"));
    for (int i = 0; i < 4; ++i) {
        const QRegularExpressionMatch m = shape.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(m.captured(1), i % 2 == 0 ? QStringLiteral("tx") : QStringLiteral("rx"));
        EXPECT_EQ(m.captured(2), device);
    }
}

}  // namespace
