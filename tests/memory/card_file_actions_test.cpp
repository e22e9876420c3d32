// The "Card" menu's operations offscreen against the simulated reader: the worker writes the file,
// the log gets the result, a restore shows its plan first, Cancel, a card or reader gone and the
// window closing stop a job between two blocks and the log says what it did.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <semaphore>

#include "card_dump.h"
#include "hex_text.h"
#include "lumarc.h"
#include "lumarcsim/simulator.h"
#include "mifare_geometry.h"
#include "pages/common/status_report.h"
#include "pages/memory/card_file_actions.h"
#include "shell/bottom_info.h"
#include "shell/busy.h"
#include "shell/main_frame.h"
#include "shell/message_box.h"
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
        QStringLiteral("MIFARE One Dump to file…: MIFARE One 1K 12345678: 64 of 64 blocks read, "
                       "saved to ") +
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
    EXPECT_TRUE(
        Log().contains(QStringLiteral("Ultralight Restore from file…: written: pages 4-15")))
        << Log().toStdString();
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

// The format and the folder are checked before the card is touched.
TEST_F(CardFileActionsTest, ADumpToAFileThatCannotBeWrittenFailsBeforeTheFirstFrame) {
    for (const QString& path : {dir_.filePath(QStringLiteral("card.xyz")),
                                dir_.filePath(QStringLiteral("missing/card.json"))}) {
        SCOPED_TRACE(path.toStdString());
        sim_->ClearFrames();
        EXPECT_FALSE(RunToEnd(Operation::MifareDump, path));
        EXPECT_TRUE(sim_->Frames().empty());
        EXPECT_TRUE(Log().contains(path + QStringLiteral(": "))) << Log().toStdString();
    }
}

// ---- restores: the plan first, then what the operator agreed to, then what was done ----

constexpr std::uint8_t kStale = 0xEE;

bool IsData(int block) {
    return block != 0 && !cards::IsTrailerBlock(block);
}

// The card a dump was taken from; every data block holds its own pattern.
lumarcsim::CardSpec SourceCard() {
    auto card =
        lumarcsim::MakeMifare("m1k", lumarcsim::CardFamily::Mifare1K, {0x12, 0x34, 0x56, 0x78});
    for (int b = 1; b < 64; ++b)
        if (IsData(b))
            for (int i = 0; i < 16; ++i)
                card.memory[b * 16 + i] = static_cast<std::uint8_t>(b * 5 + i);
    return card;
}

// The same card later: stale data, and every trailer's user byte changed (the keys still open
// it), so a trailer write shows.
lumarcsim::CardSpec StaleCard() {
    auto card = SourceCard();
    for (int b = 1; b < 64; ++b) {
        if (IsData(b))
            std::fill(&card.memory[b * 16], &card.memory[b * 16 + 16], kStale);
        else if (b != 0)
            card.memory[b * 16 + 9] = 0x00;
    }
    return card;
}

std::vector<int> Blocks(std::initializer_list<int> sectors, bool trailers) {
    std::vector<int> out;
    for (int s : sectors)
        for (int b = 4 * s; b < 4 * s + 4; ++b)
            if (IsData(b) || (trailers && cards::IsTrailerBlock(b)))
                out.push_back(b);
    return out;
}

class RestoreJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lumarcsim::Scenario scenario;
        scenario.cards = {StaleCard()};
        sim_ = std::make_unique<lumarcsim::Simulator>(scenario);
        lumarcsim::StartOptions options;
        options.hid = false;
        std::string error;
        ASSERT_TRUE(sim_->Start(options, &error)) << error;
        ASSERT_TRUE(testsupport::ConnectToSimulator(*sim_, lumarcsim::Transport::Serial,
                                                    RF_PROTOCOL_QM318));
        SetLogWindow(&log_);
        actions_ = std::make_unique<CCardFileActions>(&window_);
        // The hook runs on the worker; `atStep` acts once a job reaches the step, when armed.
        actions_->SetStepHook([this](int, int, const std::string& step) {
            if (armed_ && step == armedStep_) {
                armed_ = false;
                atStep_();
            }
        });
        path_ = WriteDump(SourceCard().uid);
    }
    void TearDown() override {
        actions_.reset();
        SetLogWindow(nullptr);
        RF_DisconnectDev();
    }

    // The source card's dump, claiming to be of the card `uid`.
    QString WriteDump(const cards::Bytes& uid) {
        const auto source = SourceCard();
        cards::CardDump dump;
        dump.Reset(cards::CardType::Mifare1K, 64);
        dump.data = source.memory;
        std::fill(dump.known.begin(), dump.known.end(), true);
        for (auto& keys : dump.keys)
            keys.a = keys.b = cards::Key{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        dump.uid = uid;
        dump.atqa = source.atqa;
        dump.sak = source.sak;
        const QString path = dir_.filePath(
            QStringLiteral("dump-%1.json").arg(QString::fromStdString(cards::ToHex(uid))));
        std::string error;
        EXPECT_TRUE(cards::WriteDumpFile(path.toStdString(), dump, &error)) << error;
        return path;
    }

    bool RunToEnd(Operation op, const QString& path) {
        QSignalSpy done(actions_.get(), &CCardFileActions::Finished);
        EXPECT_TRUE(actions_->Start(op, path));
        EXPECT_TRUE(done.wait(20000));
        return !done.isEmpty() && done.takeFirst().at(0).toBool();
    }

    // Raises `action` on the worker when the next job (the write, once armed from a dialog's
    // answer) reaches "sector N".
    void AtSector(int sector, std::function<void()> action) {
        armedStep_ = "sector " + std::to_string(sector);
        atStep_ = std::move(action);
    }

    // The blocks of the card that hold the source's bytes now.
    std::vector<int> Restored() const {
        const auto now = sim_->Card("m1k")->spec.memory;
        const auto source = SourceCard().memory;
        std::vector<int> out;
        for (int b = 1; b < 64; ++b)
            if (std::equal(&now[b * 16], &now[b * 16 + 16], &source[b * 16]))
                out.push_back(b);
        return out;
    }

    QString Log() const { return log_.toPlainText(); }

    QWidget window_;
    QPlainTextEdit log_;
    std::unique_ptr<lumarcsim::Simulator> sim_;
    std::unique_ptr<CCardFileActions> actions_;
    QTemporaryDir dir_;
    QString path_;
    std::atomic<bool> armed_{false};
    std::string armedStep_;
    std::function<void()> atStep_;
};

