// The message log: status lines, the bound, lines from other threads, folding, the filter,
// saving, and what the operator can and cannot do to it.
#include <gtest/gtest.h>

#include <thread>

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTranslator>

#include "shell/bottom_info.h"
#include "shell/result_log.h"
#include "lumarc.h"
#include "lumarc_device.h"

namespace {

// Drives the message log through its free functions and reads the result back from a real widget.
// The fixture installs its own log as the window those functions write to and removes it
// afterwards, because that window and the errors-only setting are shared state that outlives a
// test. Lines written on the GUI thread show at once, while lines from a worker wait until events
// run or FlushLog is called. Tests with a worker therefore join it first, then flush or process
// events before reading the text.
class LogTest : public ::testing::Test {
  protected:
    LogTest() {
        // Small enough that the 200 lines of the scrolling test overflow it and give the scroll
        // bar a range.
        log_.resize(400, 120);
        log_.show();
        SetLogWindow(&log_);
    }
    ~LogTest() override {
        // Reset here as well as in the test that sets it, since a failed ASSERT leaves that test
        // early.
        SetLogErrorsOnly(false);
        // Members are destroyed after this body, so the window is unset while log_ still exists.
        SetLogWindow(nullptr);
    }

    QString Text() const { return log_.toPlainText(); }
    // Each appended line ends in a line break, so the empty part after the last one is skipped.
    QStringList Lines() const { return Text().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    // Runs queued events until `done` (bounded, no sleeping).
    template <typename Done>
    bool WaitUntil(Done done) {
        // The limit is a number of rounds, not a time, so a condition that never comes true ends
        // in false and not in a hang.
        for (int round = 0; round < 200000; ++round) {
            if (done()) {
                return true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            std::this_thread::yield();
        }
        return false;
    }
    bool WaitForLines(int lines) {
        // The break after the last line leaves an empty block at the end: "first\n" is two blocks
        // but one line.
        return WaitUntil([&] { return log_.document()->blockCount() - 1 >= lines; });
    }

    // toPlainText ignores block visibility, so Text and Lines cannot show what the filter hides;
    // this walks the blocks instead.
    QStringList VisibleLines() const {
        QStringList lines;
        for (QTextBlock b = log_.document()->firstBlock(); b.isValid(); b = b.next()) {
            if (b.isVisible() && !b.text().isEmpty()) {
                lines << b.text();
            }
        }
        return lines;
    }

    CViewBottomInfo log_;
};

QString Numbered(int i) {
    return QStringLiteral("line %1").arg(i, 6, 10, QLatin1Char('0'));
}

struct ResultCase {
    uint32_t code;
    const char* line;
};

// Codes are padded to at least four hex digits and longer ones keep all of theirs. 0x0FFF and
// 0x1008 sit just outside the run of codes with their own text and get the general one. The
// comparison is exact, spelling included.
const ResultCase kResultCases[] = {
    {0x0000, "0x0000: SUCCESS"},
    {0x0001, "0x0001: FAILURE"},
    {0x0002, "0x0002: Unknow error!"},
    {0x00FF, "0x00FF: Not find any Card!"},
    {0x0FFF, "0x0FFF: Unknow error!"},
    {0x1000, "0x1000: Check device is connected!"},
    {0x1001, "0x1001: Device connected error!"},
    {0x1002, "0x1002: Device port error!"},
    {0x1003, "0x1003: Protocol select error!"},
    {0x1004, "0x1004: Communication over time!"},
    {0x1005, "0x1005: Communication verify error!"},
    {0x1006, "0x1006: Communication length error!"},
    {0x1007, "0x1007: Communication command error!"},
    {0x1008, "0x1008: Unknow error!"},
    {0x10000, "0x10000: Unknow error!"},
    {0xFFFFFFFF, "0xFFFFFFFF: Unknow error!"},
};

TEST_F(LogTest, ReportResultWritesOneLinePerCode) {
    QString expected;
    for (const ResultCase& c : kResultCases) {
        ReportResult(c.code);
        expected += QString::fromLatin1(c.line) + QLatin1Char('\n');
    }
    EXPECT_EQ(Text(), expected);
}

// The console shows the library's text for every code, translated: a text the library changes
// without the console's list of translations following shows up here in English.
TEST_F(LogTest, EveryLibraryStatusIsShownTranslated) {
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(QStringLiteral(":/i18n/lumarcsoft_zh_CN.qm")));
    const uint32_t codes[] = {RF_OK,           RF_FAIL,          RF_NO_CARD,     RF_ERR_NOT_CONNECTED,
                              RF_ERR_PORT_NOT_OPEN, RF_ERR_PORT_KIND, RF_ERR_PROTOCOL, RF_ERR_TIMEOUT,
                              RF_ERR_CHECKSUM, RF_ERR_LENGTH,    RF_ERR_ECHO,    0x0042u};
    for (uint32_t code : codes) {
        SCOPED_TRACE(code);
        const QString english = QString::fromLatin1(lumarc_status_text(code));
        EXPECT_TRUE(ResultLine(code).endsWith(QLatin1String(": ") + english));
        // Installed around this single call only, because the first check of the next round needs
        // the English line again.
        QCoreApplication::installTranslator(&chinese);
        const QString shown = ResultLine(code);
        QCoreApplication::removeTranslator(&chinese);
        // A text with no translation comes back as its English source, which is what this catches.
        EXPECT_FALSE(shown.endsWith(english)) << shown.toStdString();
    }
}

TEST_F(LogTest, EmptyTextAddsNothing) {
    AppendInfo("first");
    // The cast selects the const char* overload; a null pointer counts as empty text.
    AppendInfo(static_cast<const char*>(nullptr));
    AppendInfo("");
    AppendInfo(QString());
    AppendInfo(std::string());
    EXPECT_EQ(Text(), QStringLiteral("first\n"));
}

TEST_F(LogTest, LengthCountsLineBreaksAsTwo) {
    EXPECT_EQ(LogLength(&log_), 0);
    AppendInfo("abc");
    EXPECT_EQ(LogLength(&log_), 5);
    AppendInfo("line one\r\nline two");
    // A break inside the text counts like the one that ends it, so the second call adds 8 + 2 + 8
    // + 2 = 20 to the first 5.
    EXPECT_EQ(LogLength(&log_), 5 + 8 + 2 + 8 + 2);
}

// Past the bound the oldest lines go, the newest stay in order, and one line says so.
TEST_F(LogTest, BoundTrimsTheOldestLinesAndSaysSoOnce) {
    // 11 characters plus 2 for the break make 13, so the total below is about twice what fits and
    // trimming must happen.
    const int perLine = static_cast<int>(Numbered(0).size()) + 2;
    const int total = 2 * kLogLimit / perLine;
    for (int i = 0; i < total; ++i) {
        AppendInfo(Numbered(i));
        // Checked after each append, so the bound has to hold at every step and not just at the
        // end.
        ASSERT_LE(LogLength(&log_), kLogLimit) << "after line " << i;
    }
    const QStringList lines = Lines();
    ASSERT_GT(lines.size(), 2);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Older lines were removed")))
        << lines.first().toStdString();
    EXPECT_EQ(Text().count(QStringLiteral("Older lines were removed")), 1);
    // The rest is an unbroken run of the newest lines, ending with the last one.
    const int kept = static_cast<int>(lines.size()) - 1;
    // With 100 lines written and 40 kept, this expects numbers 60 to 99.
    for (int k = 0; k < kept; ++k) {
        ASSERT_EQ(lines[k + 1], Numbered(total - kept + k));
    }
    EXPECT_GT(LogLength(&log_), kLogLimit / 2);  // trimming keeps most of the log
}

TEST_F(LogTest, AWorkerBurstUnderTheBoundArrivesWholeAndInOrder) {
    // Must stay below both the queue limit and the log's bound: 2000 lines of 13 come to 26000,
    // plus one status line.
    constexpr int kLines = 2000;
    // The worker finishes while the GUI thread processes nothing: posting never waits.
    std::thread worker([] {
        for (int i = 0; i < kLines; ++i) {
            AppendInfo(Numbered(i));
            // A status line in the middle shows that ReportResult and AppendInfo share one order.
            if (i == kLines / 2) {
                ReportResult(0x00FF);
            }
        }
    });
    worker.join();
    EXPECT_TRUE(Text().isEmpty());

    // One more than kLines, for the status line.
    ASSERT_TRUE(WaitForLines(kLines + 1));
    QStringList expected;
    for (int i = 0; i < kLines; ++i) {
        expected << Numbered(i);
        if (i == kLines / 2) {
            expected << ResultLine(0xFF);
        }
    }
    EXPECT_EQ(Lines(), expected);
}

TEST_F(LogTest, AFloodDropsLinesAndSaysHowMany) {
    constexpr int kExtra = 5000;
    std::thread flood([] {
        // The GUI thread is blocked in join meanwhile, so nothing drains the queue and exactly
        // kExtra lines find it full.
        for (int i = 0; i < kLogQueueLimit + kExtra; ++i) {
            AppendInfo(Numbered(i));
        }
    });
    flood.join();
    // Empties the queue, so the next worker line is accepted again.
    FlushLog();
    std::thread after([] { AppendInfo("after the flood"); });
    after.join();
    FlushLog();

    const QStringList lines = Lines();
    const QString dropped = QStringLiteral("%1 lines dropped").arg(kExtra);
    const auto notice = std::find_if(lines.begin(), lines.end(),
                                     [&](const QString& l) { return l.startsWith(dropped); });
    ASSERT_NE(notice, lines.end()) << lines.last().toStdString();
    // The notice sits where the lines went missing: after the last line kept, before the next.
    ASSERT_NE(notice, lines.begin());
    // A full queue refuses the newest lines, unlike the log's own bound, which removes the oldest.
    EXPECT_EQ(*(notice - 1), Numbered(kLogQueueLimit - 1));
    ASSERT_NE(notice + 1, lines.end());
    EXPECT_EQ(*(notice + 1), QStringLiteral("after the flood"));
    EXPECT_LE(LogLength(&log_), kLogLimit);
}

TEST_F(LogTest, RepeatedWorkerLinesFoldWithACount) {
    std::thread worker([] {
        // Five equal lines in a row become one with the count added.
        for (int i = 0; i < 5; ++i) {
            AppendInfo("Not Find Card!");
        }
        AppendInfo("UID:12345678; ATQA=0400; SAK=08;");
    });
    worker.join();
    // The worker's lines must be in the log before the relayed one below, which can then fold with
    // the last of them.
    FlushLog();
    // Lines relayed by the GUI thread fold with the worker's; the GUI's own lines never do.
    AppendWorkerInfo(std::string("UID:12345678; ATQA=0400; SAK=08;"));
    AppendInfo("typed twice");
    AppendInfo("typed twice");
    // Folding looks only at the line just before, so this repeat of an earlier text starts a new
    // line without a count.
    std::thread again([] { AppendInfo("Not Find Card!"); });
    again.join();
    FlushLog();

    const QStringList expected = {QStringLiteral("Not Find Card! (×5)"),
                                  QStringLiteral("UID:12345678; ATQA=0400; SAK=08; (×2)"),
                                  QStringLiteral("typed twice"), QStringLiteral("typed twice"),
                                  QStringLiteral("Not Find Card!")};
    EXPECT_EQ(Lines(), expected);
    // SplitRepeat takes the count off again and gives 1 for a line that has none.
    EXPECT_EQ(SplitRepeat(expected[0]), std::make_pair(QStringLiteral("Not Find Card!"), 5));
    EXPECT_EQ(SplitRepeat(expected[4]), std::make_pair(QStringLiteral("Not Find Card!"), 1));
}

TEST_F(LogTest, EveryLineHasItsTimeAndSavingWritesEveryLine) {
    ReportResult(0);
    ReportResult(0x1004);
    AppendInfo("Err:1000");
    AppendInfo("3B8F8001");
    // Stays on while saving, so the file shows that the filter only hides lines: two are visible,
    // four are written.
    SetLogErrorsOnly(true);
    EXPECT_EQ(VisibleLines(), (QStringList{ResultLine(0x1004), QStringLiteral("Err:1000")}));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QString error;
    ASSERT_TRUE(SaveLog(path, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList saved = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The file ends in a line break, so splitting leaves an empty last entry; the loop below stops
    // before it.
    const QStringList expected = {ResultLine(0), ResultLine(0x1004), QStringLiteral("Err:1000"),
                                  QStringLiteral("3B8F8001"), QString()};
    ASSERT_EQ(saved.size(), expected.size());
    // Time to the millisecond and one blank, with the log line itself captured behind them.
    const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d (.*)$"));
    for (int i = 0; i + 1 < saved.size(); ++i) {
        const QRegularExpressionMatch m = stamp.match(saved[i]);
        ASSERT_TRUE(m.hasMatch()) << saved[i].toStdString();
        EXPECT_EQ(m.captured(1), expected[i]);
    }
    EXPECT_EQ(LogTextWithTimes(), saved.join(QLatin1Char('\n')));

    SetLogErrorsOnly(false);
    EXPECT_EQ(VisibleLines(), Lines());
    // The folder does not exist, so the file cannot be opened; the failure comes back as false
    // with a text in error.
    EXPECT_FALSE(SaveLog(dir.filePath(QStringLiteral("no/such/folder/log.txt")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(LogTest, ErrorLinesForTheFilter) {
    // The match ignores case, as "Err", "Error!" and "error" show. For a repeat test the failure
    // count decides: 2 is an error, while 0 in the list below is not.
    for (const char* line : {"Err:1004", "Unknow Error!", "0x1006: Communication length error!",
                             "ID CARD Repeat test SUCCESS: 3, FAILURE: 2", "Write failed"}) {
        EXPECT_TRUE(IsErrorLine(QString::fromUtf8(line))) << line;
    }
    // Not finding a card is an ordinary outcome here and stays out of the filter.
    for (const char* line : {"3B8F8001", "Not Find Card!", "UID:12345678; ATQA=0400; SAK=08;",
                             "ID CARD Repeat test SUCCESS: 3, FAILURE: 0", "0x0000: SUCCESS"}) {
        EXPECT_FALSE(IsErrorLine(QString::fromUtf8(line))) << line;
    }
}

TEST_F(LogTest, TheOperatorCannotTypeIntoTheLogAndTabLeavesIt) {
    AppendInfo("my line");
    log_.setFocus();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    // Sent straight to the widget, so the test does not depend on the window really having the
    // focus.
    QCoreApplication::sendEvent(&log_, &key);
    AppendInfo("next");
    EXPECT_EQ(Text(), QStringLiteral("my line\nnext\n"));
    EXPECT_TRUE(log_.isReadOnly());
    EXPECT_TRUE(log_.tabChangesFocus());
}

TEST_F(LogTest, NewLinesFollowOnlyWhenTheViewIsAtTheEnd) {
    // Starts at the end and follows each append, so the bar should finish at its maximum.
    for (int i = 0; i < 200; ++i) {
        AppendInfo(Numbered(i));
    }
    QScrollBar* bar = log_.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The operator scrolls back to read: new lines do not pull the view away.
    bar->setValue(0);
    AppendInfo("newest");
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(bar->maximum());
    AppendInfo("newer");
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(LogTest, ClearEmptiesTheLog) {
    AppendInfo("something");
    ClearLog();
    EXPECT_TRUE(Text().isEmpty());
    AppendInfo("again");
    // No blank line or old text is left in front of the first line after clearing.
    EXPECT_EQ(Text(), QStringLiteral("again\n"));
}

TEST_F(LogTest, WorkerLineAfterTheLogIsGoneIsDropped) {
    // A second log on the heap, so it can be deleted halfway through while log_ lives on for the
    // final check.
    auto* doomed = new CViewBottomInfo;
    SetLogWindow(doomed);
    std::thread worker([] { AppendInfo("late"); });
    worker.join();
    // Deleted after the line was posted but before any event ran, so the line is still waiting.
    delete doomed;
    QCoreApplication::processEvents();  // the posted line finds no log and is dropped
    SetLogWindow(&log_);
    AppendInfo("next");
    // Also shows that the late line was not redirected to the log installed afterwards.
    EXPECT_EQ(Text(), QStringLiteral("next\n"));
}

}  // namespace
