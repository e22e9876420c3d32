// The ISO14443-4 page against the simulated reader: activation of Type A and Type B cards with
// the info line, the APDU history and its refusals.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include "lumarc.h"
#include "page_fixture.h"
#include "pages/smartcard/iso14443_4_page.h"
#include "shell/result_log.h"

namespace smartcard_test {
namespace {

using namespace testsupport;

namespace st = lumarcsim::status;

// The default ATS reads as follows: 05 is the length and counts itself, T0 78 announces TA, TB and
// TC in its high nibble (bits 10, 20 and 40 all set) and carries FSCI 8 in its low one, then come
// TA 80, TB 70 and TC 02.
lumarcsim::CardSpec ExampleTypeA(Bytes ats = {0x05, 0x78, 0x80, 0x70, 0x02}) {
    auto card = lumarcsim::MakeTypeA4("a4", {0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6});
    card.atqa = {0x00, 0x44};
    // Bit 20 of the SAK marks a card that speaks ISO14443-4. Without it the page ends the reset
    // with an error, as the Mifare card with SAK 08 shows further down.
    card.sak = 0x20;
    card.ats = std::move(ats);
    return card;
}

lumarcsim::Scenario With(std::vector<lumarcsim::CardSpec> cards) {
    lumarcsim::Scenario scenario;
    scenario.cards = std::move(cards);
    return scenario;
}

// Open must run before the other helpers, because page_ is null until then. The helpers find
// widgets by object name, so the idc numbers here have to match those the page assigns.
class Iso14443Page : public PageTest {
  protected:
    void Open(lumarcsim::Scenario scenario) {
        StartReader(std::move(scenario));
        page_ = std::make_unique<CDlgISO14443_4>(&host_);
    }
    QString InfoLine() const { return page_->findChild<QLabel*>("idc_1135")->text(); }
    QString ResetBox() const { return page_->findChild<QLineEdit*>("idc_1014")->text(); }
    QComboBox* BitRate() const { return page_->findChild<QComboBox*>("idc_1121"); }
    QLineEdit* ApduBox() const { return page_->findChild<QLineEdit*>("idc_1109"); }
    QTreeWidget* History() const { return page_->findChild<QTreeWidget*>("idc_1108"); }
    // click() emits its signals before it returns, so a test can check frames, log and boxes on
    // the next line without running an event loop. A disabled button would ignore it.
    void Press(int id) {
        page_->findChild<QPushButton*>(QStringLiteral("idc_%1").arg(id))->click();
    }
    void Reset() { Press(1105); }
    void Send(const QString& text) {
        ApduBox()->setText(text);
        Press(1106);
    }
    // One row as "Send | Receive | States".
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < History()->topLevelItemCount(); ++i) {
            const auto* item = History()->topLevelItem(i);
            rows << item->text(0) + " | " + item->text(1) + " | " + item->text(2);
        }
        return rows;
    }
    // The position is in viewport coordinates, as visualItemRect returns them. A scroll area takes
    // its mouse input at the viewport, and sendEvent delivers before it returns, so the event can
    // live on the stack.
    void DoubleClick(QPoint pos) {
        QWidget* viewport = History()->viewport();
        QMouseEvent event(QEvent::MouseButtonDblClick, pos, viewport->mapToGlobal(pos),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    }

    std::unique_ptr<CDlgISO14443_4> page_;
};

TEST_F(Iso14443Page, StartsWithTheFirstBitRateAndAnEmptyHistory) {
    Open(With({}));
    ASSERT_EQ(BitRate()->count(), 4);
    EXPECT_EQ(BitRate()->currentText(), "106Kb/s");
    EXPECT_EQ(BitRate()->itemText(3), "848Kb/s");
    EXPECT_EQ(History()->topLevelItemCount(), 0);
    EXPECT_EQ(History()->headerItem()->text(2), "States");
}

TEST_F(Iso14443Page, TypeAExampleLineByteForByte) {
    Open(With({ExampleTypeA()}));
    // Index 2 is 424 kbit/s. The activation byte carries the index twice in its high nibble and
    // the card type in its low one: 2 gives binary 1010, hence A9 with 9 for Type A. The Type B
    // tests get 5A for index 1 and 0A for index 0.
    BitRate()->setCurrentIndex(2);
    Reset();
    EXPECT_EQ(InfoLine(),
              "Type A; ATQA=0044; SAK=20; UID=04A1B2C3D4E5F6; T0=78(FSCI=8); TA=80; "
              "TB=70(FWI=7); TC=02; ");
    EXPECT_EQ(ResetBox(), "0578807002");
    EXPECT_EQ(LogLines(), QStringList{ResultLine(0) +
                                      " - activate the card (ISO14443-4 reset): " + InfoLine()});
    const auto activations = Frames(0x41);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].data, Bytes{0xA9}) << "424 kbit/s, Type A";
}

