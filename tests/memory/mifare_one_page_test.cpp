/*
 * Drives the MIFARE One page through its widgets against a simulated reader and compares widget
 * texts, request frames, log lines, message boxes and the card's memory. The fixture starts with a
 * 1K card in the field and a 4K card outside it. Most tests search, read a sector and then write,
 * because the write buttons stay off until the shown sector has been read. The upper and lower
 * block groups are run through the same steps by way of a table of widget ids. Frames, log and
 * messages pile up in the fixture, so tests empty them before the step they judge.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTranslator>

#include "page_fixture.h"
#include "pages/memory/dlg_mifare_one.h"
#include "pages/memory/mifare_one_layout.h"

namespace memory_test {
namespace {

using namespace testsupport;

// Expected wherever a key has the wrong number of hex digits, for sector reads and writes as well
// as for the value group's backup.
const QString kKeyLengthWrong = QStringLiteral("密钥长度错误！");

// Block groups: key box, Key B radio, sector list, "ReadSector", row boxes, row 3 boxes,
// "Write" buttons.
struct Group {
    // Goes into SCOPED_TRACE, so a failure inside a loop over both groups tells which one it came
    // from.
    const char* name;
    int keyBox, keyB, sectorList, readSector;
    // The position is the row number and matches the same position in writes.
    int rows[3];
    int keyABox, accessBox, keyBBox;
    // Positions 0 to 2 write the data rows, position 3 writes the trailer made of the key A,
    // access and key B boxes.
    int writes[4];
};
// The initialisers go by position and nearly all are ints, so two swapped ids would still compile.
// Keep them in the order of the fields.
const Group kUpper = {
    "upper",
    memory::kUpperKey,
    memory::kUpperKeyB,
    memory::kUpperSector,
    memory::kUpperReadSector,
    {memory::kUpperRow0, memory::kUpperRow1, memory::kUpperRow2},
    memory::kUpperTrailerKeyA,
    memory::kUpperTrailerAccess,
    memory::kUpperTrailerKeyB,
    {memory::kUpperWrite0, memory::kUpperWrite1, memory::kUpperWrite2, memory::kUpperWrite3}};
const Group kLower = {
    "lower",
    memory::kLowerKey,
    memory::kLowerKeyB,
    memory::kLowerSector,
    memory::kLowerReadSector,
    {memory::kLowerRow0, memory::kLowerRow1, memory::kLowerRow2},
    memory::kLowerTrailerKeyA,
    memory::kLowerTrailerAccess,
    memory::kLowerTrailerKeyB,
    {memory::kLowerWrite0, memory::kLowerWrite1, memory::kLowerWrite2, memory::kLowerWrite3}};

// A 1K card whose sector 3 trailer holds the access bytes 78 77 88 69.
lumarcsim::CardSpec Card1K() {
    // The new card keeps its factory contents except for the four bytes copied in below, so its
    // other sectors still open with FFFFFFFFFFFF.
    auto card =
        lumarcsim::MakeMifare("m1k", lumarcsim::CardFamily::Mifare1K, {0x12, 0x34, 0x56, 0x78});
    // These bytes give data blocks 1,0,0 and trailer 0,1,1. Each bit is stored plain and inverted,
    // and both copies have to agree: the 7 in the high half of 78 is the inverse of the low 8 in
    // 88.
    const Bytes access = {0x78, 0x77, 0x88, 0x69};
    // Sector 3 ends with block 15, whose bytes start at 15 * 16 = 240. Six bytes of key A come
    // first, so the access bytes go to 246 to 249 and both keys stay as they were.
    std::copy(access.begin(), access.end(), card.memory.begin() + 15 * 16 + 6);
    return card;
}

// The page lives inside the base fixture's lifetime: it is built after the reader has started and
// destroyed before the base class tears down.
class MifareOnePageTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        auto big =
            lumarcsim::MakeMifare("m4k", lumarcsim::CardFamily::Mifare4K, {0x9A, 0x8B, 0x7C, 0x6D});
        // Keeps the 4K card from answering, so a search finds m1k until a test removes that card
        // and inserts this one.
        big.inField = false;
        StartReader({Card1K(), big});
        page_ = std::make_unique<CDlgMifareOne>(&host_);
    }
    void TearDown() override {
        // Without this the page would outlive PageTest::TearDown, since members are destroyed only
        // after TearDown has returned.
        page_.reset();
        PageTest::TearDown();
    }

    // T has to match the widget behind the id. The default is QLineEdit because most lookups that
    // name no type are for text boxes.
    template <typename T = QLineEdit>
    T* W(int id) {
        return Find<T>(*page_, id);
    }
    // QAbstractButton covers push buttons, radios and check boxes alike. click() does nothing on a
    // disabled button, which the tests use to show that a write is really off.
    void Click(int id) { W<QAbstractButton>(id)->click(); }
    QString Text(int id) { return W<QLineEdit>(id)->text(); }
    // setText does not enforce a validator, so a test can place text that typing would refuse,
    // such as a key with a G in it.
    void SetText(int id, const QString& text) { W<QLineEdit>(id)->setText(text); }
    // Takes a list position, not the shown text. For sectors the two agree, but in sector 0
    // position 0 of the value block list shows "1". Choosing the current position again raises no
    // change signal.
    void Select(int listId, int position) { W<QComboBox>(listId)->setCurrentIndex(position); }
    // Search, so the card is selected, then start from an empty request log and log.
    void SearchCard() {
        // Message boxes are not emptied here; a test that counts them after several steps calls
        // messages_.Clear() itself.
        Click(memory::kSearchCard);
        ClearFrames();
        ClearLog();
    }
    // Reads a group's sector, so its rows may be written, and starts from an empty request log
    // and log.
    void ReadFirst(int readButton) {
        // The result of the read is not checked here. A test that depends on it looks at a row box
        // or a write button afterwards.
        Click(readButton);
        ClearFrames();
        ClearLog();
    }
    // Returns a snapshot, so a block taken before an action can be compared with the card
    // afterwards. Block 5, for example, is bytes 80 to 95. Both iterators must come from the one
    // local copy.
    Bytes Block(const char* card, int block) {
        const Bytes memory = Memory(card);
        return Bytes(memory.begin() + 16 * block, memory.begin() + 16 * block + 16);
    }

    // Set between SetUp and TearDown, one fresh page for each test.
    std::unique_ptr<CDlgMifareOne> page_;
};

// Goes through three outcomes of a search: a MIFARE One card, no card, and a card of another
// family.
TEST_F(MifareOnePageTest, SearchShowsUidAndAtqaAndLogsTheOutcome) {
    Click(memory::kSearchCard);
    EXPECT_EQ(Text(memory::kUid), "12345678");
    EXPECT_EQ(W<QLabel>(memory::kCardInfo)->text(), "ATQA:0400; SAK=08");
    EXPECT_EQ(LogLines(), QStringList{"0x0000: SUCCESS - MIFARE One 1K card found, UID 12345678"});
    ClearLog();
    ASSERT_EQ(Frames(0x10).size(), 1u);
    // The search button sends 00 here, while the search made by the lower group's read sends 01.
    EXPECT_EQ(Frames(0x10)[0].data, Bytes{0x00});

    // With the card gone, a new search must empty the UID and card info, or the page would go on
    // showing a card that is not there.
    Sim().RemoveCard("m1k");
    Click(memory::kSearchCard);
    EXPECT_EQ(Text(memory::kUid), "");
    EXPECT_EQ(W<QLabel>(memory::kCardInfo)->text(), "");
    EXPECT_EQ(LogLines(), QStringList{"0x00FF: Not find any Card!"});

    // An Ultralight (SAK 00) answers the search too: the log names it and says this page is not
    // for it.
    auto ultralight = lumarcsim::MakeUltralight("ul", {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    // m1k has been removed, so the Ultralight is the one card in the field. Its seven-byte UID is
    // printed as fourteen digits.
    Sim().AddCard(ultralight);
    ClearLog();
    Click(memory::kSearchCard);
    EXPECT_EQ(LogLines(), QStringList{"0x0000: SUCCESS - card found, UID 04112233445566: an "
                                      "Ultralight card, not a MIFARE One card"});
}

// Stale rows are dangerous: with sector 1's content still shown after a change to sector 2, a
// click would write it to the wrong sector. Hence the boxes are emptied and the buttons turned
// off.
TEST_F(MifareOnePageTest, SectorChangeEmptiesTheRowsAndWritingWaitsForARead) {
    for (const Group& g : {kUpper, kLower}) {
        SCOPED_TRACE(g.name);
        SearchCard();
        for (int write : g.writes) {
            EXPECT_FALSE(W<QPushButton>(write)->isEnabled()) << write;
        }
        Select(g.sectorList, 1);
        ReadFirst(g.readSector);
        // Shows that the read succeeded before the buttons are judged.
        ASSERT_EQ(Text(g.keyBBox), "FFFFFFFFFFFF");
        for (int write : g.writes) {
            EXPECT_TRUE(W<QPushButton>(write)->isEnabled()) << write;
        }

        // Sector 2 was never read: nothing of sector 1 stays, and nothing can be written.
        const Bytes trailer = Block("m1k", 11);
        // Block 11, kept above for comparison, is the trailer of this sector: 2 * 4 + 3.
        Select(g.sectorList, 2);
        for (int box : {g.rows[0], g.rows[1], g.rows[2], g.keyABox, g.accessBox, g.keyBBox}) {
            EXPECT_EQ(Text(box), "") << box;
        }
        for (int write : g.writes) {
            EXPECT_FALSE(W<QPushButton>(write)->isEnabled()) << write;
        }
        // The button is disabled, so the click must produce no write request and leave the trailer
        // unchanged.
        Click(g.writes[3]);
        EXPECT_TRUE(Frames(0x13).empty());
        EXPECT_EQ(Block("m1k", 11), trailer);

        ReadFirst(g.readSector);
        EXPECT_TRUE(W<QPushButton>(g.writes[3])->isEnabled());
        // A failed read leaves writing off again.
        SetText(g.keyBox, "A0A1A2A3A4A5");
        // The card's key is FFFFFFFFFFFF, so authentication fails. That also ends the card's
        // selection, and the SearchCard at the start of the next pass selects it again.
        Click(g.readSector);
        EXPECT_FALSE(W<QPushButton>(g.writes[0])->isEnabled());
        SetText(g.keyBox, "FFFFFFFFFFFF");
    }
}

// Checked before any search or read, so these are the values the page sets by itself.
TEST_F(MifareOnePageTest, InitialState) {
    for (int keyBox : {memory::kUpperKey, memory::kLowerKey, memory::kValueKey}) {
        EXPECT_EQ(Text(keyBox), "FFFFFFFFFFFF");
    }
    for (int radio : {memory::kUpperKeyA, memory::kLowerKeyA, memory::kValueKeyA}) {
        EXPECT_TRUE(W<QRadioButton>(radio)->isChecked());
    }
    for (int list : {memory::kUpperSector, memory::kLowerSector, memory::kValueSector}) {
        // The list offers the 40 sectors of a 4K card whatever card is present; a 1K card has 16.
        EXPECT_EQ(W<QComboBox>(list)->count(), 40);
        EXPECT_EQ(W<QComboBox>(list)->currentText(), "0");
    }
    // The lower box starts with the text composed from the access lists, whose fourth byte is 00.
    // The upper box has no lists behind it and starts empty.
    EXPECT_EQ(Text(memory::kLowerTrailerAccess), "FF078000");
    EXPECT_EQ(Text(memory::kUpperTrailerAccess), "");
    EXPECT_EQ(Text(memory::kValue), "00000000");
    EXPECT_EQ(Text(memory::kOperand), "0");
    // The conditions for trailer bits 0,0,1, in the order of the cells below: read and write for
    // key A, for the access bits and for key B.
    const char* trailer[] = {"Never", "Key A", "Key A", "Key A", "Key A", "Key A"};
    const int cells[] = {memory::kKeyARead,  memory::kKeyAWrite, memory::kBitsRead,
                         memory::kBitsWrite, memory::kKeyBRead,  memory::kKeyBWrite};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(W<QLabel>(cells[i])->text(), trailer[i]) << cells[i];
    }
    EXPECT_EQ(W<QComboBox>(memory::kAccessTrailerList)->currentText(), "0,0,1");
    // A list position is its three bits read as a binary number: 1 is 0,0,1, 3 is 0,1,1, 4 is
    // 1,0,0 and 7 is 1,1,1. The tests rely on this when they select by position.
    EXPECT_EQ(W<QComboBox>(memory::kAccessList0)->itemText(7), "1,1,1");
    // isHidden() is asked because the page itself is not shown; isVisible() would be false for
    // every widget on it.
    EXPECT_TRUE(W<QPushButton>(memory::kContinueSearch)->isHidden());
}

// In the second pass block 5 already holds the data of the first, so the log line and the write
// request are what prove that the lower group wrote too.
TEST_F(MifareOnePageTest, BlockRoundTripInBothGroups) {
    for (const Group& g : {kUpper, kLower}) {
        SCOPED_TRACE(g.name);
        SearchCard();
        Select(g.sectorList, 1);
        ReadFirst(g.readSector);
        // Lower case on purpose: the read further down must give the digits back in upper case.
        SetText(g.rows[1], "00112233445566778899aabbccddeeff");
        Click(g.writes[1]);
        EXPECT_EQ(LogLines(), QStringList{"0x0000: SUCCESS - write block 5 (sector 1)"});
        ClearLog();
        EXPECT_EQ(Block("m1k", 5), HexBytes("00112233445566778899AABBCCDDEEFF"));
        const auto auths = Frames(0x11);
        // ReadFirst emptied the request log, so this one authentication belongs to the write.
        ASSERT_EQ(auths.size(), 1u);
        // The first byte is 04, the first block of the sector, although block 5 is written. 60
        // stands for key A, and the last six bytes are the key.
        EXPECT_EQ(auths[0].data, HexBytes("046080FFFFFFFFFFFF"));
        ASSERT_EQ(Frames(0x13).size(), 1u);
        EXPECT_EQ(Frames(0x13)[0].data[0], 5);

        // Emptied so that the text found after the read must have come from the card.
        SetText(g.rows[1], "");
        ClearFrames();
        Click(g.readSector);
        EXPECT_EQ(LogLines(), QStringList{"0x0000: SUCCESS - read sector 1 (blocks 4, 5, 6, 7)"});
        ASSERT_EQ(Frames(0x12).size(), 1u);
        // A single request fetches all four blocks of the sector.
        EXPECT_EQ(Frames(0x12)[0].data, (Bytes{4, 4}));
        EXPECT_EQ(Text(g.rows[0]), QString(32, '0'));
        EXPECT_EQ(Text(g.rows[1]), "00112233445566778899AABBCCDDEEFF");
        // Key A never reads back; the page shows what the card delivered.
        EXPECT_EQ(Text(g.keyABox), "000000000000");
        // The last byte is the card's own 69, not the 00 that the lists compose.
        EXPECT_EQ(Text(g.accessBox), "FF078069");
        EXPECT_EQ(Text(g.keyBBox), "FFFFFFFFFFFF");
    }
}

// There is no SearchCard here: the lower group's read button searches by itself, so it works on a
// page that has selected nothing yet.
TEST_F(MifareOnePageTest, LowerReadSearchesFirstAndDecodesAccessBits) {
    Select(memory::kLowerSector, 3);
    Click(memory::kLowerReadSector);
    const auto frames = Frames();
    // Search, authentication and read make at least three requests; the check also guards the
    // indexing below.
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0].command, 0x10);
    EXPECT_EQ(frames[0].data, Bytes{0x01});
    // Each list from its own block's bits; the box keeps the card's four bytes.
    EXPECT_EQ(Text(memory::kLowerTrailerAccess), "78778869");
    // Traced from 78 77 88: the high half of 77 is the first bit, 0111, so it is set for blocks 0
    // to 2. Both halves of 88, third and second bit, are 1000 and set for the trailer alone. That
    // gives 1,0,0 three times and 0,1,1.
    for (int list : {memory::kAccessList0, memory::kAccessList1, memory::kAccessList2}) {
        EXPECT_EQ(W<QComboBox>(list)->currentText(), "1,0,0") << list;
    }
    EXPECT_EQ(W<QComboBox>(memory::kAccessTrailerList)->currentText(), "0,1,1");
    EXPECT_EQ(W<QLabel>(memory::kBlock0Write)->text(), "Key B");  // block 0 write
    EXPECT_EQ(W<QLabel>(memory::kKeyAWrite)->text(), "Key B");    // key A write

    // A list change composes again and drops the card's fourth byte.
    Select(memory::kAccessList0, 0);
    // The list already stood at 4, so it has to leave that position and come back to signal a
    // change. The bits end as they were, and just the last byte differs.
    Select(memory::kAccessList0, 4);
    EXPECT_EQ(Text(memory::kLowerTrailerAccess), "78778800");

    Select(memory::kLowerSector, 0);
    Click(memory::kLowerReadSector);
    // The read moves the lists back to the transport setting, yet the box ends with 69. Setting
    // the lists from a read must not leave the composed text, which ends in 00, in the box.
    EXPECT_EQ(Text(memory::kLowerTrailerAccess), "FF078069");
    for (int list : {memory::kAccessList0, memory::kAccessList1, memory::kAccessList2}) {
        EXPECT_EQ(W<QComboBox>(list)->currentText(), "0,0,0") << list;
    }
    EXPECT_EQ(W<QComboBox>(memory::kAccessTrailerList)->currentText(), "0,0,1");
}

// The same list change has a different effect depending on focus: with the read button focused the
// box keeps the card's bytes, with a list focused it is composed anew.
TEST_F(MifareOnePageTest, ComposerLeavesTheBoxAloneWhileReadSectorHasFocus) {
    // Keyboard focus needs a visible, active window, so host and page are shown here, unlike in
    // the other tests.
    host_.show();
    page_->show();
    QApplication::setActiveWindow(&host_);
    auto* readSector = W<QPushButton>(memory::kLowerReadSector);
    readSector->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), readSector);
    // click() does not move the focus, so the read button still has it when the list changes
    // below.
    Click(memory::kLowerReadSector);
    EXPECT_EQ(Text(memory::kLowerTrailerAccess), "FF078069");
    Select(memory::kAccessTrailerList, 7);
    EXPECT_EQ(Text(memory::kLowerTrailerAccess), "FF078069");
    W<QComboBox>(memory::kAccessTrailerList)->setFocus();
    // The list stood at 7, so position 1 is a real change and composes the transport bits with a
    // fourth byte of 00.
    Select(memory::kAccessTrailerList, 1);
    EXPECT_EQ(Text(memory::kLowerTrailerAccess), "FF078000");
}

// Example 0, 3, 0, 1: block 1 is 0,1,1 and the trailer 0,0,1. With the trailer as the highest bit,
// the first bits are 0, the second 2 and the third A. The bytes are inverted second and first
// (DF), first and inverted third (05), third and second (A2).
TEST_F(MifareOnePageTest, AccessBitCompositions) {
    struct Case {
        // Positions for data blocks 0, 1 and 2, then the trailer, in the order of the lists array.
        int positions[4];
        const char* box;
    } cases[] = {
        {{0, 0, 0, 1}, "FF078000"},
        {{7, 7, 7, 7}, "00F0FF00"},
        {{0, 3, 0, 1}, "DF05A200"},
        {{4, 4, 4, 3}, "78778800"},
    };
    const int lists[4] = {memory::kAccessList0, memory::kAccessList1, memory::kAccessList2,
                          memory::kAccessTrailerList};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // The box is composed again on each change, so it passes through mixed states; it is
        // compared once all four lists are set.
        for (int i = 0; i < 4; ++i) {
            Select(lists[i], c.positions[i]);
        }
        EXPECT_EQ(Text(memory::kLowerTrailerAccess), c.box);
        EXPECT_EQ(Text(memory::kUpperTrailerAccess),
                  "");  // the upper access box is the operator's alone
    }
    // Block 1 at 0,1,1 reads: Key B, Key B, Never, Never.
    Select(memory::kAccessList1, 3);
    // The grid labels follow the list at once, with no card involved.
    EXPECT_EQ(W<QLabel>(memory::kBlock1Read)->text(), "Key B");
    EXPECT_EQ(W<QLabel>(memory::kBlock1Write)->text(), "Key B");
    EXPECT_EQ(W<QLabel>(memory::kBlock1Increment)->text(), "Never");
    EXPECT_EQ(W<QLabel>(memory::kBlock1Decrement)->text(), "Never");
}

TEST_F(MifareOnePageTest, FourKSectorsOfSixteenBlocksShowThreeDataBlocksAndTheirTrailer) {
    // The 4K card was created outside the field; the 1K card leaves first so that a single card
    // answers the search.
    Sim().RemoveCard("m1k");
    Sim().InsertCard("m4k");
    SearchCard();
    auto* view = W<QComboBox>(memory::kUpperView);
    // A sector of four blocks fits the rows completely, so there is one view and nothing to
    // choose.
    EXPECT_EQ(view->count(), 1);
    EXPECT_FALSE(view->isEnabled());

    // Sector 32 is blocks 128 to 143: five views of three data blocks, the trailer always last.
    Select(memory::kUpperSector, 32);
    // Sixteen blocks less the trailer leave fifteen data blocks, three to a view.
    ASSERT_EQ(view->count(), 5);
    EXPECT_TRUE(view->isEnabled());
    // The numbers count within the sector: view 1 of sector 32 is blocks 128 + 3 to 128 + 5, plus
    // 143.
    EXPECT_EQ(view->itemText(1), "3-5,15");
    view->setCurrentIndex(1);
    ReadFirst(memory::kUpperReadSector);
    SetText(memory::kUpperRow0, "0102030405060708090A0B0C0D0E0F10");
    Click(memory::kUpperWrite0);
    ASSERT_EQ(Frames(0x11).size(), 1u);
    // Authentication names the sector's first block even though row 0 of this view is block 131.
    EXPECT_EQ(Frames(0x11)[0].data[0], 128);
    ASSERT_EQ(Frames(0x13).size(), 1u);
    EXPECT_EQ(Frames(0x13)[0].data[0], 131);
    EXPECT_EQ(Block("m4k", 131), HexBytes("0102030405060708090A0B0C0D0E0F10"));

    ClearFrames();
    ClearLog();
    // Emptied so that the read has to bring the text back. The view is still 1, so the log names
    // its four blocks and not all sixteen.
    SetText(memory::kUpperRow0, "");
    Click(memory::kUpperReadSector);
    EXPECT_EQ(LogLines(),
              QStringList{"0x0000: SUCCESS - read sector 32 (blocks 131, 132, 133, 143)"});
    EXPECT_EQ(Text(memory::kUpperRow0), "0102030405060708090A0B0C0D0E0F10");
    // Row 3 is block 143, the trailer, in its key / access / key layout.
    EXPECT_EQ(Text(memory::kUpperTrailerAccess), "FF078069");
    EXPECT_EQ(Text(memory::kUpperTrailerKeyB), "FFFFFFFFFFFF");

    // The last sector, 39: its trailer is block 255, the card's last block.
    Select(memory::kUpperSector, 39);
    // Sector 39 starts at 128 + 7 * 16 = 240, and view 4 shows blocks 252 to 254 with the trailer
    // 255.
    W<QComboBox>(memory::kUpperView)->setCurrentIndex(4);
    ReadFirst(memory::kUpperReadSector);
    SetText(memory::kUpperTrailerKeyA, "FFFFFFFFFFFF");
    SetText(memory::kUpperTrailerAccess, "FF078069");
    SetText(memory::kUpperTrailerKeyB, "B0B1B2B3B4B5");
    // No answer is queued, and the write still goes through, so the fixture's default answer
    // accepts the confirmation.
    Click(memory::kUpperWrite3);
    // The data block write above asked nothing; this one message is the trailer's confirmation.
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_TRUE(messages_.Messages()[0].text.contains("sector 39 (block 255)"));
    ASSERT_EQ(Frames(0x13).size(), 1u);
    EXPECT_EQ(Frames(0x11)[0].data[0], 240);
    EXPECT_EQ(Frames(0x13)[0].data[0], 255);
    EXPECT_EQ(Block("m4k", 255), HexBytes("FFFFFFFFFFFFFF078069B0B1B2B3B4B5"));

    // The value group offers the fourteen data blocks of a large sector (trailer left out).
    Select(memory::kValueSector, 33);
    // Positions 0 to 14, the sixteen blocks without the trailer.
    EXPECT_EQ(W<QComboBox>(memory::kValueBlock)->count(), 15);
    EXPECT_EQ(W<QComboBox>(memory::kValueBlock)->itemText(14), "14");
}

// The labels carry card-wide block numbers, so the operator sees which block a row will write when
// the view changes.
TEST_F(MifareOnePageTest, SixteenBlockViewsShowOnlyTheirOwnBlocksAndNameThem) {
    Sim().RemoveCard("m1k");
    Sim().InsertCard("m4k");
    SearchCard();
    const int labels[4] = {memory::kUpperBlockLabel0, memory::kUpperBlockLabel1,
                           memory::kUpperBlockLabel2, memory::kUpperBlockLabel3};
    // Reads the labels anew at each call, so one lambda serves for every state below.
    const auto shown = [&] {
        QStringList texts;
        for (int id : labels) {
            texts << W<QLabel>(id)->text();
        }
        return texts.join(' ');
    };
    EXPECT_EQ(shown(), "0 1 2 3");
    Select(memory::kUpperSector, 1);
    EXPECT_EQ(shown(), "4 5 6 7");
    Select(memory::kUpperSector, 32);
    EXPECT_EQ(shown(), "128 129 130 143");
    ReadFirst(memory::kUpperReadSector);
    ASSERT_EQ(Text(memory::kUpperTrailerAccess), "FF078069");
    // View 2 starts at 128 + 2 * 3 = 134; the fourth row stays on the trailer, 143.
    W<QComboBox>(memory::kUpperView)->setCurrentIndex(2);
    EXPECT_EQ(shown(), "134 135 136 143");
    EXPECT_EQ(W<QLabel>(memory::kUpperBlockLabel0)->toolTip(), "Block 134");
    // A change of view empties the rows like a change of sector does, the trailer boxes included,
    // although block 143 is the same in all views.
    for (int box :
         {memory::kUpperRow0, memory::kUpperRow1, memory::kUpperRow2, memory::kUpperTrailerKeyA,
          memory::kUpperTrailerAccess, memory::kUpperTrailerKeyB}) {
        EXPECT_EQ(Text(box), "") << box;
    }
    // Writing waits for a read of the new view.
    EXPECT_FALSE(W<QPushButton>(memory::kUpperWrite0)->isEnabled());
}

TEST_F(MifareOnePageTest, AccessGridCellsLieInsideTheirRowsAndTheFrame) {
    // Each cell lies between the nearest lines of the grid above and below it, and every line
    // lies inside the grid, which covers its group box.
    auto* grid = page_->findChild<QWidget*>(QStringLiteral("accessConditionsGrid"));
    ASSERT_NE(grid, nullptr);
    auto* frame = W<QWidget>(memory::kAccessGroup);
    EXPECT_EQ(grid->size(), frame->size());
    // True when a horizontal line passes over the given x. Vertical lines do not count.
    const auto spans = [](const memory::GridLine& line, int x, int right) {
        // A negative coordinate is measured from the right edge: -5 in a grid 300 wide is 295.
        const auto at = [right](int v) { return v < 0 ? right + v : v; };
        return line.y1 == line.y2 && at(line.x1) <= x && x <= at(line.x2);
    };
    // begin() and end() come from separate calls, so the layout functions have to return the same
    // container each time, not a fresh copy.
    std::vector<memory::GridCell> cells(memory::AccessGridLabels().begin(),
                                        memory::AccessGridLabels().end());
    cells.insert(cells.end(), memory::AccessGridLists().begin(), memory::AccessGridLists().end());
    for (const memory::GridCell& cell : cells) {
        SCOPED_TRACE(cell.id);
        const QWidget* widget = page_->Item(cell.id);
        ASSERT_NE(widget, nullptr);
        const QRect r = widget->geometry();
        // Start values for a cell with no line on that side, which then sets no limit.
        int above = -1, below = 1 << 20;
        for (const memory::GridLine& line : memory::AccessGridLines()) {
            // Some lines cover just part of the width, so a line counts for a cell only if it runs
            // over the cell's middle.
            if (!spans(line, r.center().x(), grid->width())) {
                continue;
            }
            // A line at the cell's own top counts as the one above it.
            if (line.y1 <= r.top()) {
                above = std::max(above, line.y1);
            } else {
                below = std::min(below, line.y1);
            }
        }
        EXPECT_GE(r.top(), above);
        // top + height is one past the cell's last pixel row, so a cell may reach down to the line
        // but not cover it.
        EXPECT_LE(r.top() + r.height(), below);
    }
    for (const memory::GridLine& line : memory::AccessGridLines()) {
        // The last pixel row is height - 1, so a line at height itself would not be seen.
        EXPECT_LT(std::max(line.y1, line.y2), grid->height());
    }
}

// A key shown as zeros after a read is the card hiding it, not its value. Writing the zeros back
// would replace the real key, so the page puts in the key that authenticated or refuses.
TEST_F(MifareOnePageTest, TrailerWriteAfterAReadKeepsTheKeysTheCardHides) {
    // Sector 1 (transport bits): key A reads as zeros, key B is readable with key A.
    SearchCard();
    Select(memory::kUpperSector, 1);
    Click(memory::kUpperReadSector);
    ASSERT_EQ(Text(memory::kUpperTrailerKeyA), "000000000000");
    ASSERT_EQ(Text(memory::kUpperTrailerKeyB), "FFFFFFFFFFFF");
    // Changes the trailer from 0,0,1 to 0,1,1 and leaves the data blocks at 0,0,0.
    SetText(memory::kUpperTrailerAccess, "7F078869");  // only the access bits change
    ClearFrames();
    Click(memory::kUpperWrite3);
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_TRUE(messages_.Messages()[0].text.contains(
        "Key A: FFFFFFFFFFFF (the key that authenticated this sector)"))
        << messages_.Texts().join("").toStdString();
    EXPECT_TRUE(messages_.Messages()[0].text.contains("Key B: FFFFFFFFFFFF"));
    // The key A box still showed zeros when the button was clicked, yet the card keeps
    // FFFFFFFFFFFF.
    EXPECT_EQ(Block("m1k", 7), HexBytes("FFFFFFFFFFFF7F078869FFFFFFFFFFFF"));

    // Sector 3 (bits 0,1,1): key B is hidden as well. Read with key B, key A is unknown: the
    // write is refused with a message asking for it, and nothing is sent.
    messages_.Clear();
    Select(memory::kUpperSector, 3);
    // The key type decides which hidden key the page can fill in: after authentication with key B
    // it knows key B, but not key A.
    Click(memory::kUpperKeyB);
    Click(memory::kUpperReadSector);
    ASSERT_EQ(Text(memory::kUpperTrailerKeyB), "000000000000");
    ClearFrames();
    ClearLog();
    // Refused before any write request; the log gives the same reason as the message box.
    Click(memory::kUpperWrite3);
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_TRUE(messages_.Messages()[0].text.contains("Type key A"));
    EXPECT_TRUE(Frames(0x13).empty());
    EXPECT_EQ(LogLines(),
              QStringList{"0x0001: FAILURE - trailer of sector 3 not written: key A unknown"});

    // With key A typed, the hidden key B is the key that authenticated (key B).
    messages_.Clear();
    SetText(memory::kUpperTrailerKeyA, "A0A1A2A3A4A5");
    // Under 0,1,1 the keys can be written with key B, which is the key still chosen here.
    Click(memory::kUpperWrite3);
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_TRUE(messages_.Messages()[0].text.contains(
        "Key B: FFFFFFFFFFFF (the key that authenticated this sector)"));
    EXPECT_EQ(Block("m1k", 15), HexBytes("A0A1A2A3A4A578778869FFFFFFFFFFFF"));
}

// A card may accept a trailer write and still keep its old access bits. The page therefore reads
// the trailer again and reports success only when the bits match.
TEST_F(MifareOnePageTest, AWrittenTrailerIsReadBackAndWhatTheCardKeptIsAFailure) {
    SearchCard();
    Select(memory::kUpperSector, 6);
    ReadFirst(memory::kUpperReadSector);
    // Fills all three boxes each time, so that both keys count as typed, and queues one Yes for
    // the confirmation that this write raises.
    auto writeTrailer = [this](const char* access) {
        SetText(memory::kUpperTrailerKeyA, "FFFFFFFFFFFF");
        SetText(memory::kUpperTrailerAccess, access);
        SetText(memory::kUpperTrailerKeyB, "FFFFFFFFFFFF");
        messages_.QueueAnswer(MsgAnswer::Yes);
        Click(memory::kUpperWrite3);
    };
    // FF0F00: trailer 0,0,0, whose access bits no key may write again; written as asked.
    writeTrailer("FF0F0069");
    // FF 0F 00 holds zeros in all plain bits. The card took it as asked, so the read-back agrees
    // and the log reports success.
    EXPECT_EQ(LogLines(), QStringList{"0x0000: SUCCESS - write block 27 (sector 6)"});
    const Bytes locked = HexBytes("FFFFFFFFFFFFFF0F0069FFFFFFFFFFFF");
    ASSERT_EQ(Block("m1k", 27), locked);

    // The card keeps its bits without an error; the read-back tells.
    ClearLog();
    // Both keys are the same as before, so the access bits are all that could differ. The log
    // compares the three access bytes and leaves out the fourth.
    writeTrailer("FF078069");
    EXPECT_EQ(LogLines(), QStringList{"0x0001: FAILURE - write block 27 (sector 6): the card "
                                      "kept its access bits FF0F00 (written FF0780)"});
    EXPECT_EQ(Block("m1k", 27), locked);

    QTranslator chinese;
    // Asserted, because without the translation the check below would compare with the English
    // text.
    ASSERT_TRUE(chinese.load(QStringLiteral(":/i18n/lumarcsoft_zh_CN.qm")));
    QCoreApplication::installTranslator(&chinese);
    ClearLog();
    writeTrailer("FF078069");
    // The log line was built during the click, so it stays Chinese after the translator is
    // removed.
    QCoreApplication::removeTranslator(&chinese);
    ASSERT_EQ(LogLines().size(), 1);
    EXPECT_TRUE(
        LogLines()[0].contains(QStringLiteral("卡片保留了原有的访问位 FF0F00（写入的是 FF0780）")))
        << LogLines()[0].toStdString();
}

TEST_F(MifareOnePageTest, KeyTypeFollowsTheRadios) {
    struct Case {
        int keyA, keyB, button;
    } cases[] = {{memory::kUpperKeyA, memory::kUpperKeyB, memory::kUpperReadSector},
                 {memory::kLowerKeyA, memory::kLowerKeyB, memory::kLowerReadSector},
                 {memory::kValueKeyA, memory::kValueKeyB, memory::kValueRead}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Key A is checked from the start, so key B goes first; going back to key A then shows
        // that the choice follows in both directions.
        for (int radio : {c.keyB, c.keyA}) {
            SearchCard();
            Click(radio);
            // Just the authentication request is judged, so it does not matter whether the value
            // read that follows it succeeds.
            Click(c.button);
            const auto auths = Frames(0x11);
            ASSERT_EQ(auths.size(), 1u);
            // The second byte of the request is the key type, 60 for key A and 61 for key B.
            EXPECT_EQ(auths[0].data[1], radio == c.keyA ? 0x60 : 0x61);
        }
    }
}

// Covers a wrong key, a write the card refuses and a missing card. The first two end the card's
// selection and add the hint line; with no card there is no hint.
TEST_F(MifareOnePageTest, BothGroupsReportFailuresAndARefusalTellsToSearchAgain) {
    // Wrong key: both groups log the reader's status with its meaning; the card ended its
    // selection, so a hint follows.
    const QStringList wrongKey = {
        "0x0006: Unknow error! (reader: authentication failed: wrong key) - read sector 0",
        "The card ended its selection after the refusal: press SearchCard before the next "
        "command."};
    SearchCard();
    SetText(memory::kUpperKey, "A0A1A2A3A4A5");
    Click(memory::kUpperReadSector);
    EXPECT_EQ(LogLines(), wrongKey);
    ClearLog();
    SetText(memory::kLowerKey, "A0A1A2A3A4A5");
    Click(memory::kLowerReadSector);
    EXPECT_EQ(LogLines(), wrongKey);
    // The upper read did not search, the lower one did. That is also why the lower read got as far
    // as its own wrong-key error after the card had dropped its selection.
    EXPECT_EQ(Frames(0x10).size(), 1u);

    // A refused write: block 0 holds the manufacturer data.
    SearchCard();
    SetText(memory::kUpperKey, "FFFFFFFFFFFF");
    ReadFirst(memory::kUpperReadSector);
    SetText(memory::kUpperRow0, QString(32, '0'));
    // The read enabled the button, so the request goes out and the refusal comes from the reader,
    // not from the page.
    Click(memory::kUpperWrite0);
    EXPECT_EQ(LogLines(),
              (QStringList{"0x0008: Unknow error! (reader: access conditions forbid the "
                           "operation) - write block 0 (sector 0)",
                           wrongKey[1]}));

    // Card gone: the upper group does not search and fails with the status of its
    // authentication; the lower group reports the failed search.
    SetText(memory::kUpperKey, "FFFFFFFFFFFF");
    Sim().RemoveCard("m1k");
    ClearFrames();
    ClearLog();
    Click(memory::kUpperReadSector);
    EXPECT_TRUE(Frames(0x10).empty());
    EXPECT_EQ(LogLines(), QStringList{"0x00FF: Not find any Card! - read sector 0"});
    ClearLog();
    Click(memory::kLowerReadSector);
    EXPECT_EQ(Frames(0x10).size(), 1u);
    // The count covers both clicks. The lower group stopped after its failed search and did not
    // authenticate.
    EXPECT_TRUE(Frames(0x11).size() == 1u);  // only the upper group's
    EXPECT_EQ(LogLines(), QStringList{"0x00FF: Not find any Card!"});
    for (int box :
         {memory::kLowerRow0, memory::kLowerRow1, memory::kLowerRow2, memory::kLowerTrailerKeyA,
          memory::kLowerTrailerAccess, memory::kLowerTrailerKeyB}) {
        EXPECT_EQ(Text(box), "") << box;
    }
}

// The key is checked before anything is sent, so the card stays selected and a good key works
// again without a new search.
TEST_F(MifareOnePageTest, BadKeyTextIsRefusedWithoutSendingAndSaysWhy) {
    const struct {
        const char* key;
        // Holds the expected text as a QString because the length message is not Latin-1.
        QString message;
    } cases[] = {
        {"FFFFFFFFFFF", kKeyLengthWrong},
        {"FFFF FFFF FF", kKeyLengthWrong},
        {"", kKeyLengthWrong},
        // Twelve digits, one of them not hex: not a length error.
        {"FFFFFFFFFFFG", "Key: 'G' is not a hex digit."},
    };
    // "FFFF FFFF FF" has twelve characters but ten digits, so counting characters would let it
    // pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        SearchCard();
        messages_.Clear();
        SetText(memory::kUpperKey, c.key);
        Click(memory::kUpperReadSector);
        ASSERT_EQ(messages_.Messages().size(), 1u);
        EXPECT_EQ(messages_.Messages()[0].text, c.message);
        EXPECT_EQ(messages_.Messages()[0].icon, MsgIcon::Warning);
        EXPECT_TRUE(Frames().empty());
        EXPECT_EQ(LogLines(), QStringList{"0x0001: FAILURE - read sector 0"});

        // A write is refused the same way (after a read with a good key enabled it).
        SetText(memory::kUpperKey, "FFFFFFFFFFFF");
        // Nothing was sent by the refused read, so this read needs no new search. It enables the
        // write button before the bad key goes back in.
        ReadFirst(memory::kUpperReadSector);
        messages_.Clear();
        SetText(memory::kUpperKey, c.key);
        SetText(memory::kUpperRow0, QString(32, 'F'));
        Click(memory::kUpperWrite0);
        EXPECT_TRUE(Frames().empty());
        EXPECT_EQ(LogLines(), QStringList{"0x0001: FAILURE - write block 0 (sector 0)"});
    }
    // A spaced key is six bytes like any other.
    SearchCard();
    SetText(memory::kUpperKey, "FF FF FF FF FF FF");
    Click(memory::kUpperReadSector);
    EXPECT_EQ(Frames(0x11).size(), 1u);
}

TEST_F(MifareOnePageTest, SpacedHexIsCountedInDigitsAndPastedWhole) {
    SearchCard();
    Select(memory::kUpperSector, 1);
    ReadFirst(memory::kUpperReadSector);
    // A pasted dump: 47 characters, 32 digits. The box takes it whole.
    auto* row = W<QLineEdit>(memory::kUpperRow1);
    // insert() is used instead of SetText because it goes through the box's input check, as a
    // paste does.
    row->clear();
    row->insert(QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"));
    // 32 digits and 15 spaces make 47 characters; a limit of 32 characters would cut the dump.
    EXPECT_EQ(row->text(), "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    // One digit more does not fit.
    row->insert(QStringLiteral("1"));
    EXPECT_EQ(row->text(), "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    // The spaces are dropped on the way to the card, which receives the sixteen bytes.
    Click(memory::kUpperWrite1);
    EXPECT_EQ(Block("m1k", 5), HexBytes("00112233445566778899AABBCCDDEEFF"));
    auto* key = W<QLineEdit>(memory::kUpperKey);
    key->clear();
    key->insert(QStringLiteral("FF FF FF FF FF FF"));
    EXPECT_EQ(key->text(), "FF FF FF FF FF FF");
}

TEST_F(MifareOnePageTest, BlockTextThatIsNotSixteenBytesSendsNothing) {
    struct Case {
        // Also the position in kUpper.writes; 3 stands for the trailer.
        int row;
        const char* text;  // rows 0-2: the row box; row 3: key A | access | key B
        const char* problem;
    } cases[] = {
        {0, "", "Block 4: 0 hex digits, 32 needed (16 bytes)."},
        {0, "00112233445566778899AABBCCDDEE", "Block 4: 30 hex digits, 32 needed (16 bytes)."},
        {0, "00112233445566778899AABBCCDDEEF", "Block 4: 31 hex digits, 32 needed (16 bytes)."},
        {0, "00112233445566778899AABBCCDDEEFG", "Block 4: 'G' is not a hex digit."},
        {2, "00 11 22 33 44 55 66 77 88 99 AA", "Block 6: 22 hex digits, 32 needed (16 bytes)."},
        {3, "FFFFFFFFFFFF|FF0780|FFFFFFFFFFFF", "Trailer 7: 30 hex digits, 32 needed (16 bytes)."},
        {3, "FFFFFFFFFF|FF078069|FFFFFFFFFFFF", "Trailer 7: 30 hex digits, 32 needed (16 bytes)."},
        {3, "FFFFFFFFFFFF|FF07806G|FFFFFFFFFFFF", "Trailer 7: 'G' is not a hex digit."},
    };
    // One search and one read serve all cases: the refused writes send nothing, so card and
    // buttons keep their state.
    SearchCard();
    Select(memory::kUpperSector, 1);
    ReadFirst(memory::kUpperReadSector);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.row < 3) {
            SetText(kUpper.rows[c.row], c.text);
        } else {
            // The text needs two bars, since three parts are read from it.
            const QStringList parts = QString::fromLatin1(c.text).split('|');
            SetText(memory::kUpperTrailerKeyA, parts[0]);
            SetText(memory::kUpperTrailerAccess, parts[1]);
            SetText(memory::kUpperTrailerKeyB, parts[2]);
        }
        ClearFrames();
        ClearLog();
        Click(kUpper.writes[c.row]);
        EXPECT_TRUE(Frames().empty());
        // The trailer is counted over its three boxes together: 12 + 6 + 12 and 10 + 8 + 12 both
        // give 30 digits, so the two cases share one message.
        EXPECT_EQ(LogLines(), QStringList{QString("0x0001: FAILURE - ") + c.problem});
        // Bad block text is reported in the log alone, while bad key text also raises a message
        // box.
        EXPECT_TRUE(messages_.Messages().empty());
    }
}

TEST_F(MifareOnePageTest, TrailerWriteSendsKeyAAccessKeyBAsOneBlock) {
    SearchCard();
    Select(memory::kLowerSector, 2);
    ReadFirst(memory::kLowerReadSector);
    // Typed in lower case; the confirmation and the card must show it in upper case.
    SetText(memory::kLowerTrailerKeyA, "a0a1a2a3a4a5");
    SetText(memory::kLowerTrailerKeyB, "B0B1B2B3B4B5");
    ASSERT_EQ(Text(memory::kLowerTrailerAccess), "FF078069");
    Click(memory::kLowerWrite3);
    // The confirmation names the keys that will be written.
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(messages_.Messages()[0].buttons, MsgButtons::YesNo);
    // The line break right after the key matters: a typed key carries no note about the key that
    // authenticated.
    EXPECT_TRUE(messages_.Messages()[0].text.contains("Key A: A0A1A2A3A4A5\n"));
    EXPECT_TRUE(messages_.Messages()[0].text.contains("Key B: B0B1B2B3B4B5"));
    ASSERT_EQ(Frames(0x13).size(), 1u);
    // 0B is block 11, followed by six bytes of key A, four access bytes and six bytes of key B.
    EXPECT_EQ(Frames(0x13)[0].data, HexBytes("0BA0A1A2A3A4A5FF078069B0B1B2B3B4B5"));
    EXPECT_EQ(Block("m1k", 11), HexBytes("A0A1A2A3A4A5FF078069B0B1B2B3B4B5"));
}

TEST_F(MifareOnePageTest, RiskyTrailerWritesAskFirst) {
    SearchCard();
    // Inverted bits that do not match: the card would block the sector.
    Select(memory::kUpperSector, 4);
    ReadFirst(memory::kUpperReadSector);
    SetText(memory::kUpperTrailerKeyA, "FFFFFFFFFFFF");
    // The low half of 81 sets a second bit for block 0, but its inverse in the high half of FF
    // says 0, so the two copies disagree.
    SetText(memory::kUpperTrailerAccess, "FF078169");
    SetText(memory::kUpperTrailerKeyB, "FFFFFFFFFFFF");
    messages_.QueueAnswer(MsgAnswer::No);
    Click(memory::kUpperWrite3);
    ASSERT_EQ(messages_.Messages().size(), 1u);
    // Irreversible: "No" is the default button.
    EXPECT_EQ(messages_.Messages()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(messages_.Messages()[0].defaultButton, MsgAnswer::No);
    EXPECT_TRUE(messages_.Messages()[0].text.contains("for good"));
    EXPECT_TRUE(messages_.Messages()[0].text.contains("sector 4"))
        << messages_.Texts().join("").toStdString();
    EXPECT_TRUE(messages_.Messages()[0].text.contains("FF0781"));
    // After No there is no request at all, not even an authentication.
    EXPECT_TRUE(Frames().empty());

    // Trailer 1,1,1 locks key A, access bits and key B for good; confirmed, it is written.
    messages_.Clear();
    Select(memory::kLowerSector, 2);
    ReadFirst(memory::kLowerReadSector);
    // Composes 77 87 88 00: all three trailer bits set, the data blocks left at 0,0,0.
    Select(memory::kAccessTrailerList, 7);
    SetText(memory::kLowerTrailerKeyA, "FFFFFFFFFFFF");
    SetText(memory::kLowerTrailerKeyB, "FFFFFFFFFFFF");
    messages_.QueueAnswer(MsgAnswer::No);
    Click(memory::kLowerWrite3);
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(messages_.Messages()[0].defaultButton, MsgAnswer::No);
    EXPECT_TRUE(messages_.Messages()[0].text.contains("1,1,1"));
    EXPECT_TRUE(messages_.Messages()[0].text.contains("sector 2"));
    EXPECT_TRUE(Frames().empty());
    // The refused attempt left the boxes and the button as they were, so the same click works
    // again. The single write request counted below belongs to this Yes.
    messages_.QueueAnswer(MsgAnswer::Yes);
    Click(memory::kLowerWrite3);
    ASSERT_EQ(Frames(0x13).size(), 1u);
    EXPECT_EQ(Block("m1k", 11), HexBytes("FFFFFFFFFFFF77878800FFFFFFFFFFFF"));
}

TEST_F(MifareOnePageTest, AccessBitsThatLoseDataBlocksForGoodAskFirstNamingThem) {
    // 88 78 77: data blocks 1,1,1 under a trailer whose access bits are never written again.
    SearchCard();
    Select(memory::kUpperSector, 5);
    ReadFirst(memory::kUpperReadSector);
    SetText(memory::kUpperTrailerKeyA, "FFFFFFFFFFFF");
    // The plain halves are all 7, which sets the three bits for blocks 0 to 2 and leaves the
    // trailer at 0,0,0.
    SetText(memory::kUpperTrailerAccess, "88787769");
    SetText(memory::kUpperTrailerKeyB, "FFFFFFFFFFFF");
    messages_.QueueAnswer(MsgAnswer::No);
    Click(memory::kUpperWrite3);
    ASSERT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(messages_.Messages()[0].defaultButton, MsgAnswer::No);
    const QString text = messages_.Messages()[0].text;
    // Sector 5 starts at block 20, so its data blocks are 20 to 22; the message gives card-wide
    // numbers.
    EXPECT_TRUE(text.contains("Blocks that can never be read again: 20, 21, 22."))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Blocks that can never be written again: 20, 21, 22."));
    EXPECT_TRUE(text.contains("sector 5"));
    EXPECT_TRUE(Frames(0x13).empty());
}

TEST_F(MifareOnePageTest, TheLossWarningAndTheGridSpeakTheInterfaceLanguage) {
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(QStringLiteral(":/i18n/lumarcsoft_zh_CN.qm")));
    // Installed before the page is used, so messages built from here on are Chinese. Labels filled
    // earlier change when they are next set.
    QCoreApplication::installTranslator(&chinese);
    SearchCard();
    Select(memory::kUpperSector, 5);
    ReadFirst(memory::kUpperReadSector);
    SetText(memory::kUpperTrailerKeyA, "FFFFFFFFFFFF");
    SetText(memory::kUpperTrailerAccess, "88787769");
    SetText(memory::kUpperTrailerKeyB, "FFFFFFFFFFFF");
    messages_.QueueAnswer(MsgAnswer::No);
    Click(memory::kUpperWrite3);
    // The list moves from 0 to 7, a real change, so the labels of block 0 are set again.
    Select(memory::kAccessList0, 7);  // a grid cell texted after the language changed
    QCoreApplication::removeTranslator(&chinese);
    ASSERT_EQ(messages_.Messages().size(), 1u);
    const QString text = messages_.Messages()[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("以后再也无法读取的块：20, 21, 22。")))
        << text.toStdString();
    // Guards against a message put together from translated and English parts.
    EXPECT_FALSE(text.contains("can never")) << text.toStdString();
    EXPECT_EQ(W<QLabel>(memory::kBlock0Read)->text(), QStringLiteral("禁止"));
}

TEST_F(MifareOnePageTest, ValueBlockListsFollowTheSector) {
    auto* source = W<QComboBox>(memory::kValueBlock);
    auto* target = W<QComboBox>(memory::kBackupTarget);
    // Block 0 of sector 0 holds the manufacturer data, so just blocks 1 and 2 are offered there.
    EXPECT_EQ(source->count(), 2);
    EXPECT_EQ(source->currentText(), "1");
    // The target starts on the second entry, so that source and target differ without any choice
    // by the operator.
    EXPECT_EQ(target->currentText(), "2");
    Select(memory::kValueSector, 5);
    EXPECT_EQ(source->count(), 3);
    EXPECT_EQ(target->count(), 3);
    EXPECT_EQ(source->currentText(), "0");
    EXPECT_EQ(target->currentText(), "1");
    Select(memory::kValueSector, 0);
    EXPECT_EQ(source->itemText(0), "1");
}

TEST_F(MifareOnePageTest, ValueOperationsAndDecimalDisplay) {
    SearchCard();
    Select(memory::kValueSector, 1);  // blocks 4, 5, 6; block "0" selected
    SetText(memory::kValue, "");
    Click(memory::kValueInit);
    // Initialising writes zero and shows it, even though the box was empty.
    EXPECT_EQ(Text(memory::kValue), "00000000");
    SetText(memory::kOperand, "a");
    Click(memory::kValueIncrease);
    EXPECT_EQ(Text(memory::kValue), "0000000A");
    ASSERT_EQ(Frames(0x16).size(), 1u);
    // Block 4, then the amount with its lowest byte first: 0000000A is sent as 0A 00 00 00.
    EXPECT_EQ(Frames(0x16)[0].data, HexBytes("040A000000"));

    Click(memory::kDecimal);  // DEC on
    EXPECT_EQ(Text(memory::kValue), "10");
    EXPECT_EQ(Text(memory::kOperand), "10");
    // In decimal 11 is sent as 0B; read as hex it would be 11, which is 17.
    SetText(memory::kOperand, "11");  // read as decimal while DEC is checked
    Click(memory::kValueDecrease);
    EXPECT_EQ(Text(memory::kValue), "-1");
    ASSERT_EQ(Frames(0x17).size(), 1u);
    EXPECT_EQ(Frames(0x17)[0].data, HexBytes("040B000000"));

    SetText(memory::kOperand, "255");
    // Switching converts both boxes: the value is padded to eight digits, the operand 255 becomes
    // FF without padding.
    Click(memory::kDecimal);  // DEC off
    EXPECT_EQ(Text(memory::kValue), "FFFFFFFF");
    EXPECT_EQ(Text(memory::kOperand), "FF");

    // An increase by zero reads the value back unchanged.
    SetText(memory::kOperand, "0");
    Click(memory::kValueIncrease);
    EXPECT_EQ(Text(memory::kValue), "FFFFFFFF");
    Click(memory::kValueRead);
    EXPECT_EQ(Text(memory::kValue), "FFFFFFFF");

    // The longest decimal text fits the value box.
    SetText(memory::kValue, "80000000");
    // The conversion works on the text in the box, not on the last value from the card. Switching
    // writes no log line, so the list below has just the five operations.
    Click(memory::kDecimal);
    EXPECT_EQ(Text(memory::kValue), "-2147483648");
    Click(memory::kDecimal);
    EXPECT_EQ(Text(memory::kValue), "80000000");

    // Every value operation leaves its line, success included.
    EXPECT_EQ(LogLines(),
              (QStringList{
                  "0x0000: SUCCESS - initialise value block 4 (sector 1) to 00000000",
                  "0x0000: SUCCESS - increase value block 4 (sector 1) by 0000000A: value now "
                  "0000000A",
                  "0x0000: SUCCESS - decrease value block 4 (sector 1) by 11: value now -1",
                  "0x0000: SUCCESS - increase value block 4 (sector 1) by 00000000: value now "
                  "FFFFFFFF",
                  "0x0000: SUCCESS - read value block 4 (sector 1): value FFFFFFFF",
              }));
}

TEST_F(MifareOnePageTest, OperandThatIsNotAWhole32BitAmountIsRefusedWithTheReason) {
    struct Case {
        bool decimal;
        const char* text;
        // nullptr marks an amount that is accepted.
        const char* reason;
    } cases[] = {
        {false, "abc", nullptr},  // hex: a valid amount
        {false, "xyz", "Operate: 'x' is not a hex digit."},
        {false, "99999999999", "Operate: 11 hex digits, at most 8 (32 bits)."},
        {false, "", "Operate: no amount given."},
        {true, "abc", "Operate: 'abc' is not a decimal number."},
        {true, "12a", "Operate: '12a' is not a decimal number."},
        {true, "99999999999", "Operate: 99999999999 is out of range (-2147483648 to 2147483647)."},
        {true, "2147483648", "Operate: 2147483648 is out of range (-2147483648 to 2147483647)."},
        {true, "", "Operate: no amount given."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SearchCard();
        Select(memory::kValueSector, 1);
        // The check box keeps its state from one case to the next, so it is clicked only when it
        // differs.
        if (W<QCheckBox>(memory::kDecimal)->isChecked() != c.decimal) {
            Click(memory::kDecimal);
        }
        // Set after the switch, since switching DEC rewrites the operand box.
        SetText(memory::kOperand, c.text);
        for (int button : {memory::kValueIncrease, memory::kValueDecrease}) {
            ClearFrames();
            ClearLog();
            Click(button);
            // An accepted amount is proved by the requests alone. Block 4 has not been initialised
            // as a value block, so the outcome of the operation is not judged.
            if (c.reason == nullptr) {
                EXPECT_FALSE(Frames().empty());
                continue;
            }
            EXPECT_TRUE(Frames().empty());
            EXPECT_EQ(LogLines(), QStringList{QString("0x0001: FAILURE - ") + c.reason});
        }
    }
}

TEST_F(MifareOnePageTest, FailedValueReadLeavesTheBoxEmptyAndSaysWhy) {
    SearchCard();
    Select(memory::kValueSector, 1);
    Click(memory::kValueRead);  // block 4 holds no value
    EXPECT_EQ(Text(memory::kValue), "");
    // The request did go out; the refusal comes from the reader, whose status 09 the log explains.
    EXPECT_EQ(Frames(0x15).size(), 1u);
    EXPECT_EQ(LogLines(), (QStringList{"0x0009: Unknow error! (reader: not a value block) - read "
                                       "value block 4 (sector 1)",
                                       "The card ended its selection after the refusal: press "
                                       "SearchCard before the next command."}));
}

TEST_F(MifareOnePageTest, BackupMessages) {
    const auto texts = [this] { return messages_.Texts(); };
    SearchCard();
    Select(memory::kValueSector, 1);
    // Source and target lists hold the same blocks, so equal positions mean the same block.
    Select(memory::kBackupTarget, 0);  // target "0" = source "0"
    Click(memory::kBackup);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("备份块不能和源块相同！")});
    // The comparison comes before any request, so the card stays selected for the next attempt.
    EXPECT_TRUE(Frames().empty());

    // Source block 4 is no value block yet.
    messages_.Clear();
    Select(memory::kBackupTarget, 1);
    Click(memory::kBackup);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("钱包备份失败！")});
    EXPECT_EQ(messages_.Messages()[0].icon, MsgIcon::Warning);

    // A refusal ends the card's selection: search again, as the log says.
    SearchCard();
    messages_.Clear();
    // Makes block 4 a value block holding 0; the increase by 7 then gives the backup a
    // recognisable amount.
    Click(memory::kValueInit);
    SetText(memory::kOperand, "7");
    Click(memory::kValueIncrease);
    Click(memory::kBackup);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("钱包备份成功！")});
    EXPECT_EQ(messages_.Messages()[0].icon, MsgIcon::Information);
    EXPECT_EQ(Frames(0x18).back().data, (Bytes{4, 5}));
    const Bytes five = Block("m1k", 5);
    // The copied value starts the block, lowest byte first.
    EXPECT_EQ(Bytes(five.begin(), five.begin() + 4), (Bytes{7, 0, 0, 0}));

    messages_.Clear();
    SetText(memory::kValueKey, "FFFF");
    ClearFrames();
    Click(memory::kBackup);
    // The message about the key comes first, then the general failure of the backup.
    EXPECT_EQ(texts(), (QStringList{kKeyLengthWrong, QStringLiteral("钱包备份失败！")}));
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(LogLines().last(), "0x0001: FAILURE - back up value block 4 to block 5 (sector 1)");
    // The log was not emptied after the successful backup, so both results are in it: success
    // leaves a line as well as a message box.
    EXPECT_TRUE(
        LogLines().contains("0x0000: SUCCESS - back up value block 4 to block 5 (sector 1)"));
}

}  // namespace
}  // namespace memory_test
