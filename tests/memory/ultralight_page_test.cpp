/*
 * Drives the page through its buttons and boxes against a simulated reader, then checks the
 * widgets, the log lines, the card's memory and the frames sent. The fixture starts the reader
 * with one card and then builds the page on the fixture's host. Tests that work with the card
 * click search before read or write. Log lines and frames pile up across clicks, so a test clears
 * them just before the click whose whole output it compares.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include "page_fixture.h"
#include "pages/memory/dlg_ultralight.h"

namespace memory_test {
namespace {

using namespace testsupport;

const Bytes kUid = {0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};

class UltralightPageTest : public PageTest {
  protected:
    // The base fixture comes first, because the page is built with the address of host_ and the
    // reader should already be running by then.
    void SetUp() override {
        PageTest::SetUp();
        StartReader({lumarcsim::MakeUltralight("ul", kUid)});
        page_ = std::make_unique<CDlgUltralight>(&host_);
    }
    // Reverse order of SetUp: the page was given a pointer to host_, so it is destroyed before the
    // base fixture is torn down.
    void TearDown() override {
        page_.reset();
        PageTest::TearDown();
    }

    void Click(int id) { Find<QPushButton>(*page_, id)->click(); }
    // Types free text instead of picking a list entry, so tests can enter numbers the list does
    // not offer, such as 0, 2 or 16, and text that is no number.
    void SetPageNumber(const char* text) {
        Find<QComboBox>(*page_, 1024)->setEditText(QString::fromLatin1(text));
    }

    std::unique_ptr<CDlgUltralight> page_;
};

// Rows are 23 pixels apart: the box of page 0 is at -20, so page 15 is at -20 + 15 * 23 = 325. A
// label sits 3 pixels lower than its box.
TEST_F(UltralightPageTest, LayoutBesideTheUidBox) {
    // The design's pixel places of a few rows, from the UID box's right edge and top.
    struct Row {
        int page;
        QRect label, box;
    } rows[] = {
        {0, {60, -17, 60, 20}, {125, -20, 160, 20}},
        {1, {60, 6, 60, 20}, {125, 3, 160, 20}},
        {15, {60, 328, 60, 20}, {125, 325, 160, 20}},
    };
    const QRect uid = Find<QLineEdit>(*page_, 1023)->geometry();
    // x + width is used because QRect::right() would give one pixel less.
    const QPoint anchor(uid.x() + uid.width(), uid.y());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page);
        EXPECT_EQ(Find<QLabel>(*page_, 50200 + row.page)->geometry(), row.label.translated(anchor));
        EXPECT_EQ(Find<QLineEdit>(*page_, 50000 + row.page)->geometry(),
                  row.box.translated(anchor));
    }
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        QLabel* label = Find<QLabel>(*page_, 50200 + i);
        QLineEdit* box = Find<QLineEdit>(*page_, 50000 + i);
        EXPECT_EQ(label->text(), QStringLiteral("Page%1 ").arg(i));
        EXPECT_TRUE(label->alignment() & Qt::AlignRight);
        // Eight hex digits, blanks not counted.
        ASSERT_NE(box->validator(), nullptr);
        // validate() takes its text and position by reference, so both need named variables. This
        // text has eleven characters but eight digits, which makes it acceptable; a ninth digit is
        // invalid, not merely incomplete.
        QString spaced = QStringLiteral("11 22 33 44");
        QString nine = QStringLiteral("112233445");
        int at = 0;
        EXPECT_EQ(box->validator()->validate(spaced, at), QValidator::Acceptable);
        EXPECT_EQ(box->validator()->validate(nine, at), QValidator::Invalid);
        // Pages 0 to 2 are read-only and grey. Both checks compare with i < 3, so they also demand
        // that pages 3 to 15 are editable and not grey.
        EXPECT_EQ(box->isReadOnly(), i < 3);
        EXPECT_EQ(box->palette().color(QPalette::Base) == QColor(200, 200, 200), i < 3);
    }
    QComboBox* pages = Find<QComboBox>(*page_, 1024);
    // The list starts at the first editable page: index 0 is page 3, and index 12 is page 15.
    ASSERT_EQ(pages->count(), 13);
    EXPECT_EQ(pages->itemText(0), "3");
    EXPECT_EQ(pages->itemText(12), "15");
    EXPECT_EQ(pages->currentText(), "3");
    // isVisible() would be false for any child of a page that is not shown; isHidden() tells about
    // the button itself.
    EXPECT_TRUE(Find<QPushButton>(*page_, 1025)->isHidden());
}

TEST_F(UltralightPageTest, SearchLogsEveryStatus) {
    Click(1020);
    EXPECT_EQ(Find<QLineEdit>(*page_, 1023)->text(), "04A1B2C3D4E5F6");
    EXPECT_EQ(LogLines(),
              QStringList{"0x0000: SUCCESS - search: Ultralight card, UID 04A1B2C3D4E5F6"});

    // The UID box still holds the first search's result here, so the empty text below shows that a
    // search without a card clears it.
    Sim().RemoveCard("ul");
    ClearLog();
    Click(1020);
    EXPECT_EQ(Find<QLineEdit>(*page_, 1023)->text(), "");
    EXPECT_EQ(LogLines(),
              QStringList{"0x00FF: Not find any Card! - search for an Ultralight card"});
}

// Another card in the field is named for what it is; its UID never stands beside the pages of
// the previous card.
TEST_F(UltralightPageTest, ASearchThatFindsAnotherCardSaysWhatItIs) {
    Click(1020);
    Click(1021);
    // Without text in the boxes beforehand, the check below that they are empty would prove
    // nothing.
    ASSERT_FALSE(page_->PageBox(4)->text().isEmpty());
    Sim().RemoveCard("ul");
    Sim().AddCard(
        lumarcsim::MakeMifare("1k", lumarcsim::CardFamily::Mifare1K, {0x11, 0x22, 0x33, 0x44}));
    ClearLog();
    Click(1020);
    EXPECT_EQ(Find<QLineEdit>(*page_, 1023)->text(), "");
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(page_->PageBox(i)->text(), "") << i;
    }
    // The status is still SUCCESS, since a card was found; the text of the line tells that it is
    // the wrong kind.
    EXPECT_EQ(LogLines(), QStringList{"0x0000: SUCCESS - search: the card in the field is MIFARE "
                                      "One 1K (UID 11223344, SAK 08), not an Ultralight; this "
                                      "page cannot work with it."});
}

// ':' and '-' separate bytes as blanks do; text too long for a box is refused with the reason.
TEST_F(UltralightPageTest, HexBoxesTakeSeparatorsAndSayWhyTextIsRefused) {
    Click(1020);
    QLineEdit* box = page_->PageBox(5);
    box->clear();
    // insert() goes through the validator at every key, so half-typed states such as "AA:" must be
    // let through too.
    for (QChar c : QStringLiteral("AA:BB:CC:DD")) {
        box->insert(QString(c));  // as typed, key by key
    }
    EXPECT_EQ(box->text(), "AA:BB:CC:DD");
    SetPageNumber("5");
    ClearLog();
    Click(1022);
    EXPECT_EQ(LogLines(), QStringList{"0x0000: SUCCESS - write page 5: AABBCCDD"});
    const Bytes memory = Memory("ul");
    // A page is four bytes, so page 5 covers bytes 20 to 23 of the card's memory.
    EXPECT_EQ(Bytes(memory.begin() + 20, memory.begin() + 24), HexBytes("AABBCCDD"));

    box->clear();
    ClearLog();
    // One insert() is taken or refused as a whole: ten digits against a limit of eight leave the
    // box empty instead of cut to four bytes.
    box->insert(QStringLiteral("01-02-03-04-05"));  // a paste of five bytes into a box of four
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(LogLines(), QStringList{"Hex box: 10 hex digits were not taken; the box holds at "
                                      "most 8 (4 bytes)."});
}

TEST_F(UltralightPageTest, ReadWriteRoundTrip) {
    Click(1020);
    Click(1021);
    EXPECT_EQ(LogLines().last(), "0x0000: SUCCESS - read pages 0-15");
    const Bytes before = Memory("ul");
    for (int i = 0; i < 16; ++i) {
        // Eight digits and the closing zero. The bytes of page i start at 4 * i.
        char expected[9];
        std::snprintf(expected, sizeof expected, "%02X%02X%02X%02X", before[4 * i],
                      before[4 * i + 1], before[4 * i + 2], before[4 * i + 3]);
        EXPECT_EQ(page_->PageBox(i)->text(), expected) << i;
    }

    // Lower-case digits are accepted; eight digits make the page.
    page_->PageBox(5)->setText("deadbeef");
    SetPageNumber("5");
    ClearLog();
    Click(1022);
    EXPECT_EQ(LogLines(), QStringList{"0x0000: SUCCESS - write page 5: DEADBEEF"});
    const Bytes after = Memory("ul");
    EXPECT_EQ(Bytes(after.begin() + 20, after.begin() + 24), HexBytes("DEADBEEF"));

    // Nothing is read back after a write; a new read shows the card's page.
    page_->PageBox(5)->setText("00000000");
    Click(1021);
    EXPECT_EQ(page_->PageBox(5)->text(), "DEADBEEF");

    // A failed read leaves every box empty.
    Sim().RemoveCard("ul");
    ClearLog();
    Click(1021);
    EXPECT_EQ(LogLines(), QStringList{"0x00FF: Not find any Card! - read pages 0-15"});
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(page_->PageBox(i)->text(), "") << i;
    }
}

TEST_F(UltralightPageTest, ARefusedWriteSaysWhatTheCardDidAndToSearchAgain) {
    Click(1020);
    Click(1021);
    // Page 0 holds the UID and is locked on every card.
    SetPageNumber("0");
    ClearLog();
    Click(1022);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(LogLines(), (QStringList{"0x000A: Unknow error! (reader: page locked) - write page "
                                       "0: " +
                                           page_->PageBox(0)->text(),
                                       "The card ended its selection after the refusal: press "
                                       "SearchCard before the next command."}));
}

// The box of page 2 cannot be edited by the user, yet typing 2 as the page number sends its
// content as read from the card.
TEST_F(UltralightPageTest, TypedPageTwoWritesItsReadOnlyBox) {
    Click(1020);
    Click(1021);
    const QString page2 = page_->PageBox(2)->text();
    ClearFrames();
    SetPageNumber("2");
    Click(1022);
    const auto writes = Frames(0x1B);
    ASSERT_EQ(writes.size(), 1u);
    // The frame's data is the page number followed by the four bytes of the page, five bytes in
    // all.
    Bytes expected = {0x02};
    const Bytes data = HexBytes(page2.toLatin1().constData());
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(writes[0].data, expected);
}

TEST_F(UltralightPageTest, RefusedWritesSendNothing) {
    struct Case {
        const char* pageNumber;
        const char* data;
        const char* line;
    } cases[] = {
        {"5", "", "0x0001: FAILURE - Page5: 0 hex digits, 8 needed (4 bytes)."},
        {"5", "ABCDEF", "0x0001: FAILURE - Page5: 6 hex digits, 8 needed (4 bytes)."},
        {"5", "ABCDEF0", "0x0001: FAILURE - Page5: 7 hex digits, 8 needed (4 bytes)."},
        {"5", "ABCDEFGH", "0x0001: FAILURE - Page5: 'G' is not a hex digit."},
        {"5", "AB CD EF", "0x0001: FAILURE - Page5: 6 hex digits, 8 needed (4 bytes)."},
        {"16", "01020304", "0x0001: FAILURE - the page number must be 0 to 15."},
        {"-1", "01020304", "0x0001: FAILURE - the page number must be 0 to 15."},
        {"x", "01020304", "0x0001: FAILURE - the page number must be 0 to 15."},
        {"", "01020304", "0x0001: FAILURE - the page number must be 0 to 15."},
        {"99999999999", "01020304", "0x0001: FAILURE - the page number must be 0 to 15."},
    };
    // The search comes first, so a refusal below cannot be put down to a card that was not yet
    // selected.
    Click(1020);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pageNumber) + " / " + c.data);
        for (int i = 3; i < 16; ++i) {
            // setText() is not held back by the validator as insert() is, so even "ABCDEFGH" stays
            // in the box and reaches the check made on write. All editable boxes get the text,
            // whichever page the case names.
            page_->PageBox(i)->setText(QString::fromLatin1(c.data));
        }
        SetPageNumber(c.pageNumber);
        ClearFrames();
        ClearLog();
        Click(1022);
        // The refusal has to come before anything goes to the reader, so not one frame may be
        // recorded.
        EXPECT_TRUE(Frames().empty());
        EXPECT_EQ(LogLines(), QStringList{c.line});
    }
}

}  // namespace
}  // namespace memory_test
