// The ISO15693 page against the simulated reader: inventory, the probing and bulk reads with
// the highest-block-number transitions, writes and locks with their lines, refused input.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "page_fixture.h"
#include "pages/smartcard/iso15693_page.h"
#include "shell/hex.h"
#include "shell/message_box.h"
#include "shell/result_log.h"

namespace smartcard_test {
namespace {

namespace st = lumarcsim::status;

const Bytes kUid{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x07, 0xE0};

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
    lumarcsim::CardSpec Tag() { return Sim().Card("tag")->spec; }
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
    MessageRecorder messages_;
};

TEST_F(Iso15693Page, GridOfSixtyFourBlocksPlacedFromTheCaption) {
    Open(8);
    const QRect caption = page_->findChild<QWidget*>("idc_1152")->geometry();
    const int right = caption.x() + caption.width();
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
    EXPECT_EQ(Data(0)->maxLength(), 8);
    EXPECT_EQ(Status(0)->maxLength(), 2);
    ASSERT_EQ(BlockList()->count(), 64);
    EXPECT_EQ(BlockList()->itemText(63), "63");
    EXPECT_EQ(BlockList()->currentIndex(), 0);
    EXPECT_EQ(page_->HighestBlock(), 1) << "before any inventory";
}

TEST_F(Iso15693Page, InventoryThenProbingReadThenBulkRead) {
    Open(64);
    Inventory();
    EXPECT_EQ(Box(1115)->text(), "11223344556607E0");
    EXPECT_EQ(Box(1118)->text(), "5A");
    EXPECT_EQ(LogLines(), QStringList{ResultLine(0)});
    EXPECT_EQ(Requests(0x30), (std::vector<Request>{{0x30, {0x00}}}));

    // The reader takes the count byte as blocks minus one, so each probe asks for two blocks
    // and the probe of the last block fails: 63 blocks are read.
    ClearRequests();
    ClearLog();
    ReadAll();
    const auto probes = Requests(0x34);
    ASSERT_EQ(probes.size(), 64u);
    EXPECT_EQ(probes[5].data, WithUid({5, 1}));
    EXPECT_EQ(LogLines(), QStringList{"SUCCESS read 63 blocks!"});
    EXPECT_EQ(page_->HighestBlock(), 62);
    const auto tag = Tag();
    EXPECT_EQ(Data(0)->text(), BlockHex(tag, 0));
    EXPECT_EQ(Data(62)->text(), BlockHex(tag, 62));
    EXPECT_EQ(Data(63)->text(), "");
    EXPECT_EQ(Requests(0x36), (std::vector<Request>{{0x36, WithUid({0, 62})}}));
    EXPECT_EQ(Status(62)->text(), "00");
    EXPECT_EQ(Status(63)->text(), "");

    // Second press: one bulk read of blocks 0 to 61.
    ClearRequests();
    ClearLog();
    ReadAll();
    EXPECT_EQ(Requests(0x34), (std::vector<Request>{{0x34, WithUid({0, 61})}}));
    EXPECT_EQ(LogLines(), QStringList{"SUCCESS read 62 blocks!"});
    EXPECT_EQ(page_->HighestBlock(), 61);
    EXPECT_EQ(FilledDataBoxes(), 62);
    EXPECT_EQ(Data(61)->text(), BlockHex(tag, 61));
    EXPECT_EQ(Status(61)->text(), "00");
    EXPECT_EQ(Status(62)->text(), "") << "status boxes stop at the highest block number";

    // A new inventory goes back to probing.
    Inventory();
    EXPECT_EQ(page_->HighestBlock(), 1);
}

TEST_F(Iso15693Page, SmallTagProbesItsBlocksAndFailedBulkReadKeepsSixtyOne) {
    Open(4);
    Inventory();
    ClearLog();
    ReadAll();
    EXPECT_EQ(LogLines(), QStringList{"SUCCESS read 3 blocks!"});
    EXPECT_EQ(FilledDataBoxes(), 3);
    EXPECT_EQ(Status(2)->text(), "00");
    EXPECT_EQ(page_->HighestBlock(), 2);

    ClearLog();
    ReadAll();  // bulk: the tag has no block 61
    EXPECT_EQ(LogLines(), QStringList{ResultLine(st::iso15693::kBlockNotAvailable)});
    EXPECT_EQ(FilledDataBoxes(), 0);
    EXPECT_EQ(Status(0)->text(), "");
    EXPECT_EQ(page_->HighestBlock(), 61);
}

TEST_F(Iso15693Page, ProbeThatReadsNothingLeaves255AndTheNextPressIsBulk) {
    Open(64);
    Inventory();
    Sim().RemoveCard("tag");
    ClearLog();
    ClearRequests();
    ReadAll();
    EXPECT_EQ(LogLines(), QStringList{ResultLine(st::kNoCard)});
    EXPECT_EQ(Requests(0x34).size(), 1u);
    EXPECT_TRUE(Requests(0x36).empty());
    EXPECT_EQ(page_->HighestBlock(), 255);

    Sim().InsertCard("tag");
    ClearRequests();
    ReadAll();
    EXPECT_EQ(Requests(0x34), (std::vector<Request>{{0x34, WithUid({0, 61})}}));
}

TEST_F(Iso15693Page, InformationSetsTheHighestBlockEvenOnFailure) {
    Open(28);
    Inventory();
    ClearLog();
    Information();
    EXPECT_EQ(Box(1118)->text(), "5A");
    EXPECT_EQ(Box(1119)->text(), "03");
    EXPECT_EQ(page_->HighestBlock(), 27);
    EXPECT_EQ(LogLines(), QStringList{ResultLine(0)});

    ClearRequests();
    ReadAll();  // above 1: bulk at once
    EXPECT_EQ(Requests(0x34), (std::vector<Request>{{0x34, WithUid({0, 61})}}));

    Sim().RemoveCard("tag");
    ClearLog();
    Information();
    EXPECT_EQ(page_->HighestBlock(), 0) << "the library leaves 0 after a failure";
    EXPECT_EQ(Box(1118)->text(), "");
    EXPECT_EQ(Box(1119)->text(), "");
    EXPECT_EQ(LogLines(), QStringList{ResultLine(st::kNoCard)});
}

TEST_F(Iso15693Page, CommandsBeforeAnyInventoryAddressTheZeroUid) {
    Open(8);
    Information();
    EXPECT_EQ(Requests(), (std::vector<Request>{{0x3C, Bytes(8, 0x00)}}));
    EXPECT_EQ(LogLines(), QStringList{ResultLine(st::kNoCard)});
}

TEST_F(Iso15693Page, WritesAndLocksWithTheirLines) {
    Open(8);
    Inventory();
    ClearLog();
    ClearRequests();

    Box(1118)->setText("0A1B");
    Press(1013);
    Box(1119)->setText("07");
    Press(1015);
    BlockList()->setCurrentIndex(5);
    Data(5)->setText("a1b2c3d4");
    Press(1017);
    Press(1125);  // lock block 5, confirmed
    Press(1017);  // the block is locked now
    Press(1125);  // already locked

    EXPECT_EQ(Requests(), (std::vector<Request>{
                              {0x3A, WithUid({0x0A})},
                              {0x38, WithUid({0x07})},
                              {0x35,
                               [] {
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
    EXPECT_EQ(LogLines(), (QStringList{"SUCCESS write DSFID!", "SUCCESS write AFI!",
                                       "SUCCESS write block!", "SUCCESS Lock block!",
                                       ResultLine(st::iso15693::kBlockLocked),
                                       ResultLine(st::iso15693::kAlreadyLocked)}));
    const auto tag = Tag();
    EXPECT_EQ(tag.dsfid, 0x0A);
    EXPECT_EQ(tag.afi, 0x07);
    EXPECT_EQ(BlockHex(tag, 5), "A1B2C3D4");
    EXPECT_EQ(tag.lockedBlocks, std::vector<int>{5});
    ASSERT_EQ(messages_.Messages().size(), 2u) << "each lock asks first";
    EXPECT_EQ(messages_.Messages()[0].buttons, MsgButtons::YesNo);
}

TEST_F(Iso15693Page, LockDeclinedSendsNothing) {
    Open(8);
    Inventory();
    ClearLog();
    ClearRequests();
    messages_.QueueAnswer(MsgAnswer::No);
    BlockList()->setCurrentIndex(2);
    Press(1125);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_TRUE(Tag().lockedBlocks.empty());
}

TEST_F(Iso15693Page, DsfidAndAfiLockButtonsDoNothing) {
    Open(8);
    Inventory();
    ClearLog();
    ClearRequests();
    Press(1014);
    Press(1016);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_TRUE(messages_.Messages().empty());
}

TEST_F(Iso15693Page, RefusedInputSendsNothing) {
    Open(8);
    Inventory();
    ClearLog();
    ClearRequests();
    struct Case {
        int box;  // the edit holding the text
        int button;
        QString text;
    };
    const Case cases[] = {
        {1118, 1013, ""},
        {1118, 1013, "0"},
        {1118, 1013, "G1"},
        {1118, 1013, "   "},
        {1119, 1015, ""},
        {1119, 1015, "7"},
        {CDlgISO15693::kDataId, 1017, "112233"},
        {CDlgISO15693::kDataId, 1017, "1122334"},
        {CDlgISO15693::kDataId, 1017, ""},
        {CDlgISO15693::kDataId, 1017, "1122334X"},
    };
    for (const auto& c : cases) {
        Box(c.box)->setText(c.text);
        Press(c.button);
    }
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(LogLines(), QStringList(std::size(cases), ResultLine(1)));
}

}  // namespace
}  // namespace smartcard_test
