// The ISO7816 page against the simulated reader: both SAM slots with the list indexes the
// reader receives, the shared history list and the statuses for no slot.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "page_fixture.h"
#include "pages/smartcard/iso7816_page.h"
#include "shell/hex.h"
#include "shell/result_log.h"

namespace smartcard_test {
namespace {

using namespace testsupport;

namespace st = lumarcsim::status;

class Iso7816Page : public PageTest {
  protected:
    // The base SetUp comes first, and the reader is started before the page is built. The cards
    // are removed while the default SAMs stay; scenario_ is kept so that tests can compare against
    // its ATRs.
    void SetUp() override {
        PageTest::SetUp();
        scenario_ = lumarcsim::DefaultScenario();
        scenario_.cards.clear();
        StartReader(scenario_);
        page_ = std::make_unique<CDlgISO7816>(&host_);
    }
    QComboBox* List(int id) const {
        return page_->findChild<QComboBox*>(QStringLiteral("idc_%1").arg(id));
    }
    QComboBox* Slot() const { return List(1121); }
    QComboBox* Voltage() const { return List(1159); }
    QComboBox* Baud() const { return List(1152); }
    QString Atr() const { return page_->findChild<QLineEdit*>("idc_1150")->text(); }
    QTreeWidget* History() const { return page_->findChild<QTreeWidget*>("idc_1149"); }
    void Reset() { page_->findChild<QPushButton*>("idc_1146")->click(); }
    void Send(const QString& text) {
        page_->findChild<QLineEdit*>("idc_1148")->setText(text);
        page_->findChild<QPushButton*>("idc_1147")->click();
    }