TEST_F(RestoreJobTest, ThePlanIsShownAndOnlyWhatTheOperatorAgreedToIsWritten) {
    const std::vector<int> allData =
        Blocks({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, false);
    const std::vector<int> everything =
        Blocks({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, true);
    struct Case {
        const char* name;
        std::vector<MsgAnswer> answers;  // the plan, then the trailers
        std::vector<int> restored;
        const char* logLine;
    };
    const Case cases[] = {
        {"declined",
         {MsgAnswer::No},
         {},
         "not restored: the plan was declined; nothing was written"},
        {"trailers declined",
         {MsgAnswer::Yes, MsgAnswer::No},
         allData,
         "written: blocks 1-2, 4-6, 8-10, 12-14, 16-18, 20-22, 24-26, 28-30, 32-34, 36-38, "
         "40-42, 44-46, 48-50, 52-54, 56-58, 60-62"},
        {"everything", {MsgAnswer::Yes, MsgAnswer::Yes}, everything, "written: blocks 1-63"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->AddCard(StaleCard());
        MessageRecorder recorder;
        for (MsgAnswer a : c.answers)
            recorder.QueueAnswer(a);
        sim_->ClearFrames();
        EXPECT_EQ(RunToEnd(Operation::MifareRestore, path_), !c.restored.empty());
        EXPECT_EQ(Restored(), c.restored);

        ASSERT_EQ(recorder.Messages().size(), c.answers.size());
        const MessageRequest& plan = recorder.Messages()[0];
        EXPECT_EQ(plan.buttons, MsgButtons::YesNo);
        EXPECT_EQ(plan.defaultButton, MsgAnswer::No);
        EXPECT_TRUE(plan.text.contains(
            QStringLiteral("Card in the field: UID 12345678, the card the dump was read from.")))
            << plan.text.toStdString();
        EXPECT_TRUE(plan.text.contains(QStringLiteral("To be written: 47 data blocks: 1-2, 4-6,")))
            << plan.text.toStdString();
        EXPECT_TRUE(
            plan.text.contains(QStringLiteral("block 0: the manufacturer block is never written")))
            << plan.text.toStdString();
        if (c.answers.size() > 1) {
            const MessageRequest& trailers = recorder.Messages()[1];
            EXPECT_EQ(trailers.defaultButton, MsgAnswer::No);
            EXPECT_TRUE(trailers.text.contains(QStringLiteral("(blocks 3, 7, 11, 15, 19,")))
                << trailers.text.toStdString();
        }
        EXPECT_TRUE(Log().contains(QStringLiteral("MIFARE One Restore from file…: ") +
                                   QString::fromUtf8(c.logLine)))
            << Log().toStdString();
    }
}

TEST_F(RestoreJobTest, ThePlanSaysWhenTheDumpIsOfAnotherCard) {
    MessageRecorder recorder;
    recorder.QueueAnswer(MsgAnswer::No);
    EXPECT_FALSE(RunToEnd(Operation::MifareRestore, WriteDump({0xC1, 0xC2, 0xC3, 0xC4})));
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_TRUE(recorder.Messages()[0].text.contains(
        QStringLiteral("The dump was read from ANOTHER card, UID C1C2C3C4")))
        << recorder.Messages()[0].text.toStdString();
    EXPECT_TRUE(Restored().empty());
}

// The operator reads the plan and the trailer question in the console's language.
TEST_F(RestoreJobTest, ThePlanSpeaksChinese) {
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/lumarcsoft_zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    MessageRecorder recorder;
    recorder.QueueAnswer(MsgAnswer::Yes);
    recorder.QueueAnswer(MsgAnswer::No);
    EXPECT_TRUE(RunToEnd(Operation::MifareRestore, path_));
    QCoreApplication::removeTranslator(&translator);
    ASSERT_EQ(recorder.Messages().size(), 2u);
    const QRegularExpression latinWords(QStringLiteral("\\b(the|card|block|blocks|written)\\b"));
    for (const MessageRequest& m : recorder.Messages()) {
        EXPECT_FALSE(latinWords.match(m.text).hasMatch()) << m.text.toStdString();
        EXPECT_TRUE(m.caption.contains(QStringLiteral("从文件恢复"))) << m.caption.toStdString();
    }
    EXPECT_TRUE(Log().contains(QStringLiteral("厂商块从不写入"))) << Log().toStdString();
}

// Stopped during the write of sector 2, each way a job can stop: the log names exactly the blocks
// written before it, and the card holds those and no other.
TEST_F(RestoreJobTest, AnInterruptedRestoreNamesTheBlocksItWrote) {
    struct Case {
        const char* name;
        std::function<void()> atSector2;
        const char* why;
    };
    const Case cases[] = {
        {"cancel", [this] { actions_->Cancel(); }, "MIFARE One Restore from file…: cancelled"},
        {"card removed", [this] { EXPECT_EQ(sim_->Command("remove m1k"), "ok"); },
         "MIFARE One Restore from file…: sector 2: "},
        // Last: the reader stays gone.
        {"reader gone", [this] { sim_->Stop(); }, "MIFARE One Restore from file…: sector 2: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->AddCard(StaleCard());
        sim_->InsertCard("m1k");
        log_.clear();
        AtSector(2, c.atSector2);
        // Armed by the answer, so the plan's own pass over the sectors does not trigger it.
        SetMessageHandler([this](const MessageRequest&) {
            armed_ = true;
            return MsgAnswer::Yes;
        });
        EXPECT_FALSE(RunToEnd(Operation::MifareRestore, path_));
        SetMessageHandler({});
        const std::vector<int> written = Blocks({0, 1}, true);
        EXPECT_EQ(Restored(), written);
        EXPECT_TRUE(Log().contains(QStringLiteral(
            "MIFARE One Restore from file…: written before it stopped: blocks 1-7\n")))
            << Log().toStdString();
        EXPECT_TRUE(Log().contains(QString::fromUtf8(c.why))) << Log().toStdString();
        EXPECT_FALSE(actions_->Running());
    }
}

TEST_F(RestoreJobTest, AnInterruptedDumpNamesTheBlocksReadAndSavesNoFile) {
    const QString path = dir_.filePath(QStringLiteral("dump.json"));
    armed_ = true;
    AtSector(2, [this] { actions_->Cancel(); });
    EXPECT_FALSE(RunToEnd(Operation::MifareDump, path));
    EXPECT_TRUE(Log().contains(QStringLiteral(
        "MIFARE One Dump to file…: read before it stopped: blocks 0-7; the file was not saved")))
        << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".part")));
}

// Closing the window during a job asks (No by default); Yes stops the job between two blocks,
// logs what it did, and closes.
TEST_F(RestoreJobTest, ClosingTheWindowDuringAJobAsksAndStopsItCleanly) {
    actions_.reset();
    // The gate outlives the window; the opener, declared after it, opens the gate on every way
    // out before the window's end waits for the job held there.
    std::counting_semaphore<8> gate(0);
    std::binary_semaphore reached(0);
    std::atomic<bool> held{false};
    auto frame = std::make_unique<CMainFrame>();
    struct Opener {
        std::counting_semaphore<8>& gate;
        ~Opener() { gate.release(); }
    } opener{gate};
    frame->show();
    CCardFileActions* actions = frame->CardActions();
    actions->SetStepHook([&](int, int, const std::string& step) {
        if (step == "sector 2") {
            held = true;
            reached.release();
            gate.acquire();
        }
    });
    const QString path = dir_.filePath(QStringLiteral("dump.json"));
    ASSERT_TRUE(actions->Start(Operation::MifareDump, path));
    // The worker waits at sector 2 until the test lets it go.
    ASSERT_TRUE(reached.try_acquire_for(std::chrono::seconds(20)));

    MessageRecorder recorder;
    recorder.QueueAnswer(MsgAnswer::No);
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(recorder.Messages().size(), 1u);
    EXPECT_EQ(recorder.Messages()[0].defaultButton, MsgAnswer::No);
    EXPECT_TRUE(recorder.Messages()[0].text.contains(QStringLiteral("MIFARE One Dump to file…")));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(actions->Running());

    // Yes: the job is told to stop before the worker goes on past sector 2's start.
    SetMessageHandler([&](const MessageRequest&) {
        actions->Cancel();
        gate.release();
        return MsgAnswer::Yes;
    });
    EXPECT_TRUE(frame->close());
    SetMessageHandler({});
    EXPECT_TRUE(held);
    EXPECT_FALSE(actions->Running());
    EXPECT_FALSE(frame->isVisible());
    const QString log = frame->Log()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral(
        "MIFARE One Dump to file…: read before it stopped: blocks 0-7; the file was not saved")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Stopped: MIFARE One Dump to file…")))
        << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    frame.reset();
    SetLogWindow(&log_);
}

// A 4K card's plan with scattered blocks and a reason per trailer still fits the smallest window
// the console supports, in both languages.
TEST(RestorePlanDialog, ALongPlanFitsTheSmallestWindow) {
    memory::RestorePlan plan;
    plan.path = QStringLiteral("a-rather-long-dump-name-of-the-office-door-badge-2026-12-16.json");
    plan.dump.Reset(cards::CardType::Mifare4K, 256);
    plan.dump.uid = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7};
    plan.report.cardUid = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    for (int b = 0; b < 256; ++b) {
        if (cards::IsTrailerBlock(b))
            plan.report.skipped.push_back(
                {b, "its access bits can never be changed again and leave blocks " +
                        std::to_string(b - 3) + ", " + std::to_string(b - 2) +
                        " unreadable for good (allow it explicitly to write it)"});
        else if (b % 3 == 0)
            plan.report.skipped.push_back({b, "not in the dump"});
        else
            plan.report.written.push_back(b);
    }
    for (const char* language : {"en", "zh_CN"}) {
        SCOPED_TRACE(language);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/lumarcsoft_%1.qm").arg(language)));
        QCoreApplication::installTranslator(&translator);
        const auto box = BuildMessageBox(
            nullptr, {memory::PlanText(plan), OperationTitle(Operation::MifareRestore),
                      MsgButtons::YesNo, MsgIcon::Question, MsgAnswer::No});
        box->show();  // a message box takes its size as it shows
        QCoreApplication::processEvents();
        QCoreApplication::removeTranslator(&translator);
        // With its title bar, over a window of 1024 x 700.
        constexpr int kTitleBar = 40;
        EXPECT_LE(box->width(), 1024);
        EXPECT_LE(box->height() + kTitleBar, 700);
    }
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
