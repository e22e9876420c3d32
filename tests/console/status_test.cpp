// The status bar against the simulated reader: which reader is connected, and "Busy…" while
// the GUI thread talks to it.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include "lumarc.h"
#include "lumarcsim/simulator.h"
#include "pages/device/device_layout.h"
#include "shell/busy.h"
#include "shell/dialog_layout.h"
#include "shell/main_frame.h"
#include "shell/page_base.h"
#include "shell/page_host.h"
#include "shell/result_log.h"

namespace {

using device::kConnect;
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
    ports->setCurrentIndex(ports->findText(QString::fromStdString(sim_.SerialPath())));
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
        EXPECT_TRUE(Connection().startsWith(QStringLiteral("Connected: ") + ports->itemText(hid) +
                                            QStringLiteral(" (")))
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

}  // namespace
