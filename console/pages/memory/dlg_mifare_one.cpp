#include "dlg_mifare_one.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include "card_dump.h"
#include "card_ops.h"
#include "lumarc.h"
#include "memory_text.h"
#include "pages/common/hex_input.h"
#include "pages/common/status_report.h"
#include "pages/memory/mifare_one_layout.h"
#include "shell/hex.h"
#include "shell/message_box.h"
#include "shell/result_log.h"

namespace {

constexpr int kBlockBytes = 16;
// Key types and the key mode of RF_M1_AuthSector.
constexpr uint32_t kAuthKeyA = 0x60;
constexpr uint32_t kAuthKeyB = 0x61;
constexpr uint32_t kKeyInCommand = 0x80;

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
    {memory::kUpperKey, memory::kUpperKeyA, memory::kUpperSector},
    {memory::kLowerKey, memory::kLowerKeyA, memory::kLowerSector},
    {memory::kValueKey, memory::kValueKeyA, memory::kValueSector},
};

}  // namespace

const CDlgMifareOne::BlockGroup CDlgMifareOne::kUpperGroup = {
    false,
    memory::kUpperKey,
    memory::kUpperSector,
    memory::kUpperReadSector,
    {memory::kUpperRow0, memory::kUpperRow1, memory::kUpperRow2},
    memory::kUpperTrailerKeyA,
    memory::kUpperTrailerAccess,
    memory::kUpperTrailerKeyB,
    {memory::kUpperWrite0, memory::kUpperWrite1, memory::kUpperWrite2, memory::kUpperWrite3},
    memory::kUpperView,
    {memory::kUpperBlockLabel0, memory::kUpperBlockLabel1, memory::kUpperBlockLabel2,
     memory::kUpperBlockLabel3}};
const CDlgMifareOne::BlockGroup CDlgMifareOne::kLowerGroup = {
    true,
    memory::kLowerKey,
    memory::kLowerSector,
    memory::kLowerReadSector,
    {memory::kLowerRow0, memory::kLowerRow1, memory::kLowerRow2},
    memory::kLowerTrailerKeyA,
    memory::kLowerTrailerAccess,
    memory::kLowerTrailerKeyB,
    {memory::kLowerWrite0, memory::kLowerWrite1, memory::kLowerWrite2, memory::kLowerWrite3},
    memory::kLowerView,
    {memory::kLowerBlockLabel0, memory::kLowerBlockLabel1, memory::kLowerBlockLabel2,
     memory::kLowerBlockLabel3}};