TEST_F(Iso14443Page, TypeAInterfaceBytePositions) {
    struct Case {
        const char* name;
        Bytes ats;
        const char* tail;
    };
    // Absent interface bytes move the later ones forward, so the place of a byte depends on T0. In
    // 03 21 81, T0 has bit 20 set above FSCI 1, so 81 is TB and gives FWI 8; in 03 40 02, bit 40
    // makes the same position TC.
    const Case cases[] = {
        {"T0 = 00", {0x02, 0x00}, "T0=00(FSCI=0); "},
        {"TB only", {0x03, 0x21, 0x81}, "T0=21(FSCI=1); TB=81(FWI=8); "},
        {"TC only", {0x03, 0x40, 0x02}, "T0=40(FSCI=0); TC=02; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(With({ExampleTypeA(c.ats)}));
        Reset();
        EXPECT_EQ(InfoLine(),
                  QStringLiteral("Type A; ATQA=0044; SAK=20; UID=04A1B2C3D4E5F6; ") + c.tail);
        // Called by hand so that the next pass starts from a torn-down fixture. The framework
        // calls TearDown once more after the test, so it has to tolerate a second call, and SetUp
        // does not run again in between.
        TearDown();
    }
}

TEST_F(Iso14443Page, ShortAtsShowsOnlyWhatIsThere) {
    // The length byte and T0 announce TA, TB and TC; the answer stops after TA.
    Open(With({ExampleTypeA({0x05, 0x78, 0x80})}));
    Reset();
    // The line follows the bytes received, not the announced length of five: TB and TC are left
    // out rather than shown as zero or reported as an error.
    EXPECT_EQ(InfoLine(), "Type A; ATQA=0044; SAK=20; UID=04A1B2C3D4E5F6; T0=78(FSCI=8); TA=80; ");
    EXPECT_EQ(ResetBox(), "057880");
}

TEST_F(Iso14443Page, TypeBWhenNoTypeACardAnswers) {
    auto b = lumarcsim::MakeTypeB4("b4", {0x11, 0x22, 0x33, 0x44});
    // Protocol info 00 61 A5: the frame size code is the high nibble of its second byte, the
    // frame waiting time integer that of its third (ISO/IEC 14443-3, ATQB).
    b.atqb = {0x50, 0x11, 0x22, 0x33, 0x44, 0xA1, 0xA2, 0xA3, 0xA4, 0x00, 0x61, 0xA5};
    Open(With({b}));
    BitRate()->setCurrentIndex(1);
    Reset();
    // Both codes are high nibbles: 61 gives FSCI 6 and A5 gives FWI A, printed as a hex digit.
    EXPECT_EQ(InfoLine(), "Type B; PUPI=11223344; Protocol Info=0061A5; FSCI=6; FWI=A;");
    EXPECT_EQ(ResetBox().size(), 24);
    EXPECT_TRUE(ResetBox().startsWith("5011223344"));
    // No Type A activation comes before the 5A: with no such card in the field, the page moves on
    // to Type B without sending one.
    const auto activations = Frames(0x41);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].data, Bytes{0x5A});
}

TEST_F(Iso14443Page, NoCardReportsTheTypeBAttemptAndEmptiesTheLines) {
    Open(With({ExampleTypeA()}));
    Reset();
    ASSERT_FALSE(InfoLine().isEmpty());
    Sim().RemoveCard("a4");
    ClearLog();
    ClearFrames();
    Reset();
    EXPECT_EQ(InfoLine(), "");
    EXPECT_EQ(ResetBox(), "");
    EXPECT_EQ(LogLines(),
              QStringList{ResultLine(st::kNoCard) + " - activate the card (ISO14443-4 reset)"});
    EXPECT_EQ(Frames(0x41), (std::vector<Request>{{0x41, {0x0A}}}));
}

