/*
 * Lets the operator look for a card, read its sixteen four-byte pages into hex boxes and write a
 * single page back. The constructor builds the fixed controls from a table, places a label and a
 * box per page beside the UID box, and connects three buttons to their handlers. The page boxes
 * themselves carry the data between handlers: a search empties them, a read fills them, and a
 * write takes its bytes from the box of the chosen page. Neither reading nor writing checks that a
 * search came first.
 */
#include "dlg_ultralight.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "card_dump.h"
#include "card_ops.h"
#include "lumarc.h"
#include "memory_text.h"
#include "pages/common/hex_input.h"
#include "pages/common/status_report.h"
#include "shell/hex.h"
#include "shell/result_log.h"

namespace {

// These identifiers tie the rows of kControls to the Control lookups below. They must stay clear
// of the generated ones, 50000 to 50015 for page boxes and 50200 to 50215 for labels.
enum : int {
    IDC_GROUP = 1019,
    IDC_SEARCH_CARD = 1020,
    IDC_READ_ALL = 1021,
    IDC_WRITE_PAGE = 1022,
    IDC_UID = 1023,
    IDC_PAGE_NUMBER = 1024,
    IDC_LOCK_PAGE = 1025,
};

// The page boxes are absent because CreatePageBoxes derives their places from the UID box, so
// moving that row moves all of them. The translation context has to remain the class name, or
// lookups through the class find no text.
constexpr ControlSpec kControls[] = {
    {IDC_GROUP, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgUltralight", "MIFARE Ultralight"), 7, 7, 299,
     261},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgUltralight", "UID"), 35, 27, 85, 8},
    {IDC_UID, Ctl::Edit, nullptr, 36, 39, 80, 14},
    {IDC_SEARCH_CARD, Ctl::DefButton, QT_TRANSLATE_NOOP("CDlgUltralight", "SearchCard"), 36, 62, 80,
     14},
    {IDC_READ_ALL, Ctl::Button, QT_TRANSLATE_NOOP("CDlgUltralight", "ReadAllPage"), 36, 90, 80, 14},
    {IDC_PAGE_NUMBER, Ctl::DropCombo, nullptr, 36, 122, 80, 165},
    {IDC_WRITE_PAGE, Ctl::Button, QT_TRANSLATE_NOOP("CDlgUltralight", "WritePage"), 36, 144, 80,
     14},
    {IDC_LOCK_PAGE, Ctl::Button, QT_TRANSLATE_NOOP("CDlgUltralight", "LockPage"), 36, 166, 80, 14,
     style::Hidden},
};

// Pages 0 to 2 (serial number, lock bytes) are shown on grey and cannot be edited.
constexpr int kFirstWritablePage = 3;
// The colour is only the visible sign. Typing is blocked by setReadOnly, applied in the same
// branch.
const QColor kReadOnlyPageColour(200, 200, 200);

QRect ToQRect(const memory::PixelRect& r) {
    return {r.x, r.y, r.width, r.height};
}

}  // namespace

CDlgUltralight::CDlgUltralight(QWidget* host)
    : CPageBase(host, QStringLiteral("Ultralight"), QSize(313, 275)) {
    BuildTable(kControls);
    ApplyPageLook(Control<QWidget>(IDC_GROUP));
    // Has to follow BuildTable, since it reads the geometry of the UID box and fills the page
    // number list.
    CreatePageBoxes();

    connect(Control<QPushButton>(IDC_SEARCH_CARD), &QPushButton::clicked, this,
            [this] { OnSearchCard(); });
    connect(Control<QPushButton>(IDC_READ_ALL), &QPushButton::clicked, this,
            [this] { OnReadAllPage(); });
    connect(Control<QPushButton>(IDC_WRITE_PAGE), &QPushButton::clicked, this,
            [this] { OnWritePage(); });
    // "LockPage" is never shown and does nothing.
}