CDlgMifareOne::CDlgMifareOne(QWidget* host)
    : CPageBase(host, QStringLiteral("MIFARE One"),
                QSize(memory::kMifareOnePageWidth, memory::kMifareOnePageHeight)) {
    BuildTable(memory::MifareOneLayout());
    for (int id :
         {memory::kUpperGroup, memory::kLowerGroup, memory::kValueGroup, memory::kAccessGroup}) {
        ApplyPageLook(Item(id));
    }
    accessGrid_ = new memory::AccessConditionsGrid(Control<QGroupBox>(memory::kAccessGroup));

    // Sector lists (the card's own sectors: 0-31 of four blocks, 32-39 of sixteen), value block
    // lists.
    for (int id : {memory::kUpperSector, memory::kLowerSector, memory::kValueSector}) {
        auto* list = Control<QComboBox>(id);
        for (int n = 0; n < cards::SectorCount(cards::CardType::Mifare4K); ++n) {
            list->addItem(QString::number(n));
        }
        list->setCurrentIndex(0);
    }
    FillValueBlockLists();

    for (int id : {memory::kUpperKeyA, memory::kLowerKeyA, memory::kValueKeyA}) {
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
        LabelRows(*group);
        EnableWrites(*group);
    }
    Control<QLineEdit>(memory::kValue)->setMaxLength(8);
    Control<QLineEdit>(memory::kValue)->setText(QStringLiteral("00000000"));
    Control<QLineEdit>(memory::kOperand)->setText(QStringLiteral("0"));

    const QString key = InitialKeyText();
    for (const KeyBinding& binding : kKeyBindings) {
        auto* box = Control<QLineEdit>(binding.keyBox);
        box->setText(key);
        pages::LimitHexDigits(box, 12);
    }

    connect(accessGrid_, &memory::AccessConditionsGrid::PositionsChanged, this,
            [this] { ComposeAccessBits(); });
    ComposeAccessBits();

    // Handlers.
    connect(Control<QPushButton>(memory::kSearchCard), &QPushButton::clicked, this,
            [this] { OnSearchCard(); });
    for (const BlockGroup* group : {&kUpperGroup, &kLowerGroup}) {
        connect(Control<QPushButton>(group->readSector), &QPushButton::clicked, this,
                [this, group] { ReadSector(*group); });
        for (int row = 0; row < 4; ++row) {
            connect(Control<QPushButton>(group->writeButtons[row]), &QPushButton::clicked, this,
                    [this, group, row] { WriteGroupBlock(*group, row); });
        }
        connect(Control<QComboBox>(group->sectorList), &QComboBox::currentIndexChanged, this,
                [this, group] {
                    FillViewList(*group);
                    ForgetRows(*group);
                });
        connect(Control<QComboBox>(group->viewList), &QComboBox::currentIndexChanged, this,
                [this, group] { ForgetRows(*group); });
    }
    connect(Control<QComboBox>(memory::kValueSector), &QComboBox::currentIndexChanged, this,
            [this] { FillValueBlockLists(); });
    connect(Control<QCheckBox>(memory::kDecimal), &QCheckBox::clicked, this,
            [this](bool checked) { OnRadixToggled(checked); });
    connect(Control<QPushButton>(memory::kValueInit), &QPushButton::clicked, this,
            [this] { OnValueInit(); });
    connect(Control<QPushButton>(memory::kValueRead), &QPushButton::clicked, this,
            [this] { OnValueRead(); });
    connect(Control<QPushButton>(memory::kValueIncrease), &QPushButton::clicked, this,
            [this] { OnValueChange(true); });
    connect(Control<QPushButton>(memory::kValueDecrease), &QPushButton::clicked, this,
            [this] { OnValueChange(false); });
    connect(Control<QPushButton>(memory::kBackup), &QPushButton::clicked, this,
            [this] { OnValueBackup(); });
}

QWidget* CDlgMifareOne::Item(int id) const {
    if (QWidget* widget = Controls().Get(id)) {
        return widget;
    }
    return accessGrid_->findChild<QWidget*>(ControlName(id));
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

}  // namespace

