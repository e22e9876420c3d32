// The ISO15693 page against the simulated reader: inventory, the probing and bulk reads with
// the highest-block-number transitions, writes and locks with their lines, refused input.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "page_fixture.h"
#include "pages/common/status_report.h"
#include "pages/smartcard/iso15693_page.h"
#include "shell/hex.h"
#include "shell/message_box.h"
#include "shell/result_log.h"

namespace smartcard_test {
namespace {

using namespace testsupport;

namespace st = lumarcsim::status;
using pages::StatusLine;

// The bytes stand in the order in which the frames carry them and the page prints them, so the E0
// that marks an ISO15693 UID comes last.
const Bytes kUid{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x07, 0xE0};
const QString kTag = QStringLiteral("tag 11223344556607E0");

// In the tag requests checked here, the parameters come before the UID: WithUid({0, 63}) gives 00
// 3F and then the eight UID bytes.
Bytes WithUid(Bytes lead) {
    lead.insert(lead.end(), kUid.begin(), kUid.end());
    return lead;
}

class Iso15693Page : public PageTest {
  protected:
    void Open(int blocks) {
        lumarcsim::Scenario scenario;
        auto tag = lumarcsim::MakeIso15693("tag", kUid, blocks);
        tag.dsfid = 0x5A;
        tag.afi = 0x03;
        scenario.cards = {tag};
        StartReader(scenario);
        page_ = std::make_unique<CDlgISO15693>(&host_);
    }
    QLineEdit* Box(int id) const {
        return page_->findChild<QLineEdit*>(QStringLiteral("idc_%1").arg(id));
    }
    QLineEdit* Data(int k) const { return Box(CDlgISO15693::kDataId + k); }
    QLineEdit* Status(int k) const { return Box(CDlgISO15693::kStatusId + k); }
    QComboBox* BlockList() const { return page_->findChild<QComboBox*>("idc_1121"); }
    void Press(int id) {
        page_->findChild<QPushButton*>(QStringLiteral("idc_%1").arg(id))->click();
    }
    void Inventory() { Press(1113); }
    void Information() { Press(1123); }
    void ReadAll() { Press(1124); }
    // Returns a copy of the simulator's current state, so it shows earlier writes but not later
    // ones.
    lumarcsim::CardSpec Tag() { return Sim().Card("tag")->spec; }
    // Blocks are four bytes each in one flat memory: block 5 is bytes 20 to 23. k must be below
    // the tag's block count.
    QString BlockHex(const lumarcsim::CardSpec& tag, int k) const {
        return BytesToHexQStr(tag.memory.data() + 4 * k, 4);
    }
    // Blocks whose data box shows something.
    int FilledDataBoxes() const {
        int filled = 0;
        for (int k = 0; k < 64; ++k) {
            filled += Data(k)->text().isEmpty() ? 0 : 1;
        }
        return filled;
    }