TEST_F(Iso14443Page, TypeACardWithoutIso14443_4GetsNoTypeBAttempt) {
    auto m1 = lumarcsim::MakeMifare("m1", lumarcsim::CardFamily::Mifare1K, {1, 2, 3, 4});
    m1.sak = 0x08;
    // A working Type B card lies in the field too, so a fallback would succeed and show up as a
    // second 41 frame.
    Open(With({m1, lumarcsim::MakeTypeB4("b4", {0x11, 0x22, 0x33, 0x44})}));
    Reset();
    EXPECT_EQ(Frames(0x41), (std::vector<Request>{{0x41, {0x09}}}));
    EXPECT_EQ(LogLines(),
              QStringList{"0x0005: Unknow error! (reader: the card is of another kind) - activate "
                          "the card (ISO14443-4 reset)"});
    EXPECT_EQ(InfoLine(), "");
}

TEST_F(Iso14443Page, HistoryRowsFoundByExactText) {
    Open(With({ExampleTypeA()}));
    Reset();
    ClearLog();
    ClearFrames();
    // Rows are keyed by the text as typed, so blanks and letter case make new rows even where the
    // bytes are the same. Six sends give five rows, since the third repeats the first.
    Send("0084000008");
    Send("00 84 00 00 08");
    Send("0084000008");  // again: the first row is updated in place
    Send("00840000 08");
    Send("00a4040007f04c554d415243");
    Send("00A4040007F04C554D415243");
    ASSERT_EQ(History()->topLevelItemCount(), 5);
    EXPECT_EQ(Frames(0x43).size(), 6u);
    const QStringList texts{"0084000008", "00 84 00 00 08", "00840000 08",
                            "00a4040007f04c554d415243", "00A4040007F04C554D415243"};
    for (int i = 0; i < 5; ++i) {
        const auto* row = History()->topLevelItem(i);
        EXPECT_EQ(row->text(0), texts[i]);
        EXPECT_EQ(row->text(2), "OK");
    }
    // GET CHALLENGE: eight bytes and 9000; SELECT by name: its answer and 9000.
    EXPECT_EQ(History()->topLevelItem(0)->text(1).size(), 20);
    EXPECT_TRUE(History()->topLevelItem(0)->text(1).endsWith("9000"));
    EXPECT_TRUE(History()->topLevelItem(4)->text(1).endsWith("9000"));
    EXPECT_EQ(LogLines().size(), 6);
    EXPECT_EQ(ApduBox()->text(), "00A4040007F04C554D415243") << "the box keeps its text";
}

TEST_F(Iso14443Page, FailedExchangeMarksTheRowError) {
    Open(With({ExampleTypeA()}));
    Reset();
    Send("0084000004");
    ASSERT_EQ(Rows().size(), 1);
    ASSERT_TRUE(Rows()[0].endsWith("9000 | OK"));
    Sim().RemoveCard("a4");
    ClearLog();
    Send("0084000004");
    // Same text, same row: the failure overwrites the earlier reply as well as the state, so no
    // stale 9000 stays beside Error.
    EXPECT_EQ(Rows(), QStringList{"0084000004 |  | Error"});
    EXPECT_EQ(LogLines(),
              QStringList{ResultLine(st::kNoCard) + " - APDU 0084000004 to the ISO14443-4 card"});
}

// The States column and the log say what the card's status word means: 6A82 is no success.
TEST_F(Iso14443Page, StatusWordsAreNamedAndOnlySuccessIsOk) {
    Open(With({ExampleTypeA()}));
    Reset();
    ClearLog();
    Send("00A4040003112233");  // SELECT of an application the card does not have
    Send("0084000004");
    ASSERT_EQ(Rows().size(), 2);
    EXPECT_EQ(Rows()[0], "00A4040003112233 | 6A82 | Error");
    EXPECT_TRUE(Rows()[1].endsWith("9000 | OK")) << Rows()[1].toStdString();
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 2);
    // Two results are kept apart: the exchange with the reader succeeded, hence status 0, while
    // the card answered 6A82, hence Error in the row.
    EXPECT_EQ(lines[0], ResultLine(0) +
                            " - APDU 00A4040003112233 to the ISO14443-4 card: SW 6A82 "
                            "(file or application not found)");
    EXPECT_EQ(lines[1], ResultLine(0) +
                            " - APDU 0084000004 to the ISO14443-4 card: SW 9000 "
                            "(normal processing)");

    // A later failure of the same row keeps no meaning from the earlier reply.
    EXPECT_EQ(History()->topLevelItem(0)->toolTip(2), "file or application not found");
    Sim().RemoveCard("a4");
    Send("00A4040003112233");
    EXPECT_EQ(History()->topLevelItem(0)->text(2), "Error");
    EXPECT_TRUE(History()->topLevelItem(0)->toolTip(2).isEmpty());
}