void CDlgMifareOne::OnSearchCard() {
    auto* uid = Control<QLineEdit>(memory::kUid);
    auto* info = Control<QLabel>(memory::kCardInfo);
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
    // The search answers for any Type A card: say which one it is, and when this page cannot
    // work with it.
    const std::optional<cards::CardType> type = cards::TypeACardType(card.sak);
    if (type == cards::CardType::Mifare1K || type == cards::CardType::Mifare4K) {
        pages::ReportOutcome(
            status, tr("%1 card found, UID %2")
                        .arg(QString::fromLatin1(cards::CardTypeTitle(*type)), uid->text()));
        return;
    }
    const QString kind =
        type ? tr("an %1 card").arg(QString::fromLatin1(cards::CardTypeTitle(*type)))
             : tr("a card of unknown type (SAK %1)").arg(HexOf(&card.sak, 1));
    pages::ReportOutcome(
        status, tr("card found, UID %1: %2, not a MIFARE One card").arg(uid->text(), kind));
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

void CDlgMifareOne::ForgetRows(const BlockGroup& group) {
    for (int id : {group.rowBoxes[0], group.rowBoxes[1], group.rowBoxes[2], group.keyABox,
                   group.accessBox, group.keyBBox}) {
        Control<QLineEdit>(id)->clear();
    }
    images_[group.lower ? 1 : 0] = {};
    LabelRows(group);
    EnableWrites(group);
}

void CDlgMifareOne::EnableWrites(const BlockGroup& group) {
    const bool read = images_[group.lower ? 1 : 0].valid;
    for (int id : group.writeButtons) {
        auto* button = Control<QPushButton>(id);
        button->setEnabled(read);
        button->setToolTip(read ? QString()
                                : tr("Read the sector first: only rows read from the card "
                                     "can be written back."));
    }
}

void CDlgMifareOne::LabelRows(const BlockGroup& group) {
    for (int row = 0; row < 4; ++row) {
        auto* label = Control<QLabel>(group.blockLabels[row]);
        const int block = GroupBlock(group, row);
        label->setText(QString::number(block));
        label->setToolTip(tr("Block %1").arg(block));
    }
}

int CDlgMifareOne::GroupSector(const BlockGroup& group) const {
    return Control<QComboBox>(group.sectorList)->currentIndex();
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
        ShowMessage(this, badDigit ? problem : tr(kKeyLengthWrong), {}, MsgButtons::Ok,
                    MsgIcon::Warning);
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
    ForgetRows(group);
    SectorImage& image = images_[group.lower ? 1 : 0];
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
    EnableWrites(group);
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
    const cards::ResolvedTrailerKeys keys = cards::ResolveTrailerKeys(
        {typedA, shown.keyA}, {typedB, shown.keyB}, cards::Authentication{SlotOf(auth), auth.key});
    if (!keys.a.Known() || !keys.b.Known()) {
        const bool keyA = !keys.a.Known();
        const QString message =
            keyA ? tr("The card never reveals key A: the KEY A box still holds what the "
                      "read returned in its place (%1). Type key A before writing the "
                      "trailer of sector %2.")
                 : tr("The access bits hide key B: the KEY B box still holds what the read "
                      "returned in its place (%1). Type key B before writing the trailer of "
                      "sector %2.");
        ShowMessage(this,
                    message.arg(HexOf(keyA ? typedA.data() : typedB.data(), 6)).arg(auth.sector),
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

QString CDlgMifareOne::TrailerKeptText(const cards::TrailerWriteCheck& check,
                                       const uint8_t* written) {
    QStringList kept;
    if (check.accessBits) {
        kept << tr("access bits %1 (written %2)")
                    .arg(HexOf(check.keptAccess.data(), 3), HexOf(written + 6, 3));
    }
    if (check.userByte) {
        kept << tr("byte 9 %1 (written %2)")
                    .arg(HexOf(&check.keptAccess[3], 1), HexOf(written + 9, 1));
    }
    if (check.keyB) {
        kept << tr("key B %1 (written %2)")
                    .arg(HexOf(check.keptKeyB.data(), 6), HexOf(written + 10, 6));
    }
    return kept.join(QStringLiteral(", "));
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
    if (row == 3) {
        // The card writes only the trailer parts its access bits allow and keeps the rest
        // without an error: only a read-back tells.
        uint8_t back[kBlockBytes];
        const uint32_t readStatus = RF_M1_ReadBlock(static_cast<uint32_t>(address), back, 1);
        if (readStatus != RF_OK) {
            ReportCardFailure(readStatus, tr("%1: not read back").arg(what));
            return;
        }
        const QString kept =
            TrailerKeptText(cards::CheckTrailerWritten(block, back, SlotOf(auth)), block);
        if (!kept.isEmpty()) {
            pages::ReportOutcome(RF_FAIL, tr("%1: the card kept its %2").arg(what, kept));
            return;
        }
    }
    pages::ReportOutcome(status, what);
}

// ---- value group ---------------------------------------------------------------------------

void CDlgMifareOne::FillValueBlockLists() {
    // The trailer is left out; block 0 of sector 0 holds the manufacturer data.
    const int sector = std::max(0, Control<QComboBox>(memory::kValueSector)->currentIndex());
    const int first = sector == 0 ? 1 : 0;
    auto* source = Control<QComboBox>(memory::kValueBlock);
    auto* target = Control<QComboBox>(memory::kBackupTarget);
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
    return Control<QCheckBox>(memory::kDecimal)->isChecked();
}

void CDlgMifareOne::ShowValue(uint32_t value) {
    Control<QLineEdit>(memory::kValue)->setText(ValueText(value));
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
    Control<QLineEdit>(memory::kValue)->clear();
    repaint();
    const AuthResult auth = AuthSelectedSector(memory::kValueKey);
    const int sector = std::max(0, auth.sector);
    *block = static_cast<uint32_t>(Control<QComboBox>(memory::kValueBlock)->currentText().toInt() +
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

bool CDlgMifareOne::ParseOperand(int32_t* amount, QString* problem) const {
    const QString field = tr("Operate");
    const QString text = Control<QLineEdit>(memory::kOperand)->text().trimmed();
    if (text.isEmpty()) {
        *problem = tr("%1: no amount given.").arg(field);
        return false;
    }
    if (DecimalShown()) {
        static const QRegularExpression kDecimal(QStringLiteral("^[+-]?[0-9]+$"));
        if (!kDecimal.match(text).hasMatch()) {
            *problem = tr("%1: '%2' is not a decimal number.").arg(field, text);
            return false;
        }
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok, 10);
        if (!ok || value < std::numeric_limits<int32_t>::min() ||
            value > std::numeric_limits<int32_t>::max()) {
            *problem = tr("%1: %2 is out of range (%3 to %4).")
                           .arg(field, text)
                           .arg(std::numeric_limits<int32_t>::min())
                           .arg(std::numeric_limits<int32_t>::max());
            return false;
        }
        *amount = static_cast<int32_t>(value);
        return true;
    }
    const QString digits = pages::WithoutBlanks(text);
    for (QChar c : digits) {
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F) {
            *problem = tr("%1: '%2' is not a hex digit.").arg(field, QString(c));
            return false;
        }
    }
    if (digits.size() > 8) {
        *problem = tr("%1: %2 hex digits, at most 8 (32 bits).").arg(field).arg(digits.size());
        return false;
    }
    uint32_t value = 0;
    HexStrToUInt(digits, &value);
    *amount = static_cast<int32_t>(value);
    return true;
}

void CDlgMifareOne::OnValueChange(bool increase) {
    // The operand is read in the radix the boxes show; nothing reaches the card unless it is a
    // whole 32-bit amount.
    int32_t amount = 0;
    QString problem;
    if (!ParseOperand(&amount, &problem)) {
        pages::ReportOutcome(RF_FAIL, problem);
        return;
    }
    uint32_t block = 0;
    if (!AuthValueBlock(&block)) {
        return;
    }
    const auto operand = static_cast<uint32_t>(amount);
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
    const int source = Control<QComboBox>(memory::kValueBlock)->currentText().toInt();
    const int target = Control<QComboBox>(memory::kBackupTarget)->currentText().toInt();
    if (source == target) {
        ShowMessage(this, tr(kBackupSameBlock), {}, MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    const AuthResult auth = AuthSelectedSector(memory::kValueKey);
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
    auto* valueBox = Control<QLineEdit>(memory::kValue);
    auto* operandBox = Control<QLineEdit>(memory::kOperand);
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

void CDlgMifareOne::ComposeAccessBits() {
    // While the lower "ReadSector" is at work (it holds the focus) the access box keeps the
    // bytes the card delivered.
    if (QApplication::focusWidget() == Item(memory::kLowerReadSector)) {
        return;
    }
    Control<QLineEdit>(memory::kLowerTrailerAccess)
        ->setText(QString::fromStdString(cards::ComposeAccessText(accessGrid_->Positions())));
}

void CDlgMifareOne::DecodeAccessBits(uint8_t byte7, uint8_t byte8) {
    accessGrid_->SetPositions(cards::DecodeAccessPositions(byte7, byte8));
}