    std::unique_ptr<CDlgISO15693> page_;
};

TEST_F(Iso15693Page, GridOfSixtyFourBlocksPlacedFromTheCaption) {
    Open(8);
    const QRect caption = page_->findChild<QWidget*>("idc_1152")->geometry();
    // Not caption.right(), which Qt defines as one pixel less than x plus width.
    const int right = caption.x() + caption.width();
    // The samples cover the first cell, a step in both directions and the last corner. A column
    // holds 16 blocks: 17 is column 1, row 1, so x is right + 366 and y is 28 below the caption's;
    // 63 is column 3, row 15, so x is right + 746 and y is 420 below.
    for (int k : {0, 17, 63}) {
        const int x = right + 176 + 190 * (k / 16);
        const int y = caption.y() + 28 * (k % 16);
        EXPECT_EQ(Data(k)->geometry(), QRect(x - 121, y, 120, 20)) << k;
        EXPECT_EQ(Status(k)->geometry(), QRect(x, y, 30, 20)) << k;
        const auto* label =
            page_->findChild<QLabel*>(QStringLiteral("idc_%1").arg(CDlgISO15693::kLabelId + k));
        EXPECT_EQ(label->geometry(), QRect(x - 146, y + 3, 20, 20)) << k;
        EXPECT_EQ(label->text(), QStringLiteral("%1 ").arg(k));
    }
    // Eight hex digits; blanks do not count.
    Data(0)->clear();
    Data(0)->insert(QStringLiteral("a1 b2 c3 d4"));
    EXPECT_EQ(Data(0)->text(), "a1 b2 c3 d4");
    // insert validates the resulting text, whereas setText would not. The ninth digit is therefore
    // refused and the box keeps its eight digits and three blanks.
    Data(0)->insert(QStringLiteral("5"));
    EXPECT_EQ(Data(0)->text(), "a1 b2 c3 d4");
    EXPECT_EQ(Status(0)->maxLength(), 2);
    ASSERT_EQ(BlockList()->count(), 64);
    EXPECT_EQ(BlockList()->itemText(63), "63");
    EXPECT_EQ(BlockList()->currentIndex(), 0);
}

TEST_F(Iso15693Page, ReadAllReadsEveryBlockTheTagHasOnEveryPress) {
    Open(64);
    Inventory();
    EXPECT_EQ(Box(1115)->text(), "11223344556607E0");
    EXPECT_EQ(Box(1118)->text(), "5A");
    EXPECT_EQ(LogLines(), QStringList{ResultLine(0) + " - inventory: " + kTag + ", DSFID 5A"});
    EXPECT_EQ(Frames(0x30), (std::vector<Request>{{0x30, {0x00}}}));

    // The block count comes from the system information; counts are blocks minus one.
    const auto tag = Tag();
    // The second press must send the same three requests again: neither the block count nor the
    // data is reused from the first.
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        ClearFrames();
        ClearLog();
        ReadAll();
        // System information comes first because its block count sets the range of the other two.
        // The unfiltered list also shows that nothing else is sent.
        EXPECT_EQ(Frames(),
                  (std::vector<Request>{
                      {0x3C, kUid}, {0x34, WithUid({0, 63})}, {0x36, WithUid({0, 63})}}));
        EXPECT_EQ(LogLines(), QStringList{ResultLine(0) + " - read blocks 0-63 of " + kTag});
        EXPECT_EQ(FilledDataBoxes(), 64);
        EXPECT_EQ(Data(0)->text(), BlockHex(tag, 0));
        EXPECT_EQ(Data(63)->text(), BlockHex(tag, 63));
        EXPECT_EQ(Status(63)->text(), "00");
    }
}

TEST_F(Iso15693Page, ReadAllFollowsTheTagsSize) {
    struct Case {
        int blocks;
        int shown;
        QStringList lines;
    };
    // The sizes lie below and above the 64 boxes. At 100 blocks the read is cut to 0-63 and a
    // second line says so.
    const Case cases[] = {
        {4, 4, {ResultLine(0) + " - read blocks 0-3 of " + kTag}},
        {28, 28, {ResultLine(0) + " - read blocks 0-27 of " + kTag}},
        {100,
         64,
         {ResultLine(0) + " - read blocks 0-63 of " + kTag,
          "The tag has 100 blocks; the page shows the first 64."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        Open(c.blocks);
        Inventory();
        ClearLog();
        ReadAll();
        EXPECT_EQ(LogLines(), c.lines);
        EXPECT_EQ(FilledDataBoxes(), c.shown);
        // The last box shown is the one that a range one too short would miss: for 28 blocks it is
        // box 27, memory bytes 108 to 111.
        EXPECT_EQ(Data(c.shown - 1)->text(), BlockHex(Tag(), c.shown - 1));
        EXPECT_EQ(Status(c.shown - 1)->text(), "00");
        // The box after the last block has to stay empty. With 100 blocks that would be box 64,
        // which the grid does not have.
        if (c.shown < 64) {
            EXPECT_EQ(Status(c.shown)->text(), "");
        }
    }
}

TEST_F(Iso15693Page, ReadAllWithoutATagReportsIt) {
    Open(64);
    Inventory();
    Sim().RemoveCard("tag");
    ClearLog();
    ClearFrames();
    ReadAll();
    // With the tag gone, the one line names block 0 and no range. The failed 34 request is sent
    // once and ends the read before a 36 request.
    EXPECT_EQ(LogLines(), QStringList{ResultLine(st::kNoCard) + " - read block 0 of " + kTag});
    EXPECT_EQ(Frames(0x34).size(), 1u);
    EXPECT_TRUE(Frames(0x36).empty());
    EXPECT_EQ(FilledDataBoxes(), 0);
}

TEST_F(Iso15693Page, InformationShowsDsfidAndAfi) {
    Open(28);
    Inventory();
    ClearLog();
    Information();
    EXPECT_EQ(Box(1118)->text(), "5A");
    EXPECT_EQ(Box(1119)->text(), "03");
    EXPECT_EQ(LogLines(), QStringList{ResultLine(0) + " - system information of " + kTag +
                                      ": DSFID 5A, AFI 03, 28 blocks"});

    // The boxes are filled at this point, so the empty texts below show that a failed query clears
    // them.
    Sim().RemoveCard("tag");
    ClearLog();
    Information();
    EXPECT_EQ(Box(1118)->text(), "");
    EXPECT_EQ(Box(1119)->text(), "");
    EXPECT_EQ(LogLines(),
              QStringList{ResultLine(st::kNoCard) + " - system information of " + kTag});
}

TEST_F(Iso15693Page, CommandsBeforeAnyInventoryAddressTheZeroUid) {
    Open(8);
    Information();
    // Without an inventory the page sends eight zero bytes as the UID rather than refusing. The
    // simulated tag has another UID, so the reader reports no card.
    EXPECT_EQ(Frames(), (std::vector<Request>{{0x3C, Bytes(8, 0x00)}}));
    EXPECT_EQ(LogLines(), QStringList{ResultLine(st::kNoCard) +
                                      " - system information of tag 0000000000000000"});
}

TEST_F(Iso15693Page, WritesAndLocksWithTheirLines) {
    Open(8);
    Inventory();
    ClearLog();
    ClearFrames();

    // Two bytes are typed, but the frame and the tag get 0A alone: the first byte is the one used.
    Box(1118)->setText("0A1B");
    Press(1013);
    Box(1119)->setText("07");
    Press(1015);
    // The list picks the block for both the write and the lock button, and the data to write comes
    // from the box of that same block.
    BlockList()->setCurrentIndex(5);
    Data(5)->setText("a1b2c3d4");
    Press(1017);
    Press(1125);  // lock block 5, confirmed
    Press(1017);  // the block is locked now
    Press(1125);  // already locked

    EXPECT_EQ(Frames(), (std::vector<Request>{
                              {0x3A, WithUid({0x0A})},
                              {0x38, WithUid({0x07})},
                              {0x35,
                               [] {
                                   // Block number 5 and count minus one (0 for a single block),
                                   // then the UID, then the four data bytes.
                                   Bytes d = WithUid({5, 0});
                                   d.insert(d.end(), {0xA1, 0xB2, 0xC3, 0xD4});
                                   return d;
                               }()},
                              {0x37, WithUid({5})},
                              {0x35,
                               [] {
                                   Bytes d = WithUid({5, 0});
                                   d.insert(d.end(), {0xA1, 0xB2, 0xC3, 0xD4});
                                   return d;
                               }()},
                              {0x37, WithUid({5})},
                          }));
    const QString ok = ResultLine(0);
    EXPECT_EQ(
        LogLines(),
        (QStringList{
            ok + " - write DSFID 0A to " + kTag, ok + " - write AFI 07 to " + kTag,
            ok + " - write block 5 of " + kTag + ": A1B2C3D4", ok + " - lock block 5 of " + kTag,
            StatusLine(st::iso15693::kBlockLocked) + " - write block 5 of " + kTag + ": A1B2C3D4",
            StatusLine(st::iso15693::kAlreadyLocked) + " - lock block 5 of " + kTag}));
    const auto tag = Tag();
    EXPECT_EQ(tag.dsfid, 0x0A);
    EXPECT_EQ(tag.afi, 0x07);
    EXPECT_EQ(BlockHex(tag, 5), "A1B2C3D4");
    EXPECT_EQ(tag.lockedBlocks, std::vector<int>{5});
    ASSERT_EQ(messages_.Messages().size(), 2u) << "each lock asks first";
    // Irreversible: "No" is the default, and the question names what becomes permanent.
    EXPECT_EQ(messages_.Messages()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(messages_.Messages()[0].defaultButton, MsgAnswer::No);
    EXPECT_TRUE(messages_.Messages()[0].text.contains("Lock block 5 of tag 11223344556607E0?"));
    // The question quotes the box text as typed, in lower case, while the log prints the parsed
    // bytes in upper case.
    EXPECT_TRUE(messages_.Messages()[0].text.contains("(last shown: a1b2c3d4) becomes permanent"))
        << messages_.Messages()[0].text.toStdString();
}

TEST_F(Iso15693Page, LockDeclinedSendsNothing) {
    Open(8);
    Inventory();
    ClearLog();
    ClearFrames();
    // The answer has to be queued before the press, since the question is asked while the click is
    // handled. With nothing queued, as in the test above, the lock goes ahead.
    messages_.QueueAnswer(MsgAnswer::No);
    BlockList()->setCurrentIndex(2);
    Press(1125);
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(LogLines(), QStringList{"Lock of block 2 cancelled."});
    EXPECT_TRUE(Tag().lockedBlocks.empty());
}

// The library cannot lock the DSFID or the AFI (its exports send nothing): the page offers no
// button that would do nothing.
TEST_F(Iso15693Page, DsfidAndAfiLockButtonsAreNotOffered) {
    Open(8);
    for (int id : {1014, 1016}) {
        auto* button = page_->findChild<QPushButton*>(QStringLiteral("idc_%1").arg(id));
        ASSERT_NE(button, nullptr);
        // The page is not shown in this test, so isVisible would be false for every widget in it.
        // isVisibleTo tells whether the button would appear once the page does.
        EXPECT_FALSE(button->isVisibleTo(page_.get())) << id;
    }
    // The block's Lock button stays.
    EXPECT_TRUE(page_->findChild<QPushButton*>("idc_1125")->isVisibleTo(page_.get()));
}

TEST_F(Iso15693Page, RefusedInputSendsNothing) {
    Open(8);
    Inventory();
    ClearLog();
    ClearFrames();
    struct Case {
        int box;  // the edit holding the text
        int button;
        QString text;
        QString line;
    };
    const QString failure = ResultLine(1);
    // The cases share one page, and the block list stays at 0, so the write button reads the first
    // data box. 1122334X has the right length of eight, so the X is what gets reported. Each
    // refusal gives a single line.
    const Case cases[] = {
        {1118, 1013, "", failure + " - DSFID: no hex digits."},
        {1118, 1013, "0",
         failure + " - DSFID: 1 hex digits, an even number is needed (two per byte)."},
        {1118, 1013, "G1", failure + " - DSFID: 'G' is not a hex digit."},
        {1118, 1013, "   ", failure + " - DSFID: no hex digits."},
        {1119, 1015, "", failure + " - AFI: no hex digits."},
        {1119, 1015, "7",
         failure + " - AFI: 1 hex digits, an even number is needed (two per byte)."},
        {CDlgISO15693::kDataId, 1017, "112233",
         "0x0001: FAILURE - Block 0: 6 hex digits, 8 needed (4 bytes)."},
        {CDlgISO15693::kDataId, 1017, "1122334",
         "0x0001: FAILURE - Block 0: 7 hex digits, 8 needed (4 bytes)."},
        {CDlgISO15693::kDataId, 1017, "",
         "0x0001: FAILURE - Block 0: 0 hex digits, 8 needed (4 bytes)."},
        {CDlgISO15693::kDataId, 1017, "1122334X",
         "0x0001: FAILURE - Block 0: 'X' is not a hex digit."},
    };
    QStringList expected;
    for (const auto& c : cases) {
        // setText bypasses the input check that insert runs into, so malformed text reaches the
        // button's handler.
        Box(c.box)->setText(c.text);
        Press(c.button);
        expected << c.line;
    }
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(LogLines(), expected);
}

}  // namespace
}  // namespace smartcard_test