    lumarcsim::Scenario scenario_;
    std::unique_ptr<CDlgISO7816> page_;
};

TEST_F(Iso7816Page, ListsStartAtTheirFirstEntry) {
    // The list index, not the rate, goes to the reader, so the order of entries matters: 55800 is
    // sent as 3 and 230400 as 6.
    const QStringList bauds{"9600", "19200", "38400", "55800", "57600", "115200", "230400"};
    ASSERT_EQ(Baud()->count(), bauds.size());
    for (int i = 0; i < bauds.size(); ++i) {
        EXPECT_EQ(Baud()->itemText(i), bauds[i]);
    }
    EXPECT_EQ(Slot()->itemText(0), "SAM1");
    EXPECT_EQ(Slot()->itemText(1), "SAM2");
    EXPECT_EQ(Voltage()->itemText(2), "1.8V");
    for (QComboBox* list : {Slot(), Voltage(), Baud()}) {
        EXPECT_EQ(list->currentIndex(), 0);
    }
}

TEST_F(Iso7816Page, ResetAndExchangeOnBothSlots) {
    struct Case {
        int slot, voltage, baud;
        std::uint16_t reset, exchange;
    };
    // Each slot has its own reset and exchange command. The other numbers are list indexes; the
    // reset carries baud before voltage, so the second case sends 06 02 with command 48.
    const Case cases[] = {{0, 1, 3, 0x46, 0x47}, {1, 2, 6, 0x48, 0x49}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        ClearFrames();
        ClearLog();
        Slot()->setCurrentIndex(c.slot);
        Voltage()->setCurrentIndex(c.voltage);
        Baud()->setCurrentIndex(c.baud);
        Reset();
        // The SAM array counts from 0 like the list, while the names in the log count from 1.
        const Bytes& atr = scenario_.sams[static_cast<std::size_t>(c.slot)].atr;
        EXPECT_EQ(Atr(), BytesToHexQStr(atr.data(), static_cast<std::uint32_t>(atr.size())));
        // A successful reset leaves its line, with the ATR.
        EXPECT_EQ(LogLines(), QStringList{QStringLiteral("0x0000: SUCCESS - reset SAM%1, ATR %2")
                                              .arg(c.slot + 1)
                                              .arg(Atr())});
        ClearLog();
        EXPECT_EQ(Frames(), (std::vector<Request>{{c.reset,
                                                   {static_cast<std::uint8_t>(c.baud),
                                                    static_cast<std::uint8_t>(c.voltage)}}}));

        // The history is not cleared between passes, so the second slot finds the row of the first
        // and overwrites it. The typed blanks are dropped in the frame and in the log.
        Send("00 84 00 00 04");
        ASSERT_EQ(Frames(c.exchange).size(), 1u);
        EXPECT_EQ(Frames(c.exchange)[0].data, (Bytes{0x00, 0x84, 0x00, 0x00, 0x04}));
        const auto* row = History()->topLevelItem(0);
        EXPECT_EQ(row->text(2), "OK");
        // Four challenge bytes and the status word: six bytes, twelve digits.
        EXPECT_EQ(row->text(1).size(), 12);
        EXPECT_TRUE(row->text(1).endsWith("9000"));
        EXPECT_EQ(LogLines(),
                  QStringList{ResultLine(0) + " - APDU 0084000004 to SAM" +
                              QString::number(c.slot + 1) + ": SW 9000 (normal processing)"});
    }
    EXPECT_EQ(History()->topLevelItemCount(), 1) << "the same text reuses its row";
}

TEST_F(Iso7816Page, SendGoesToTheSelectedSlotEvenIfTheOtherWasReset) {
    Reset();  // SAM1
    Slot()->setCurrentIndex(1);
    ClearFrames();
    ClearLog();
    Send("0084000004");
    // The page does not hold the APDU back for an unpowered slot: the request goes out and the
    // reader refuses it.
    EXPECT_EQ(Frames(0x49).size(), 1u);
    EXPECT_EQ(History()->topLevelItem(0)->text(2), "Error");
    EXPECT_EQ(History()->topLevelItem(0)->text(1), "");
    EXPECT_EQ(LogLines(),
              QStringList{"0x000D: Unknow error! (reader: SAM not powered: reset the slot first) - "
                          "APDU 0084000004 to SAM2"});
}

TEST_F(Iso7816Page, FailedResetLogsOneLineAndLeavesTheBoxEmpty) {
    Reset();
    ASSERT_FALSE(Atr().isEmpty());
    // The 1 is the slot's number, so this is SAM1, list index 0.
    Sim().SetSamPresent(1, false);
    ClearLog();
    // The box still shows the ATR of the first reset here, so the failed one has to clear it.
    Reset();
    EXPECT_EQ(Atr(), "");
    EXPECT_EQ(LogLines(), QStringList{ResultLine(st::kNoCard) + " - reset SAM1"});
}

TEST_F(Iso7816Page, NoSlotGivesItsOwnStatusesWithoutCallingTheReader) {
    // An index of -1 leaves the list without a selection. The two buttons then report different
    // statuses, FF and FFFF, with no request sent; the APDU still gets its Error row.
    Slot()->setCurrentIndex(-1);
    Reset();
    Send("0084000004");
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(LogLines(), (QStringList{ResultLine(0xFF) + " - reset no SAM slot",
                                       ResultLine(0xFFFF) + " - APDU 0084000004 to no SAM slot"}));
    EXPECT_EQ(History()->topLevelItem(0)->text(2), "Error");
}

TEST_F(Iso7816Page, RefusedAndEmptyTextSendNothing) {
    // With the slot powered, the refusals below can come from the text alone.
    Reset();
    ClearFrames();
    ClearLog();
    Send("");
    EXPECT_EQ(History()->topLevelItemCount(), 0);
    EXPECT_TRUE(LogLines().isEmpty());
    Send("008");
    // The digits are valid and even in number, so the length is the one thing wrong.
    Send(QString(513 * 2, QLatin1Char('F')));
    EXPECT_TRUE(Frames().empty());
    // The empty text adds no row; the two refused ones do.
    EXPECT_EQ(History()->topLevelItemCount(), 2);
    EXPECT_EQ(LogLines(),
              (QStringList{"APDU: 3 hex digits, an even number is needed (two per byte).",
                           ResultLine(1), "APDU: 513 bytes, at most 512 fit.", ResultLine(1)}));
}

}  // namespace
}  // namespace smartcard_test
