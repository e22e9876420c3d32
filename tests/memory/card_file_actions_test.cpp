// The "Card" menu's operations offscreen against the simulated reader: the worker writes the file,
// the log gets the result, Cancel stops it.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fstream>
#include <memory>

#include "card_dump.h"
#include "hex_text.h"
#include "lumarc.h"
#include "lumarcsim/simulator.h"
#include "pages/common/status_report.h"
#include "pages/memory/card_file_actions.h"
#include "shell/busy.h"
#include "shell/main_frame.h"
#include "shell/result_log.h"
#include "sim_connect.h"

namespace {

using Operation = CCardFileActions::Operation;

class CardFileActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<lumarcsim::Simulator>();
        lumarcsim::StartOptions options;
        options.hid = false;
        std::string error;
        ASSERT_TRUE(sim_->Start(options, &error)) << error;
        ASSERT_TRUE(testsupport::ConnectToSimulator(*sim_, lumarcsim::Transport::Serial,
                                                    RF_PROTOCOL_QM318));
        SetLogWindow(&log_);
        actions_ = std::make_unique<CCardFileActions>(&window_);
    }
    void TearDown() override {
        actions_.reset();
        SetLogWindow(nullptr);
        RF_DisconnectDev();
    }

    // Runs `op` to its end and returns whether it succeeded.
    bool RunToEnd(Operation op, const QString& path) {
        QSignalSpy done(actions_.get(), &CCardFileActions::Finished);
        EXPECT_TRUE(actions_->Start(op, path));
        EXPECT_TRUE(done.wait(20000));
        return !done.isEmpty() && done.takeFirst().at(0).toBool();
    }

    QString Log() const { return log_.toPlainText(); }

    QWidget window_;
    QPlainTextEdit log_;
    std::unique_ptr<lumarcsim::Simulator> sim_;
    std::unique_ptr<CCardFileActions> actions_;
    QTemporaryDir dir_;
};

TEST_F(CardFileActionsTest, DumpWritesTheCardToTheFileAndLogsIt) {
    const QString path = dir_.filePath(QStringLiteral("card.json"));
    ASSERT_TRUE(RunToEnd(Operation::MifareDump, path)) << Log().toStdString();
    std::string error;
    auto dump = cards::ReadDumpFile(path.toStdString(), cards::CardType::Mifare1K, &error);
    ASSERT_TRUE(dump) << error;
    EXPECT_EQ(dump->data, sim_->Card("m1k")->spec.memory);
    EXPECT_TRUE(Log().contains(
        QStringLiteral("MIFARE One Dump to file…: MIFARE One 1K 12345678: 64 blocks written to ") +
        path))
        << Log().toStdString();

    // Restoring it onto the 4K card is refused by type, and said so.
    sim_->RemoveCard("m1k");
    sim_->RemoveCard("ul");
    EXPECT_FALSE(RunToEnd(Operation::MifareRestore, path));
    EXPECT_TRUE(
        Log().contains(QStringLiteral("MIFARE One Restore from file…: the card is a MIFARE One 4K, "
                                      "the dump is of a MIFARE One 1K")))
        << Log().toStdString();
}

TEST_F(CardFileActionsTest, UltralightAndIso15693RoundTripThroughFiles) {
    sim_->RemoveCard("m1k");
    const QString ul = dir_.filePath(QStringLiteral("ul.eml"));
    ASSERT_TRUE(RunToEnd(Operation::UltralightDump, ul)) << Log().toStdString();
    ASSERT_TRUE(RunToEnd(Operation::UltralightRestore, ul)) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Ultralight Restore from file…: done")));

    const QString tag = dir_.filePath(QStringLiteral("tag.bin"));
    ASSERT_TRUE(RunToEnd(Operation::Iso15693Dump, tag)) << Log().toStdString();
    std::ifstream in(tag.toStdString(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto memory = sim_->Card("vicc")->spec.memory;
    EXPECT_EQ(bytes, std::string(memory.begin(), memory.end()));
}

TEST_F(CardFileActionsTest, AFileOfTheWrongShapeIsLoggedWithItsName) {
    const QString path = dir_.filePath(QStringLiteral("short.bin"));
    std::ofstream(path.toStdString(), std::ios::binary) << std::string(100, '\0');
    EXPECT_FALSE(RunToEnd(Operation::UltralightRestore, path));
    EXPECT_TRUE(Log().contains(
        path + QStringLiteral(": holds 100 bytes, a Ultralight dump needs 64 bytes")))
        << Log().toStdString();
}

// Hundreds of wrong keys before the right one: a check that runs long enough to be stopped.
QString LongKeyList(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("keys.txt"));
    {
        std::ofstream keys(path.toStdString());
        for (int i = 0; i < 400; ++i) {
            const std::uint8_t k[6] = {0x10,
                                       0x20,
                                       0x30,
                                       0x40,
                                       static_cast<std::uint8_t>(i >> 8),
                                       static_cast<std::uint8_t>(i)};
            keys << cards::ToHex(k, 6) << "\n";
        }
    }
    return path;
}

TEST_F(CardFileActionsTest, CancelStopsTheKeyCheck) {
    const QString path = LongKeyList(dir_);
    QSignalSpy done(actions_.get(), &CCardFileActions::Finished);
    ASSERT_TRUE(actions_->Start(Operation::MifareKeys, path));
    EXPECT_TRUE(actions_->Running());
    EXPECT_TRUE(ReaderBusy()) << "busy while the job runs, not only while its menu item is chosen";
    EXPECT_FALSE(actions_->Start(Operation::MifareDump, path));  // one at a time
    actions_->Cancel();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_FALSE(done.takeFirst().at(0).toBool());
    EXPECT_FALSE(actions_->Running());
    EXPECT_FALSE(ReaderBusy());
    EXPECT_TRUE(Log().contains(QStringLiteral("MIFARE One Check keys…: cancelled")))
        << Log().toStdString();
}

// A reader that goes away during a job leaves the console disconnected, as a page's command does.
TEST_F(CardFileActionsTest, AReaderGoneDuringAJobIsReportedAsGone) {
    QSignalSpy lost(&pages::LinkWatch::Instance(), &pages::LinkWatch::Lost);
    QSignalSpy done(actions_.get(), &CCardFileActions::Finished);
    ASSERT_TRUE(actions_->Start(Operation::MifareKeys, LongKeyList(dir_)));
    sim_->Stop();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_FALSE(done.takeFirst().at(0).toBool());
    EXPECT_EQ(lost.size(), 1);
}

TEST(CardMenu, TheMainWindowOffersEveryCardOperation) {
    CMainFrame frame;
    for (const char* name :
         {"actionMifareDump", "actionMifareRestore", "actionMifareKeys", "actionUltralightDump",
          "actionUltralightRestore", "actionIso15693Dump", "actionIso15693Restore"}) {
        EXPECT_NE(frame.findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
    }
    EXPECT_NE(frame.menuBar()->findChild<QMenu*>(QStringLiteral("menuCard")), nullptr);
}

}  // namespace
