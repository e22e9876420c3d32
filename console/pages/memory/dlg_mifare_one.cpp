#include "dlg_mifare_one.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "lumarc.h"
#include "memory_text.h"
#include "pages/common/hex_input.h"
#include "pages/common/status_report.h"
#include "shell/hex.h"
#include "shell/message_box.h"
#include "shell/result_log.h"

namespace {

enum : int {
    // Top strip.
    IDC_UID = 1066,
    IDC_SEARCH_CARD = 1026,
    IDC_CARD_INFO = 1134,
    IDC_CONTINUE_SEARCH = 1027,
    IDC_UPPER_GROUP = 1062,
    IDC_LOWER_GROUP = 1063,
    IDC_VALUE_GROUP = 1064,
    IDC_ACCESS_GROUP = 1065,
    // Value group.
    IDC_VALUE_KEY = 1056,
    IDC_VALUE_KEY_A = 1054,
    IDC_VALUE_KEY_B = 1055,
    IDC_VALUE_SECTOR = 1057,
    IDC_VALUE_BLOCK = 1058,
    IDC_DEC = 1104,
    IDC_VALUE = 1052,
    IDC_OPERAND = 1053,
    IDC_BACKUP_TARGET = 1106,
    IDC_BACKUP = 1108,
    IDC_VALUE_INIT = 1016,
    IDC_VALUE_READ = 1059,
    IDC_VALUE_INCREASE = 1060,
    IDC_VALUE_DECREASE = 1061,
    // Access group.
    IDC_ACCESS_DATA_HEADING = 1102,
    IDC_ACCESS_TRAILER_HEADING = 1103,
    IDC_ACCESS_TRAILER_LIST = 1070,
    IDC_LOWER_ACCESS_BOX = 1044,
    IDC_LOWER_READ_SECTOR = 1048,
    // Which blocks of a sixteen-block sector a block group shows.
    IDC_UPPER_VIEW = 2001,
    IDC_LOWER_VIEW = 2002,
};

constexpr int kBlockBytes = 16;
// Key types and the key mode of RF_M1_AuthSector.
constexpr uint32_t kAuthKeyA = 0x60;
constexpr uint32_t kAuthKeyB = 0x61;
constexpr uint32_t kKeyInCommand = 0x80;

constexpr ControlSpec kControls[] = {
    {IDC_UID, Ctl::Edit, nullptr, 38, 12, 85, 14},
    {IDC_SEARCH_CARD, Ctl::DefButton, QT_TRANSLATE_NOOP("CDlgMifareOne", "SearchCard"), 143, 12, 85, 14},
    {IDC_CARD_INFO, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "MIFARE One"), 245, 16, 163, 8, style::NoWrap},
    {IDC_CONTINUE_SEARCH, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "ContinueSearch"), 482, 7, 82, 14, style::Hidden},

    // Upper block group.
    {IDC_UPPER_GROUP, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block Operation"), 7, 31, 275, 160},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "KEY"), 19, 50, 18, 8},
    {1040, Ctl::Edit, nullptr, 38, 47, 85, 14},
    {1036, Ctl::Radio, QT_TRANSLATE_NOOP("CDlgMifareOne", "Key A"), 151, 49, 36, 10, style::Group},
    {1037, Ctl::Radio, QT_TRANSLATE_NOOP("CDlgMifareOne", "Key B"), 205, 49, 36, 10},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Sector"), 12, 75, 25, 8, style::Group},
    {1034, Ctl::DropList, nullptr, 38, 73, 85, 109},
    {1038, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "ReadSector"), 143, 72, 85, 14},
    {IDC_UPPER_VIEW, Ctl::DropList, nullptr, 231, 73, 46, 80},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block0"), 12, 101, 25, 8},
    {1028, Ctl::Edit, nullptr, 38, 98, 190, 14},
    {1014, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 98, 40, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block1"), 12, 123, 25, 8},
    {1029, Ctl::Edit, nullptr, 38, 120, 190, 14},
    {1017, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 120, 40, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block2"), 12, 145, 25, 8},
    {1030, Ctl::Edit, nullptr, 38, 142, 190, 14},
    {1018, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 142, 40, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block3"), 12, 167, 25, 8},
    {1031, Ctl::Edit, nullptr, 38, 164, 67, 14},
    {1032, Ctl::Edit, nullptr, 108, 164, 50, 14},
    {1033, Ctl::Edit, nullptr, 161, 164, 67, 14},
    {1019, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 164, 40, 14},

    // Lower block group.
    {IDC_LOWER_GROUP, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block Operation"), 7, 195, 275, 160},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "KEY"), 19, 215, 18, 8},
    {1051, Ctl::Edit, nullptr, 38, 212, 85, 14},
    {1049, Ctl::Radio, QT_TRANSLATE_NOOP("CDlgMifareOne", "Key A"), 151, 214, 36, 10, style::Group},
    {1050, Ctl::Radio, QT_TRANSLATE_NOOP("CDlgMifareOne", "Key B"), 205, 214, 36, 10},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Sector"), 12, 241, 25, 8, style::Group},
    {1046, Ctl::DropList, nullptr, 38, 239, 85, 113},
    {IDC_LOWER_READ_SECTOR, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "ReadSector"), 143, 238, 85, 14},
    {IDC_LOWER_VIEW, Ctl::DropList, nullptr, 231, 239, 46, 80},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block0"), 13, 266, 25, 8},
    {1039, Ctl::Edit, nullptr, 38, 263, 190, 14},
    {1015, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 262, 40, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block1"), 13, 288, 25, 8},
    {1041, Ctl::Edit, nullptr, 38, 285, 190, 14},
    {1020, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 285, 40, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block2"), 13, 310, 25, 8},
    {1042, Ctl::Edit, nullptr, 38, 307, 190, 14},
    {1021, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 307, 40, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block3"), 13, 332, 25, 8},
    {1043, Ctl::Edit, nullptr, 38, 329, 67, 14},
    {IDC_LOWER_ACCESS_BOX, Ctl::Edit, nullptr, 108, 329, 50, 14},
    {1045, Ctl::Edit, nullptr, 161, 329, 67, 14},
    {1022, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 329, 40, 14},

    // Value group.
    {IDC_VALUE_GROUP, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgMifareOne", "Value Operation"), 289, 31, 275, 160},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "KEY"), 301, 50, 18, 8},
    {IDC_VALUE_KEY, Ctl::Edit, nullptr, 322, 47, 85, 14},
    {IDC_VALUE_KEY_A, Ctl::Radio, QT_TRANSLATE_NOOP("CDlgMifareOne", "Key A"), 429, 49, 36, 10, style::Group},
    {IDC_VALUE_KEY_B, Ctl::Radio, QT_TRANSLATE_NOOP("CDlgMifareOne", "Key B"), 485, 49, 36, 10},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Sector"), 296, 75, 25, 8, style::Group},
    {IDC_VALUE_SECTOR, Ctl::DropList, nullptr, 322, 73, 85, 99},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block"), 298, 97, 22, 8},
    {IDC_VALUE_BLOCK, Ctl::DropList, nullptr, 322, 95, 85, 101},
    {-1, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgMifareOne", "Backup"), 427, 69, 122, 57},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block"), 436, 86, 22, 8},
    {IDC_BACKUP_TARGET, Ctl::DropList, nullptr, 461, 84, 75, 101},
    {IDC_BACKUP, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Backup"), 461, 104, 75, 14},
    {IDC_DEC, Ctl::CheckBox, QT_TRANSLATE_NOOP("CDlgMifareOne", "DEC"), 322, 124, 28, 10},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Value"), 298, 140, 22, 8},
    {IDC_VALUE, Ctl::Edit, nullptr, 322, 137, 85, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Operate"), 428, 140, 30, 8},
    {IDC_OPERAND, Ctl::Edit, nullptr, 461, 137, 85, 14},
    {IDC_VALUE_INIT, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Initialize"), 303, 164, 55, 14},
    {IDC_VALUE_READ, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "ReadValue"), 364, 164, 55, 14},
    {IDC_VALUE_INCREASE, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Increase"), 431, 164, 55, 14},
    {IDC_VALUE_DECREASE, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Decrease"), 492, 164, 55, 14},

    // Access group; its grid is placed in pixels relative to the frame (CreateAccessGrid).
    {IDC_ACCESS_GROUP, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgMifareOne", "Access Conditions"), 289, 195, 275, 160},
};

// Controls of the access grid: left, top, width, height in pixels from the group box's corner.
struct GridCell {
    int id;
    const char* text;
    int x, y, w, h;
};

constexpr GridCell kGridLabels[] = {
    {IDC_ACCESS_DATA_HEADING, QT_TRANSLATE_NOOP("CDlgMifareOne", "C1 C2 C3"), 20, 30, 80, 20},
    {1075, QT_TRANSLATE_NOOP("CDlgMifareOne", "Read"), 112, 30, 87, 20},
    {1071, nullptr, 112, 60, 87, 20},
    {1072, nullptr, 112, 90, 87, 20},
    {1073, nullptr, 112, 120, 87, 20},
    {1076, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 202, 30, 87, 20},
    {1077, nullptr, 202, 60, 87, 20},
    {1078, nullptr, 202, 90, 87, 20},
    {1079, nullptr, 202, 120, 87, 20},
    {1081, QT_TRANSLATE_NOOP("CDlgMifareOne", "Increment"), 292, 30, 87, 20},
    {1082, nullptr, 292, 60, 87, 20},
    {1083, nullptr, 292, 90, 87, 20},
    {1084, nullptr, 292, 120, 87, 20},
    {1086, QT_TRANSLATE_NOOP("CDlgMifareOne", "Decrement"), 382, 30, 87, 20},
    {1087, nullptr, 382, 60, 87, 20},
    {1088, nullptr, 382, 90, 87, 20},
    {1089, nullptr, 382, 120, 87, 20},
    {IDC_ACCESS_TRAILER_HEADING, QT_TRANSLATE_NOOP("CDlgMifareOne", "C1 C2 C3"), 24, 167, 60, 18},
    {1093, QT_TRANSLATE_NOOP("CDlgMifareOne", "KEY A"), 112, 167, 100, 18},
    {1095, QT_TRANSLATE_NOOP("CDlgMifareOne", "Access bit"), 236, 167, 100, 18},
    {1094, QT_TRANSLATE_NOOP("CDlgMifareOne", "KEY B"), 360, 167, 100, 18},
    {1096, QT_TRANSLATE_NOOP("CDlgMifareOne", "Read"), 102, 192, 59, 18},
    {1097, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 164, 192, 59, 18},
    {1098, QT_TRANSLATE_NOOP("CDlgMifareOne", "Read"), 226, 192, 59, 18},
    {1099, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 288, 192, 59, 18},
    {1100, QT_TRANSLATE_NOOP("CDlgMifareOne", "Read"), 350, 192, 59, 18},
    {1101, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 412, 192, 59, 18},
    {1074, nullptr, 102, 222, 59, 18},
    {1080, nullptr, 164, 222, 59, 18},
    {1085, nullptr, 226, 222, 59, 18},
    {1090, nullptr, 288, 222, 59, 18},
    {1091, nullptr, 350, 222, 59, 18},
    {1092, nullptr, 412, 222, 59, 18},
};

constexpr GridCell kGridLists[] = {
    {1067, nullptr, 20, 56, 80, 20},
    {1068, nullptr, 20, 86, 80, 20},
    {1069, nullptr, 20, 116, 80, 20},
    {IDC_ACCESS_TRAILER_LIST, nullptr, 15, 208, 75, 20},
};

// Cells of data blocks 0-2: read, write, increment, decrement.
constexpr int kBlockCells[3][4] = {
    {1071, 1077, 1082, 1087}, {1072, 1078, 1083, 1088}, {1073, 1079, 1084, 1089}};
// Trailer cells: key A read/write, access bits read/write, key B read/write.
constexpr int kTrailerCells[6] = {1074, 1080, 1085, 1090, 1091, 1092};

// The lines of the grid, relative to the group box: from (x1, y1) to (x2, y2); a negative x
// counts from the right edge.
struct GridLine {
    int x1, y1, x2, y2;
};
constexpr GridLine kGridLines[] = {
    {15, 50, -15, 50},    {15, 80, -15, 80},    {15, 110, -15, 110},  {110, 25, 110, 135},
    {200, 25, 200, 135},  {290, 25, 290, 135},  {380, 25, 380, 135},  {10, 185, -10, 185},
    {100, 215, -10, 215}, {100, 160, 100, 245}, {224, 160, 224, 245}, {348, 160, 348, 245},
    {162, 185, 162, 245}, {286, 185, 286, 245}, {410, 185, 410, 245},
    // Outer frames of the two grids.
    {15, 25, -15, 25},    {15, 135, -15, 135},  {15, 25, 15, 135},    {-15, 25, -15, 135},
    {10, 160, -10, 160},  {10, 245, -10, 245},  {10, 160, 10, 245},   {-10, 160, -10, 245},
};

// Draws the grid lines over the access group; sits beneath the grid's controls.
class AccessGridLines : public QWidget {
  public:
    explicit AccessGridLines(QWidget* group) : QWidget(group) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, group->width(), group->height());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, 0));
        const int right = width();  // the group box's right edge, as a window rectangle has it
        const auto x = [right](int v) { return v < 0 ? right + v : v; };
        for (const GridLine& line : kGridLines) {
            painter.drawLine(x(line.x1), line.y1, x(line.x2), line.y2);
        }
    }
};

const char* const kKeyLengthWrong = QT_TRANSLATE_NOOP("CDlgMifareOne", "密钥长度错误！");
const char* const kBackupSameBlock = QT_TRANSLATE_NOOP("CDlgMifareOne", "备份块不能和源块相同！");
const char* const kBackupFailed = QT_TRANSLATE_NOOP("CDlgMifareOne", "钱包备份失败！");
const char* const kBackupDone = QT_TRANSLATE_NOOP("CDlgMifareOne", "钱包备份成功！");

// The factory transport key, overridable through the environment (never compiled in alone).
QString InitialKeyText() {
    const QByteArray setting = qgetenv("LUMARC_M1_DEFAULT_KEY");
    return QString::fromStdString(
        memory::DefaultKeyText(setting.isNull() ? nullptr : setting.constData()));
}

// Which radio and sector list belong to a key box.
struct KeyBinding {
    int keyBox, keyARadio, sectorList;
};
constexpr KeyBinding kKeyBindings[] = {
    {1040, 1036, 1034},
    {1051, 1049, 1046},
    {IDC_VALUE_KEY, IDC_VALUE_KEY_A, IDC_VALUE_SECTOR},
};

}  // namespace

const CDlgMifareOne::BlockGroup CDlgMifareOne::kUpperGroup = {
    false,         1040, 1038, {1028, 1029, 1030}, 1031, 1032, 1033, {1014, 1017, 1018, 1019},
    IDC_UPPER_VIEW};
const CDlgMifareOne::BlockGroup CDlgMifareOne::kLowerGroup = {true,
                                                              1051,
                                                              IDC_LOWER_READ_SECTOR,
                                                              {1039, 1041, 1042},
                                                              1043,
                                                              IDC_LOWER_ACCESS_BOX,
                                                              1045,
                                                              {1015, 1020, 1021, 1022},
                                                              IDC_LOWER_VIEW};

CDlgMifareOne::CDlgMifareOne(QWidget* host)
    : CPageBase(host, QStringLiteral("MIFARE One"), QSize(571, 362)) {
    BuildTable(kControls);
    for (int id : {IDC_UPPER_GROUP, IDC_LOWER_GROUP, IDC_VALUE_GROUP, IDC_ACCESS_GROUP}) {
        ApplyPageLook(Item(id));
    }
    CreateAccessGrid();

    // Sector lists (the card's own sectors: 0-31 of four blocks, 32-39 of sixteen), value block
    // lists.
    for (int id : {1034, 1046, static_cast<int>(IDC_VALUE_SECTOR)}) {
        auto* list = Control<QComboBox>(id);
        for (int n = 0; n < cards::SectorCount(cards::CardType::Mifare4K); ++n) {
            list->addItem(QString::number(n));
        }
        list->setCurrentIndex(0);
    }
    FillValueBlockLists();

    for (int id : {1036, 1049, static_cast<int>(IDC_VALUE_KEY_A)}) {
        Control<QRadioButton>(id)->setChecked(true);
    }

    // Hex boxes count digits, so spaced hex fits.
    for (const BlockGroup* group : {&kUpperGroup, &kLowerGroup}) {
        for (int id : group->rowBoxes) {
            pages::LimitHexDigits(Control<QLineEdit>(id), 2 * kBlockBytes);
        }
        pages::LimitHexDigits(Control<QLineEdit>(group->keyABox), 12);
        pages::LimitHexDigits(Control<QLineEdit>(group->accessBox), 8);
        pages::LimitHexDigits(Control<QLineEdit>(group->keyBBox), 12);
        FillViewList(*group);
    }
    Control<QLineEdit>(IDC_VALUE)->setMaxLength(8);
    Control<QLineEdit>(IDC_VALUE)->setText(QStringLiteral("00000000"));
    Control<QLineEdit>(IDC_OPERAND)->setText(QStringLiteral("0"));

    const QString key = InitialKeyText();
    for (const KeyBinding& binding : kKeyBindings) {
        auto* box = Control<QLineEdit>(binding.keyBox);
        box->setText(key);
        pages::LimitHexDigits(box, 12);
    }

    // Access lists: eight bit patterns each; data blocks start at 0,0,0, the trailer at 0,0,1.
    for (QComboBox* list : accessLists_) {
        for (int p = 0; p < 8; ++p) {
            list->addItem(QString::fromStdString(cards::AccessListEntryText(p)));
        }
        list->setCurrentIndex(list == accessLists_[3] ? 1 : 0);
    }
    for (int block = 0; block < 3; ++block) {
        ShowBlockAccess(block, accessLists_[block]->currentIndex());
    }
    ComposeAccessBits();
    ShowTrailerAccess();

    // Handlers.
    connect(Control<QPushButton>(IDC_SEARCH_CARD), &QPushButton::clicked, this,
            [this] { OnSearchCard(); });
    for (const BlockGroup* group : {&kUpperGroup, &kLowerGroup}) {
        connect(Control<QPushButton>(group->readSector), &QPushButton::clicked, this,
                [this, group] { ReadSector(*group); });
        for (int row = 0; row < 4; ++row) {
            connect(Control<QPushButton>(group->writeButtons[row]), &QPushButton::clicked, this,
                    [this, group, row] { WriteGroupBlock(*group, row); });
        }
        connect(Control<QComboBox>(group->lower ? 1046 : 1034), &QComboBox::currentIndexChanged,
                this, [this, group] { FillViewList(*group); });
    }
    connect(Control<QComboBox>(IDC_VALUE_SECTOR), &QComboBox::currentIndexChanged, this,
            [this] { FillValueBlockLists(); });
    connect(Control<QCheckBox>(IDC_DEC), &QCheckBox::clicked, this,
            [this](bool checked) { OnRadixToggled(checked); });
    connect(Control<QPushButton>(IDC_VALUE_INIT), &QPushButton::clicked, this,
            [this] { OnValueInit(); });
    connect(Control<QPushButton>(IDC_VALUE_READ), &QPushButton::clicked, this,
            [this] { OnValueRead(); });
    connect(Control<QPushButton>(IDC_VALUE_INCREASE), &QPushButton::clicked, this,
            [this] { OnValueChange(true); });
    connect(Control<QPushButton>(IDC_VALUE_DECREASE), &QPushButton::clicked, this,
            [this] { OnValueChange(false); });
    connect(Control<QPushButton>(IDC_BACKUP), &QPushButton::clicked, this,
            [this] { OnValueBackup(); });
    for (int block = 0; block < 3; ++block) {
        connect(accessLists_[block], &QComboBox::currentIndexChanged, this,
                [this, block](int position) { ShowBlockAccess(block, position); });
    }
    connect(accessLists_[3], &QComboBox::currentIndexChanged, this,
            [this] { ShowTrailerAccess(); });
}

QWidget* CDlgMifareOne::Item(int id) const {
    if (QWidget* widget = Controls().Get(id)) {
        return widget;
    }
    return accessGroup_->findChild<QWidget*>(ControlName(id));
}

void CDlgMifareOne::CreateAccessGrid() {
    accessGroup_ = Control<QGroupBox>(IDC_ACCESS_GROUP);
    new AccessGridLines(accessGroup_);
    for (const GridCell& cell : kGridLabels) {
        auto* label =
            new QLabel(cell.text ? tr(cell.text) : QString(), accessGroup_);
        label->setObjectName(ControlName(cell.id));
        label->setAlignment(cell.id == IDC_ACCESS_TRAILER_HEADING ? Qt::AlignLeft | Qt::AlignVCenter
                                                                  : Qt::AlignCenter);
        label->setGeometry(cell.x, cell.y, cell.w, cell.h);
    }
    int i = 0;
    for (const GridCell& cell : kGridLists) {
        auto* list = new QComboBox(accessGroup_);
        list->setObjectName(ControlName(cell.id));
        list->setGeometry(cell.x, cell.y, cell.w, cell.h);
        accessLists_[i++] = list;
    }
}

// ---- card search, block groups -----------------------------------------------------------

namespace {

// Logs a failed card command and, after a refusal, that the card must be found again.
void ReportCardFailure(uint32_t status, const QString& what) {
    pages::ReportOutcome(status, what);
    pages::ReportRefusalHint(status);
}

QString HexOf(const uint8_t* bytes, int count) {
    return BytesToHexQStr(bytes, static_cast<uint32_t>(count));
}

cards::KeySlot SlotOf(const CDlgMifareOne::AuthResult& auth) {
    return auth.keyType == kAuthKeyB ? cards::KeySlot::B : cards::KeySlot::A;
}

QString BlockList(const std::vector<int>& blocks) {
    QStringList numbers;
    for (int b : blocks) {
        numbers << QString::number(b);
    }
    return numbers.join(QStringLiteral(", "));
}

QString AccessCellText(cards::Access access) {
    return QCoreApplication::translate(cards::kAccessTextContext, cards::AccessText(access));
}

}  // namespace

void CDlgMifareOne::OnSearchCard() {
    auto* uid = Control<QLineEdit>(IDC_UID);
    auto* info = Control<QLabel>(IDC_CARD_INFO);
    uid->clear();
    info->clear();
    repaint();

    TypeACardInfo card{};
    const uint32_t status = RF_14443A_Find(0, &card);
    if (status != RF_OK) {
        pages::ReportStatus(status);
        return;
    }
    uid->setText(BytesToHexQStr(card.uid, card.uidLength));
    char text[32];
    std::snprintf(text, sizeof text, "ATQA:%02X%02X; SAK=%02X", card.atqa[0], card.atqa[1],
                  card.sak);
    info->setText(QString::fromLatin1(text));
    pages::ReportOutcome(status, tr("card found, UID %1").arg(uid->text()));
}

void CDlgMifareOne::FillViewList(const BlockGroup& group) {
    auto* list = Control<QComboBox>(group.viewList);
    const int sector = GroupSector(group);
    const QSignalBlocker quiet(list);
    list->clear();
    const int views = sector < 0 ? 1 : cards::SectorViewCount(sector);
    for (int v = 0; v < views; ++v) {
        list->addItem(views == 1 ? tr("0-3") : tr("%1-%2,15").arg(3 * v).arg(3 * v + 2));
    }
    list->setCurrentIndex(0);
    list->setEnabled(views > 1);
}

int CDlgMifareOne::GroupSector(const BlockGroup& group) const {
    return Control<QComboBox>(group.lower ? 1046 : 1034)->currentIndex();
}

int CDlgMifareOne::GroupBlock(const BlockGroup& group, int row) const {
    const int view = std::max(0, Control<QComboBox>(group.viewList)->currentIndex());
    return cards::ViewRowBlock(GroupSector(group), view, row);
}

CDlgMifareOne::AuthResult CDlgMifareOne::SelectedKey(int keyBoxId) {
    const KeyBinding* binding = nullptr;
    for (const KeyBinding& b : kKeyBindings) {
        if (b.keyBox == keyBoxId) {
            binding = &b;
        }
    }
    if (binding == nullptr) {
        return {RF_FAIL, 0};
    }
    const int sector = Control<QComboBox>(binding->sectorList)->currentIndex();
    // Only six bytes of hex the operator typed reach the reader; blanks between them are fine.
    const QString text = Control<QLineEdit>(keyBoxId)->text();
    AuthResult result{RF_FAIL, sector};
    const QString problem = pages::HexProblem(tr("Key"), text, 6);
    if (!problem.isEmpty()) {
        const bool badDigit = pages::HexDigitCount(text) == 12;
        ShowMessage(this, badDigit ? problem : tr(kKeyLengthWrong), {},
                    MsgButtons::Ok, MsgIcon::Warning);
        return result;
    }
    int32_t count = 0;
    HexStrToBytes(text, std::span(result.key), &count);
    result.keyType = Control<QRadioButton>(binding->keyARadio)->isChecked() ? kAuthKeyA : kAuthKeyB;
    result.keyValid = sector >= 0;
    return result;
}

uint32_t CDlgMifareOne::Authenticate(AuthResult& key) {
    key.status = key.keyValid ? RF_M1_AuthSector(
                                    static_cast<uint32_t>(cards::FirstBlockOfSector(key.sector)),
                                    key.keyType, kKeyInCommand, key.key.data())
                              : RF_FAIL;
    return key.status;
}

CDlgMifareOne::AuthResult CDlgMifareOne::AuthSelectedSector(int keyBoxId) {
    AuthResult result = SelectedKey(keyBoxId);
    Authenticate(result);
    return result;
}

void CDlgMifareOne::ReadSector(const BlockGroup& group) {
    const int boxes[6] = {group.rowBoxes[0], group.rowBoxes[1], group.rowBoxes[2],
                          group.keyABox,     group.accessBox,   group.keyBBox};
    for (int id : boxes) {
        Control<QLineEdit>(id)->clear();
    }
    SectorImage& image = images_[group.lower ? 1 : 0];
    image = {};
    repaint();

    // The lower group searches first (so its reads work after a refusal); both report every
    // failure.
    if (group.lower) {
        TypeACardInfo card{};
        const uint32_t status = RF_14443A_Find(1, &card);
        if (status != RF_OK) {
            pages::ReportStatus(status);
            return;
        }
    }
    const AuthResult auth = AuthSelectedSector(group.keyBox);
    const QString what = tr("read sector %1").arg(auth.sector);
    if (auth.status != RF_OK) {
        ReportCardFailure(auth.status, what);
        return;
    }
    uint8_t sector[4 * kBlockBytes];
    int blocks[4];
    for (int row = 0; row < 4; ++row) {
        blocks[row] = GroupBlock(group, row);
    }
    if (cards::BlocksInSector(auth.sector) == 4) {
        const uint32_t status = RF_M1_ReadBlock(static_cast<uint32_t>(blocks[0]), sector, 4);
        if (status != RF_OK) {
            ReportCardFailure(status, what);
            return;
        }
    } else {
        // Row by row: a view of a sixteen-block sector is not one aligned group of four.
        for (int row = 0; row < 4; ++row) {
            const uint32_t status =
                RF_M1_ReadBlock(static_cast<uint32_t>(blocks[row]), sector + kBlockBytes * row, 1);
            if (status != RF_OK) {
                ReportCardFailure(
                    status, tr("read block %1 (sector %2)").arg(blocks[row]).arg(auth.sector));
                return;
            }
        }
    }
    struct Range {
        int offset, length;
    };
    constexpr Range kImage[6] = {{0, 16}, {16, 16}, {32, 16}, {48, 6}, {54, 4}, {58, 6}};
    for (int i = 0; i < 6; ++i) {
        Control<QLineEdit>(boxes[i])->setText(HexOf(sector + kImage[i].offset, kImage[i].length));
    }
    image = {true, auth.sector, cards::PlaceholdersOf(sector + 3 * kBlockBytes, SlotOf(auth))};
    if (group.lower) {
        DecodeAccessBits(sector[55], sector[56]);
    }
    pages::ReportOutcome(RF_OK, tr("read sector %1 (blocks %2, %3, %4, %5)")
                                    .arg(auth.sector)
                                    .arg(blocks[0])
                                    .arg(blocks[1])
                                    .arg(blocks[2])
                                    .arg(blocks[3]));
}

bool CDlgMifareOne::TrailerToWrite(const BlockGroup& group, const AuthResult& auth,
                                   uint8_t* block) {
    const QString text = Control<QLineEdit>(group.keyABox)->text() +
                         Control<QLineEdit>(group.accessBox)->text() +
                         Control<QLineEdit>(group.keyBBox)->text();
    uint8_t typed[kBlockBytes];
    int32_t count = 0;
    HexStrToBytes(text, std::span(typed), &count);
    cards::Key typedA{}, typedB{};
    std::copy_n(typed, 6, typedA.begin());
    std::copy_n(typed + 10, 6, typedB.begin());
    // What the card showed in place of hidden keys counts only for the sector it was read from.
    const SectorImage& image = images_[group.lower ? 1 : 0];
    cards::TrailerReadBack shown;
    if (image.valid && image.sector == auth.sector) {
        shown = image.placeholders;
    }
    const cards::ResolvedTrailerKeys keys =
        cards::ResolveTrailerKeys({typedA, shown.keyA}, {typedB, shown.keyB},
                                  cards::Authentication{SlotOf(auth), auth.key});
    if (!keys.a.Known() || !keys.b.Known()) {
        const bool keyA = !keys.a.Known();
        const QString message =
            keyA ? tr("The card never reveals key A: the KEY A box still holds what the "
                      "read returned in its place (%1). Type key A before writing the "
                      "trailer of sector %2.")
                 : tr("The access bits hide key B: the KEY B box still holds what the read "
                      "returned in its place (%1). Type key B before writing the trailer of "
                      "sector %2.");
        ShowMessage(this, message.arg(HexOf(keyA ? typedA.data() : typedB.data(), 6)).arg(auth.sector),
                    {}, MsgButtons::Ok, MsgIcon::Warning);
        pages::ReportOutcome(RF_FAIL, (keyA ? tr("trailer of sector %1 not written: key A unknown")
                                            : tr("trailer of sector %1 not written: key B unknown"))
                                          .arg(auth.sector));
        return false;
    }
    const std::array<uint8_t, kBlockBytes> trailer = cards::ComposeTrailer(keys, typed);
    std::copy(trailer.begin(), trailer.end(), block);
    const auto note = [](const cards::ResolvedKey& key) {
        return key.origin == cards::KeyOrigin::Authenticated
                   ? tr(" (the key that authenticated this sector)")
                   : QString();
    };
    const int address = cards::TrailerBlockOfSector(auth.sector);
    QString question = tr("Write the trailer of sector %1 (block %2)?\n\nKey A: %3%4\n"
                          "Access bytes: %5\nKey B: %6%7")
                           .arg(auth.sector)
                           .arg(address)
                           .arg(HexOf(block, 6), note(keys.a), HexOf(block + 6, 4),
                                HexOf(block + 10, 6), note(keys.b));
    const cards::TrailerWriteAssessment risk = cards::AssessTrailerWrite(block, auth.sector);
    bool confirmed = false;
    if (risk.Irreversible()) {
        // Irreversible: "No" is the default and the text names what becomes permanent.
        question = TrailerRiskText(risk) + QStringLiteral("\n\n") + question;
        confirmed = ConfirmIrreversible(this, question);
    } else {
        confirmed =
            ShowMessage(this, question, {}, MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes;
    }
    if (!confirmed) {
        AppendInfo(tr("Trailer of sector %1 not written: cancelled.").arg(auth.sector));
    }
    return confirmed;
}

QString CDlgMifareOne::TrailerRiskText(const cards::TrailerWriteAssessment& risk) {
    const QString bytes = HexOf(risk.accessBytes.data(), 3);
    const QString bits = QString::fromStdString(cards::AccessListEntryText(risk.trailerPosition));
    QStringList lost;
    if (!risk.unreadable.empty()) {
        lost << tr("Blocks that can never be read again: %1.").arg(BlockList(risk.unreadable));
    }
    if (!risk.unwritable.empty()) {
        lost << tr("Blocks that can never be written again: %1.").arg(BlockList(risk.unwritable));
    }
    QString text;
    switch (risk.risk) {
        case cards::TrailerWriteRisk::None:
            return {};
        case cards::TrailerWriteRisk::SectorLost:
            return tr("The access bytes %1 are not a valid encoding: the inverted bits do not "
                      "match the plain bits.\nThe card will block sector %2 for good: all its "
                      "blocks, key A and key B included, can never be read or written again.")
                .arg(bytes)
                .arg(risk.sector);
        case cards::TrailerWriteRisk::TrailerFrozen:
            text = tr("Trailer access bits C1 C2 C3 = %1 make the trailer of sector %2 "
                      "unwritable for good: key A, the access bits and key B can never be "
                      "changed again, so the access conditions of all its blocks stay as "
                      "written.")
                       .arg(bits)
                       .arg(risk.sector);
            break;
        case cards::TrailerWriteRisk::BlocksLost:
            text = tr("The access bytes %1 (trailer C1 C2 C3 = %2) can never be changed again in "
                      "sector %3.")
                       .arg(bytes, bits)
                       .arg(risk.sector);
            break;
    }
    lost.prepend(text);
    return lost.join(QLatin1Char('\n'));
}

void CDlgMifareOne::WriteGroupBlock(const BlockGroup& group, int row) {
    const int sector = GroupSector(group);
    const int address = GroupBlock(group, row);
    const QString what = tr("write block %1 (sector %2)").arg(address).arg(sector);
    // Only a whole block the operator typed is sent: nothing is padded or cut.
    const QString text = row < 3 ? Control<QLineEdit>(group.rowBoxes[row])->text()
                                 : Control<QLineEdit>(group.keyABox)->text() +
                                       Control<QLineEdit>(group.accessBox)->text() +
                                       Control<QLineEdit>(group.keyBBox)->text();
    const QString field = row < 3 ? tr("Block %1").arg(address) : tr("Trailer %1").arg(address);
    const QString problem = pages::HexProblem(field, text, kBlockBytes);
    if (!problem.isEmpty()) {
        pages::ReportOutcome(RF_FAIL, problem);
        return;
    }
    AuthResult auth = SelectedKey(group.keyBox);
    if (!auth.keyValid) {
        ReportCardFailure(RF_FAIL, what);
        return;
    }
    // A trailer is confirmed before anything reaches the card.
    uint8_t block[kBlockBytes];
    int32_t count = 0;
    if (row < 3) {
        HexStrToBytes(text, std::span(block), &count);
    } else if (!TrailerToWrite(group, auth, block)) {
        return;
    }
    if (Authenticate(auth) != RF_OK) {
        ReportCardFailure(auth.status, what);
        return;
    }
    const uint32_t status = RF_M1_WriteBlock(static_cast<uint32_t>(address), block, 1);
    if (status != RF_OK) {
        ReportCardFailure(status, what);
        return;
    }
    pages::ReportOutcome(status, what);
}

// ---- value group ---------------------------------------------------------------------------

void CDlgMifareOne::FillValueBlockLists() {
    // The trailer is left out; block 0 of sector 0 holds the manufacturer data.
    const int sector = std::max(0, Control<QComboBox>(IDC_VALUE_SECTOR)->currentIndex());
    const int first = sector == 0 ? 1 : 0;
    auto* source = Control<QComboBox>(IDC_VALUE_BLOCK);
    auto* target = Control<QComboBox>(IDC_BACKUP_TARGET);
    source->clear();
    target->clear();
    for (int block = first; block < cards::SectorDataBlocks(sector); ++block) {
        source->addItem(QString::number(block));
        target->addItem(QString::number(block));
    }
    source->setCurrentIndex(0);
    target->setCurrentIndex(1);
}

bool CDlgMifareOne::DecimalShown() const {
    return Control<QCheckBox>(IDC_DEC)->isChecked();
}

void CDlgMifareOne::ShowValue(uint32_t value) {
    Control<QLineEdit>(IDC_VALUE)->setText(ValueText(value));
}

QString CDlgMifareOne::ValueText(uint32_t value) const {
    return QString::fromStdString(DecimalShown() ? memory::FormatValueDec(value)
                                                 : memory::FormatValueHex(value));
}

QString CDlgMifareOne::ValueBlockName(uint32_t block) const {
    return tr("value block %1 (sector %2)")
        .arg(block)
        .arg(cards::SectorOfBlock(static_cast<int>(block)));
}

bool CDlgMifareOne::AuthValueBlock(uint32_t* block) {
    Control<QLineEdit>(IDC_VALUE)->clear();
    repaint();
    const AuthResult auth = AuthSelectedSector(IDC_VALUE_KEY);
    const int sector = std::max(0, auth.sector);
    *block = static_cast<uint32_t>(Control<QComboBox>(IDC_VALUE_BLOCK)->currentText().toInt() +
                                   cards::FirstBlockOfSector(sector));
    if (auth.status != RF_OK) {
        ReportCardFailure(auth.status, tr("authenticate sector %1").arg(auth.sector));
        return false;
    }
    return true;
}

void CDlgMifareOne::OnValueInit() {
    uint32_t block = 0;
    if (!AuthValueBlock(&block)) {
        return;
    }
    const uint32_t status = RF_M1_ValueInit(block, 0);
    const QString what = tr("initialise %1 to %2").arg(ValueBlockName(block), ValueText(0));
    if (status != RF_OK) {
        ReportCardFailure(status, what);
        return;
    }
    ShowValue(0);
    pages::ReportOutcome(status, what);
}

void CDlgMifareOne::OnValueRead() {
    uint32_t block = 0;
    if (!AuthValueBlock(&block)) {
        return;
    }
    int32_t value = 0;
    const uint32_t status = RF_M1_ValueRead(block, &value);
    if (status != RF_OK) {
        ReportCardFailure(status, tr("read %1").arg(ValueBlockName(block)));
        return;
    }
    ShowValue(static_cast<uint32_t>(value));
    pages::ReportOutcome(status,
                         tr("read %1: value %2")
                             .arg(ValueBlockName(block), ValueText(static_cast<uint32_t>(value))));
}

void CDlgMifareOne::OnValueChange(bool increase) {
    uint32_t block = 0;
    if (!AuthValueBlock(&block)) {
        return;
    }
    // The operand is read in the radix the boxes show.
    const QString text = Control<QLineEdit>(IDC_OPERAND)->text();
    uint32_t operand = 0;
    if (DecimalShown()) {
        operand = static_cast<uint32_t>(memory::ParseSignedDecimal(text.toStdString()));
    } else {
        HexStrToUInt(pages::WithoutBlanks(text), &operand);
    }
    const int32_t amount = static_cast<int32_t>(operand);
    const uint32_t status =
        increase ? RF_M1_ValueIncrement(block, amount) : RF_M1_ValueDecrement(block, amount);
    const QString what = (increase ? tr("increase %1 by %2") : tr("decrease %1 by %2"))
                             .arg(ValueBlockName(block), ValueText(operand));
    if (status != RF_OK) {
        ReportCardFailure(status, what);
        return;
    }
    int32_t value = 0;
    const uint32_t readStatus = RF_M1_ValueRead(block, &value);
    if (readStatus != RF_OK) {
        pages::ReportOutcome(status, what);
        ReportCardFailure(readStatus, tr("read %1").arg(ValueBlockName(block)));
        return;
    }
    ShowValue(static_cast<uint32_t>(value));
    pages::ReportOutcome(status,
                         tr("%1: value now %2").arg(what, ValueText(static_cast<uint32_t>(value))));
}

void CDlgMifareOne::OnValueBackup() {
    const int source = Control<QComboBox>(IDC_VALUE_BLOCK)->currentText().toInt();
    const int target = Control<QComboBox>(IDC_BACKUP_TARGET)->currentText().toInt();
    if (source == target) {
        ShowMessage(this, tr(kBackupSameBlock), {}, MsgButtons::Ok,
                    MsgIcon::Warning);
        return;
    }
    const AuthResult auth = AuthSelectedSector(IDC_VALUE_KEY);
    const int first = cards::FirstBlockOfSector(std::max(0, auth.sector));
    const QString what = tr("back up value block %1 to block %2 (sector %3)")
                             .arg(source + first)
                             .arg(target + first)
                             .arg(auth.sector);
    if (auth.status != RF_OK) {
        ReportCardFailure(auth.status, what);
        ShowMessage(this, tr(kBackupFailed), {}, MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    const uint32_t status = RF_M1_ValueBackup(static_cast<uint32_t>(source + first),
                                              static_cast<uint32_t>(target + first));
    if (status == RF_OK) {
        pages::ReportOutcome(status, what);
        ShowMessage(this, tr(kBackupDone), {}, MsgButtons::Ok, MsgIcon::Information);
    } else {
        ReportCardFailure(status, what);
        ShowMessage(this, tr(kBackupFailed), {}, MsgButtons::Ok, MsgIcon::Warning);
    }
}

void CDlgMifareOne::OnRadixToggled(bool decimal) {
    auto* valueBox = Control<QLineEdit>(IDC_VALUE);
    auto* operandBox = Control<QLineEdit>(IDC_OPERAND);
    const QString valueText = valueBox->text();
    const QString operandText = operandBox->text();
    if (decimal) {
        uint32_t value = 0;
        uint32_t operand = 0;
        HexStrToUInt(valueText, &value);
        HexStrToUInt(operandText, &operand);
        // A decimal value needs up to eleven characters ("-2147483648"); typing stays at eight
        // in hex.
        valueBox->setMaxLength(11);
        valueBox->setText(QString::fromStdString(memory::FormatValueDec(value)));
        operandBox->setText(QString::fromStdString(memory::FormatValueDec(operand)));
    } else {
        const auto value =
            static_cast<uint32_t>(memory::ParseSignedDecimal(valueText.toStdString()));
        const auto operand =
            static_cast<uint32_t>(memory::ParseSignedDecimal(operandText.toStdString()));
        valueBox->setText(QString::fromStdString(memory::FormatValueHex(value)));
        valueBox->setMaxLength(8);
        operandBox->setText(QString::fromStdString(memory::FormatOperandHex(operand)));
    }
}

// ---- access conditions ---------------------------------------------------------------------

void CDlgMifareOne::ShowBlockAccess(int block, int position) {
    const cards::DataBlockAccess access = cards::DataBlockAccessFor(position);
    const cards::Access cells[4] = {access.read, access.write, access.increment,
                                      access.decrement};
    for (int i = 0; i < 4; ++i) {
        static_cast<QLabel*>(Item(kBlockCells[block][i]))
            ->setText(AccessCellText(cells[i]));
    }
    ComposeAccessBits();
}

void CDlgMifareOne::ShowTrailerAccess() {
    const cards::TrailerAccess access =
        cards::TrailerAccessFor(accessLists_[3]->currentIndex());
    const cards::Access cells[6] = {access.keyARead,  access.keyAWrite, access.bitsRead,
                                      access.bitsWrite, access.keyBRead,  access.keyBWrite};
    for (int i = 0; i < 6; ++i) {
        static_cast<QLabel*>(Item(kTrailerCells[i]))
            ->setText(AccessCellText(cells[i]));
    }
    ComposeAccessBits();
}

void CDlgMifareOne::ComposeAccessBits() {
    // While the lower "ReadSector" is at work (it holds the focus) the access box keeps the
    // bytes the card delivered.
    if (decoding_ || QApplication::focusWidget() == Item(IDC_LOWER_READ_SECTOR)) {
        return;
    }
    cards::AccessPositions positions{};
    for (int i = 0; i < 4; ++i) {
        positions[i] = accessLists_[i]->currentIndex();
    }
    Control<QLineEdit>(IDC_LOWER_ACCESS_BOX)
        ->setText(QString::fromStdString(cards::ComposeAccessText(positions)));
}

void CDlgMifareOne::DecodeAccessBits(uint8_t byte7, uint8_t byte8) {
    const cards::AccessPositions positions = cards::DecodeAccessPositions(byte7, byte8);
    decoding_ = true;
    for (int block = 0; block < 4; ++block) {
        {
            const QSignalBlocker quiet(accessLists_[block]);
            accessLists_[block]->setCurrentIndex(positions[block]);
        }
        if (block < 3) {
            ShowBlockAccess(block, positions[block]);
        } else {
            ShowTrailerAccess();
        }
    }
    decoding_ = false;
}
