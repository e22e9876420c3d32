// The message log: status lines, the size bound, selection, and lines from other threads.
#include <gtest/gtest.h>

#include <thread>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "shell/bottom_info.h"
#include "shell/result_log.h"

namespace {

class LogTest : public ::testing::Test {
  protected:
    LogTest() {
        log_.resize(400, 120);
        log_.show();
        SetLogWindow(&log_);
    }
    ~LogTest() override { SetLogWindow(nullptr); }

    QString Text() const { return log_.toPlainText(); }

    // Runs queued events until `lines` lines are in the log (bounded, no sleeping).
    bool WaitForLines(int lines) {
        for (int round = 0; round < 100000; ++round) {
            if (log_.document()->blockCount() - 1 >= lines) {
                return true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            std::this_thread::yield();
        }
        return false;
    }

    CViewBottomInfo log_;
};

struct ResultCase {
    uint32_t code;
    const char* line;
};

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

TEST_F(LogTest, EmptyTextAddsNothing) {
    AppendInfo("first");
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
    EXPECT_EQ(LogLength(&log_), 5 + 8 + 2 + 8 + 2);
}

// Fills the log to `length` counted characters with a line that ends it.
void FillTo(QPlainTextEdit& log, int length) {
    const int body = length - 2;
    log.setPlainText(QString(body, QLatin1Char('x')) + QLatin1Char('\n'));
    ASSERT_EQ(LogLength(&log), length);
}

TEST_F(LogTest, BoundOfSixtyFourThousand) {
    FillTo(log_, kLogLimit);
    AppendInfo("after");
    EXPECT_EQ(LogLength(&log_), kLogLimit + 7);
    EXPECT_TRUE(Text().endsWith(QStringLiteral("x\nafter\n")));

    FillTo(log_, kLogLimit + 1);
    AppendInfo("alone");
    EXPECT_EQ(Text(), QStringLiteral("alone\n"));
}

TEST_F(LogTest, NewLineIsSelectedAndInView) {
    for (int i = 0; i < 200; ++i) {
        AppendInfo(QStringLiteral("line %1").arg(i));
    }
    // The operator scrolls to the top and puts the caret there.
    log_.verticalScrollBar()->setValue(0);
    QTextCursor top(log_.document());
    log_.setTextCursor(top);

    AppendInfo("newest");
    EXPECT_EQ(log_.textCursor().selectedText(),
              QStringLiteral("newest") + QChar::ParagraphSeparator);
    ASSERT_GT(log_.verticalScrollBar()->maximum(), 0);
    QTextCursor newLine(log_.document()->findBlockByNumber(200));
    EXPECT_TRUE(log_.viewport()->rect().contains(log_.cursorRect(newLine)));
}

TEST_F(LogTest, ClearEmptiesTheLog) {
    AppendInfo("something");
    ClearLog();
    EXPECT_TRUE(Text().isEmpty());
    AppendInfo("again");
    EXPECT_EQ(Text(), QStringLiteral("again\n"));
}

TEST_F(LogTest, WorkerLinesArriveInOrderWithoutWaitingForTheGui) {
    constexpr int kLines = 500;
    // The worker finishes while the GUI thread processes nothing: posting never waits.
    std::thread worker([] {
        for (int i = 0; i < kLines; ++i) {
            AppendInfo(QStringLiteral("worker %1").arg(i));
            if (i == kLines / 2) {
                ReportResult(0x00FF);
            }
        }
    });
    worker.join();
    EXPECT_TRUE(Text().isEmpty());

    ASSERT_TRUE(WaitForLines(kLines + 1));
    QStringList expected;
    for (int i = 0; i < kLines; ++i) {
        expected << QStringLiteral("worker %1").arg(i);
        if (i == kLines / 2) {
            expected << QStringLiteral("0x00FF: Not find any Card!");
        }
    }
    EXPECT_EQ(Text(), expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

TEST_F(LogTest, WorkerLineAfterTheLogIsGoneIsDropped) {
    auto* doomed = new CViewBottomInfo;
    SetLogWindow(doomed);
    std::thread worker([] { AppendInfo("late"); });
    worker.join();
    delete doomed;
    QCoreApplication::processEvents();  // the posted line finds no log and is dropped
    SetLogWindow(&log_);
    AppendInfo("next");
    EXPECT_EQ(Text(), QStringLiteral("next\n"));
}

}  // namespace