TEST_F(Iso14443Page, RefusedTextSendsNothing) {
    Open(With({ExampleTypeA()}));
    Reset();
    ClearLog();
    ClearFrames();
    // 513 bytes is one over the limit of 512, and two digits per byte make 1026 characters.
    const QString tooLong = QString(513 * 2, QLatin1Char('0'));
    const QString texts[] = {"0084000", "00G4000008", "   ", tooLong};
    for (const QString& text : texts) {
        Send(text);
    }
    EXPECT_TRUE(Frames().empty());
    ASSERT_EQ(History()->topLevelItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(History()->topLevelItem(i)->text(2), "Error");
        EXPECT_EQ(History()->topLevelItem(i)->text(1), "");
    }
    // Each refusal says what is wrong, then the FAILURE line.
    const QString failure = ResultLine(1);
    EXPECT_EQ(LogLines(),
              (QStringList{"APDU: 7 hex digits, an even number is needed (two per byte).", failure,
                           "APDU: 'G' is not a hex digit.", failure, "APDU: no hex digits.",
                           failure, "APDU: 513 bytes, at most 512 fit.", failure}));

    // 512 bytes fit the buffer and go out.
    Send(QString(512 * 2, QLatin1Char('0')));
    // Frames were cleared before the refusals, so this count covers the whole loop as well as the
    // accepted send.
    EXPECT_EQ(Frames(0x43).size(), 1u);
}

TEST_F(Iso14443Page, EmptyBoxDoesNothing) {
    Open(With({ExampleTypeA()}));
    // An empty box differs from one with blanks: blanks are refused with a row and log lines,
    // while this leaves no trace.
    Send("");
    EXPECT_EQ(History()->topLevelItemCount(), 0);
    EXPECT_TRUE(Frames().empty());
    EXPECT_TRUE(LogLines().isEmpty());
}

TEST_F(Iso14443Page, DeleteRemovesTheFirstSelectedRowOnly) {
    Open(With({}));
    for (const char* text : {"01", "02", "03", "04"}) {
        Send(text);
    }
    Press(1107);
    EXPECT_EQ(History()->topLevelItemCount(), 4) << "no selection: nothing goes";
    // The lower row is selected first, so the deletion must go by position and not by order of
    // selection. 02 goes first; 04 stays selected, so the next press takes it and leaves 01 and
    // 03.
    History()->topLevelItem(3)->setSelected(true);
    History()->topLevelItem(1)->setSelected(true);
    Press(1107);
    ASSERT_EQ(History()->topLevelItemCount(), 3);
    EXPECT_EQ(History()->topLevelItem(1)->text(0), "03");
    Press(1107);
    ASSERT_EQ(History()->topLevelItemCount(), 2);
    EXPECT_EQ(History()->topLevelItem(1)->text(0), "03");
}

TEST_F(Iso14443Page, DoubleClickCopiesTheRowOrClears) {
    Open(With({}));
    // Both widgets are shown so that the list has a laid-out viewport; visualItemRect and the
    // click positions depend on it.
    host_.show();
    page_->show();
    Send("00 84 00 00 04");
    Send("0084000008");
    ApduBox()->setText("something else");
    const QRect second = History()->visualItemRect(History()->topLevelItem(1));
    DoubleClick(second.center());
    EXPECT_EQ(ApduBox()->text(), "0084000008");
    // Two pixels above the viewport's bottom edge, which is empty space as long as the viewport is
    // taller than its two rows.
    DoubleClick({second.center().x(), History()->viewport()->height() - 2});
    EXPECT_EQ(ApduBox()->text(), "") << "below the last row";
}

}  // namespace
}  // namespace smartcard_test