void CDlgUltralight::CreatePageBoxes() {
    const QRect uid = Control<QLineEdit>(IDC_UID)->geometry();
    // The first column past the box: with x 60 and width 100 this is 160, whereas QRect::right()
    // would give 159.
    const int uidRight = uid.x() + uid.width();
    auto* pageNumbers = Control<QComboBox>(IDC_PAGE_NUMBER);
    for (int i = 0; i < kPageCount; ++i) {
        auto* label = new QLabel(tr("Page%1 ").arg(i), this);
        label->setObjectName(ControlName(kPageLabelId + i));
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        label->setGeometry(ToQRect(memory::UltralightLabelRect(uid.y(), uidRight, i)));
        pageLabels_[i] = label;

        auto* box = new QLineEdit(this);
        box->setObjectName(ControlName(kPageBoxId + i));
        // Eight hex digits are the four bytes of one page.
        pages::LimitHexDigits(box, 8);
        box->setGeometry(ToQRect(memory::UltralightBoxRect(uid.y(), uidRight, i)));
        if (i < kFirstWritablePage) {
            box->setReadOnly(true);
            QPalette palette = box->palette();
            palette.setColor(QPalette::Base, kReadOnlyPageColour);
            box->setPalette(palette);
        } else {
            pageNumbers->addItem(QString::number(i));
        }
        pageBoxes_[i] = box;
    }
    // Entry 0 is page 3, so a list index is not a page number. OnWritePage therefore parses the
    // text instead.
    pageNumbers->setCurrentIndex(0);
}

void CDlgUltralight::OnSearchCard() {
    // A new search ends what the page showed of the previous card.
    auto* uid = Control<QLineEdit>(IDC_UID);
    uid->clear();
    for (QLineEdit* box : pageBoxes_) {
        box->clear();
    }
    repaint();  // the emptied boxes show while the reader works

    TypeACardInfo info{};
    const uint32_t status = RF_14443A_Find(1, &info);
    if (status != RF_OK) {
        pages::ReportOutcome(status, tr("search for an Ultralight card"));
        return;
    }
    const QString uidText = BytesToHexQStr(info.uid, info.uidLength);
    const std::optional<cards::CardType> type = cards::TypeACardType(info.sak);
    // An empty optional compares unequal to a value, so an unrecognised SAK takes this branch too.
    // The status is still RF_OK here, because the search itself succeeded.
    if (type != cards::CardType::Ultralight) {
        // Another card answered: its UID is not shown as an Ultralight's.
        const QString kind = type ? QString::fromUtf8(cards::CardTypeTitle(*type))
                                  : tr("a Type A card of unknown kind");
        pages::ReportOutcome(status, tr("search: the card in the field is %1 (UID %2, SAK %3), "
                                        "not an Ultralight; this page cannot work with it.")
                                         .arg(kind, uidText, BytesToHexQStr(&info.sak, 1)));
        return;
    }
    uid->setText(uidText);
    pages::ReportOutcome(status, tr("search: Ultralight card, UID %1").arg(uidText));
}

void CDlgUltralight::OnReadAllPage() {
    // Clearing before the read means that a failure leaves empty boxes, not data from an earlier
    // card.
    for (QLineEdit* box : pageBoxes_) {
        box->clear();
    }
    repaint();

    uint8_t pages[4 * kPageCount] = {};
    const uint32_t status = RF_UL_ReadPage(0, kPageCount, pages);
    if (status == RF_OK) {
        for (int i = 0; i < kPageCount; ++i) {
            // Pages lie back to back in the buffer: page 5 is bytes 20 to 23.
            pageBoxes_[i]->setText(BytesToHexQStr(pages + 4 * i, 4));
        }
    }
    pages::ReportOutcome(status, tr("read pages 0-%1").arg(kPageCount - 1));
    // A real card ends its selection on a refusal; this page does not search first.
    pages::ReportRefusalHint(status);
}

void CDlgUltralight::OnWritePage() {
    // Only a page that has a box can be written, and only with the four bytes the operator gave.
    const auto page = memory::ParseNumberInRange(
        Control<QComboBox>(IDC_PAGE_NUMBER)->currentText().toStdString(), 0, kPageCount - 1);
    if (!page) {
        pages::ReportOutcome(RF_FAIL, tr("the page number must be 0 to %1.").arg(kPageCount - 1));
        return;
    }
    // The range check above also keeps this index inside the array.
    const QString text = pageBoxes_[*page]->text();
    const QString problem = pages::HexProblem(tr("Page%1").arg(*page), text, 4);
    if (!problem.isEmpty()) {
        pages::ReportOutcome(RF_FAIL, problem);
        return;
    }
    uint8_t data[4];
    int32_t count = 0;
    // The buffer starts uninitialised, so the conversion relies on HexProblem having accepted the
    // text as four bytes.
    HexStrToBytes(text, std::span(data), &count);
    const uint32_t status = RF_UL_WritPage(static_cast<uint32_t>(*page), 1, data);
    pages::ReportOutcome(status, tr("write page %1: %2").arg(*page).arg(BytesToHexQStr(data, 4)));
    pages::ReportRefusalHint(status);
}
