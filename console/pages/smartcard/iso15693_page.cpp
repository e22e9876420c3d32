#include "iso15693_page.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "lumarc.h"
#include "shell/hex.h"
#include "shell/message_box.h"
#include "shell/result_log.h"

namespace {

enum : int {
    kCaption = 1152,
    kUidBox = 1115,
    kInventory = 1113,
    kInformation = 1123,
    kDsfidBox = 1118,
    kWriteDsfid = 1013,
    kLockDsfid = 1014,
    kAfiBox = 1119,
    kWriteAfi = 1015,
    kLockAfi = 1016,
    kBlockList = 1121,
    kWriteBlock = 1017,
    kLockBlock = 1125,
    kReadAll = 1124,
};

// The DSFID and AFI "Lock" buttons have no action: the console does not lock those bytes.
constexpr ControlSpec kControls[] = {
    {kCaption, Ctl::Static, QT_TRANSLATE_NOOP("CDlgISO15693", "ISO15693"), 35, 18, 89, 8},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgISO15693", "UID"), 15, 67, 13, 8},
    {kUidBox, Ctl::Edit, nullptr, 35, 65, 89, 14},
    {kInventory, Ctl::DefButton, QT_TRANSLATE_NOOP("CDlgISO15693", "Inventory"), 35, 86, 89, 16},
    {kInformation, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Information"), 35, 107, 89, 16},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgISO15693", "DSFID"), 11, 138, 21, 8},
    {kDsfidBox, Ctl::Edit, nullptr, 35, 134, 89, 14},
    {kWriteDsfid, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Write"), 35, 155, 56, 16},
    {kLockDsfid, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Lock"), 99, 155, 25, 16},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgISO15693", "AFI"), 16, 185, 13, 8},
    {kAfiBox, Ctl::Edit, nullptr, 35, 182, 89, 14},
    {kWriteAfi, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Write"), 35, 203, 56, 16},
    {kLockAfi, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Lock"), 99, 203, 25, 16},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgISO15693", "Block"), 11, 233, 21, 8},
    {kBlockList, Ctl::DropList, nullptr, 35, 230, 89, 164},
    {kWriteBlock, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Write"), 35, 250, 56, 16},
    {kLockBlock, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Lock"), 99, 250, 25, 16},
    {kReadAll, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Read All Blocks"), 35, 271, 89, 16},
};

constexpr int kBlocks = CHighestBlock::kGridBlocks;

}  // namespace

CDlgISO15693::CDlgISO15693(QWidget* host)
    : CPageBase(host, QStringLiteral("ISO15693"), QSize(577, 350)) {
    BuildTable(kControls);
    uidBox_ = Control<QLineEdit>(kUidBox);
    dsfidBox_ = Control<QLineEdit>(kDsfidBox);
    afiBox_ = Control<QLineEdit>(kAfiBox);
    blockList_ = Control<QComboBox>(kBlockList);
    BuildGrid();

    auto bind = [this](int id, void (CDlgISO15693::*handler)()) {
        connect(Control<QPushButton>(id), &QPushButton::clicked, this,
                [this, handler] { (this->*handler)(); });
    };
    bind(kInventory, &CDlgISO15693::Inventory);
    bind(kInformation, &CDlgISO15693::Information);
    bind(kWriteDsfid, &CDlgISO15693::WriteDsfid);
    bind(kWriteAfi, &CDlgISO15693::WriteAfi);
    bind(kWriteBlock, &CDlgISO15693::WriteBlock);
    bind(kLockBlock, &CDlgISO15693::LockBlock);
    bind(kReadAll, &CDlgISO15693::ReadAllBlocks);
}

void CDlgISO15693::BuildGrid() {
    for (int k = 0; k < kBlocks; ++k) {
        auto* label = new QLabel(QStringLiteral("%1 ").arg(k), this);
        label->setObjectName(ControlName(kLabelId + k));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFont(font());
        ApplyPageLook(label);
        auto* data = new QLineEdit(this);
        data->setObjectName(ControlName(kDataId + k));
        data->setMaxLength(8);
        data->setFont(font());
        auto* status = new QLineEdit(this);
        status->setObjectName(ControlName(kStatusId + k));
        status->setMaxLength(2);
        status->setFont(font());
        labels_[k] = label;
        dataBoxes_[k] = data;
        statusBoxes_[k] = status;
        blockList_->addItem(QString::number(k));
    }
    blockList_->setCurrentIndex(0);

    // Four columns of sixteen rows, placed from the caption's right and top edges (pixels).
    const QRect caption = Control<QWidget>(kCaption)->geometry();
    const int right = caption.x() + caption.width();
    const int top = caption.y();
    for (int k = 0; k < kBlocks; ++k) {
        const int x = right + 176 + 190 * (k / 16);
        const int y = top + 28 * (k % 16);
        labels_[k]->setGeometry(x - 146, y + 3, 20, 20);
        dataBoxes_[k]->setGeometry(x - 121, y, 120, 20);
        statusBoxes_[k]->setGeometry(x, y, 30, 20);
    }
    // Each of the four columns is headed, above its first row.
    for (int column = 0; column < kBlocks / 16; ++column) {
        const int x = right + 176 + 190 * column;
        auto* data = new QLabel(tr("Data"), this);
        data->setObjectName(QStringLiteral("blockDataHeading%1").arg(column));
        data->setGeometry(x - 121, top - 22, 110, 20);
        auto* status = new QLabel(tr("Status"), this);
        status->setObjectName(QStringLiteral("blockStatusHeading%1").arg(column));
        status->setGeometry(x - 4, top - 22, 40, 20);
        for (QLabel* heading : {data, status}) {
            heading->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
            heading->setFont(font());
            ApplyPageLook(heading);
        }
    }
}

void CDlgISO15693::Inventory() {
    uidBox_->clear();
    dsfidBox_->clear();
    repaint();
    highest_.OnInventory();
    std::uint8_t dsfid = 0;
    std::uint8_t uid[RF_15693_UID_SIZE] = {};
    const std::uint32_t status = RF_15693_Inventory(0, &dsfid, uid);
    if (status == 0) {
        std::copy(std::begin(uid), std::end(uid), uid_.begin());
        dsfidBox_->setText(BytesToHexQStr(&dsfid, 1));
        uidBox_->setText(BytesToHexQStr(uid_.data(), RF_15693_UID_SIZE));
    }
    ReportResult(status);
}

void CDlgISO15693::Information() {
    dsfidBox_->clear();
    afiBox_->clear();
    repaint();
    std::uint8_t dsfid = 0;
    std::uint8_t afi = 0;
    // The library leaves its block count in the page's byte whatever the status.
    const std::uint32_t status =
        RF_15693_GetSystemInfor(uid_.data(), &dsfid, &afi, highest_.Storage());
    if (status == 0) {
        dsfidBox_->setText(BytesToHexQStr(&dsfid, 1));
        afiBox_->setText(BytesToHexQStr(&afi, 1));
    }
    ReportResult(status);
}

void CDlgISO15693::WriteDsfid() {
    std::uint8_t bytes[256] = {};
    std::int32_t count = 0;
    // Only a byte the operator entered is ever written; further bytes are ignored.
    if (HexStrToBytes(dsfidBox_->text(), bytes, sizeof bytes, &count) != 0 || count < 1) {
        ReportResult(1);
        return;
    }
    const std::uint32_t status = RF_15693_WriteDSFID(uid_.data(), bytes[0]);
    if (status == 0) {
        AppendInfo("SUCCESS write DSFID!");
    } else {
        ReportResult(status);
    }
}

void CDlgISO15693::WriteAfi() {
    std::uint8_t bytes[256] = {};
    std::int32_t count = 0;
    if (HexStrToBytes(afiBox_->text(), bytes, sizeof bytes, &count) != 0 || count < 1) {
        ReportResult(1);
        return;
    }
    const std::uint32_t status = RF_15693_WriteAFI(uid_.data(), bytes[0]);
    if (status == 0) {
        AppendInfo("SUCCESS write AFI!");
    } else {
        ReportResult(status);
    }
}

void CDlgISO15693::WriteBlock() {
    const int block = blockList_->currentIndex();
    if (block < 0 || block >= kBlocks) {
        ReportResult(1);
        return;
    }
    std::uint8_t bytes[256] = {};
    std::int32_t count = 0;
    // A block is exactly 4 bytes: anything else would write bytes nobody entered.
    if (HexStrToBytes(dataBoxes_[block]->text(), bytes, sizeof bytes, &count) != 0 || count != 4) {
        ReportResult(1);
        return;
    }
    const std::uint32_t status =
        RF_15693_WriteBlock(static_cast<std::uint32_t>(block), 0, uid_.data(), bytes);
    if (status == 0) {
        AppendInfo("SUCCESS write block!");
    } else {
        ReportResult(status);
    }
}

void CDlgISO15693::LockBlock() {
    const int block = blockList_->currentIndex();
    if (block < 0 || block >= kBlocks) {
        ReportResult(1);
        return;
    }
    // Locking cannot be undone on the card: ask first.
    const QString question =
        QStringLiteral("Lock block %1? A locked block can never be written again.").arg(block);
    if (ShowMessage(this, question, {}, MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes) {
        return;
    }
    const std::uint32_t status = RF_15693_LockBlock(static_cast<std::uint32_t>(block), uid_.data());
    if (status == 0) {
        AppendInfo("SUCCESS Lock block!");
    } else {
        ReportResult(status);
    }
}

void CDlgISO15693::ReadAllBlocks() {
    for (int k = 0; k < kBlocks; ++k) {
        dataBoxes_[k]->clear();
        statusBoxes_[k]->clear();
    }
    repaint();

    std::uint8_t data[RF_15693_READ_BUFFER_SIZE];
    int read = 0;
    if (highest_.Probing()) {
        // One block at a time until the first refusal.
        std::uint32_t status = 0;
        for (int i = 0; i < kBlocks; ++i) {
            std::int32_t length = 0;
            status =
                RF_15693_ReadBlock(static_cast<std::uint32_t>(i), 1, uid_.data(), data, &length);
            if (status != 0) {
                break;
            }
            const auto held = static_cast<std::uint32_t>(std::clamp(length, 0, 4));
            dataBoxes_[i]->setText(BytesToHexQStr(data, held));
            ++read;
        }
        highest_.OnProbe(read);
        if (read == 0) {
            ReportResult(status);
            return;
        }
    } else {
        highest_.OnBulk();
        std::int32_t length = 0;
        const std::uint32_t status =
            RF_15693_ReadBlock(0, CHighestBlock::kBulkCount, uid_.data(), data, &length);
        if (status != 0) {
            ReportResult(status);
            return;
        }
        // Only the blocks the reply holds; a short reply leaves the rest empty.
        read = BulkBlocksHeld(length);
        for (int k = 0; k < read; ++k) {
            dataBoxes_[k]->setText(BytesToHexQStr(data + 4 * k, 4));
        }
    }
    AppendInfo(QStringLiteral("SUCCESS read %1 blocks!").arg(read));

    std::uint8_t states[RF_15693_STATUS_BUFFER_SIZE];
    // Its status is not reported; after a refusal the status boxes simply stay empty.
    if (RF_15693_GetBlockStatus(0, highest_.Value(), uid_.data(), states) == 0) {
        for (int k = 0; k < highest_.StatusBoxes(); ++k) {
            statusBoxes_[k]->setText(BytesToHexQStr(states + k, 1));
        }
    }
}
