/*
 * Finds an ISO15693 tag and reads, writes and locks its data from a page with a grid of 64 blocks.
 * Inventory comes first: it stores the tag's UID in uid_, and the other card commands address the
 * tag by that value, not by the text in the UID box. Each button runs its handler to the end on
 * the GUI thread and reports the outcome. Block writes and locks take their block from the
 * drop-down list, and a write takes its bytes from that block's box in the grid. ReadAllBlocks
 * fills the grid, first the data and then the status bytes.
 */
#include "iso15693_page.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "lumarc.h"
#include "pages/common/hex_input.h"
#include "pages/common/status_report.h"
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

// The DSFID and AFI "Lock" buttons are never shown: the library does not lock those bytes
// (RF_15693_LockAFI and RF_15693_LockDSFID send nothing and return 1).
constexpr ControlSpec kControls[] = {
    {kCaption, Ctl::Static, QT_TRANSLATE_NOOP("CDlgISO15693", "ISO15693"), 35, 18, 89, 8},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgISO15693", "UID"), 15, 67, 13, 8},
    {kUidBox, Ctl::Edit, nullptr, 35, 65, 89, 14},
    {kInventory, Ctl::DefButton, QT_TRANSLATE_NOOP("CDlgISO15693", "Inventory"), 35, 86, 89, 16},
    {kInformation, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Information"), 35, 107, 89, 16},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgISO15693", "DSFID"), 11, 138, 21, 8},
    {kDsfidBox, Ctl::Edit, nullptr, 35, 134, 89, 14},
    {kWriteDsfid, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Write"), 35, 155, 56, 16},
    {kLockDsfid, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Lock"), 99, 155, 25, 16,
     style::Hidden},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgISO15693", "AFI"), 16, 185, 13, 8},
    {kAfiBox, Ctl::Edit, nullptr, 35, 182, 89, 14},
    {kWriteAfi, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Write"), 35, 203, 56, 16},
    {kLockAfi, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Lock"), 99, 203, 25, 16,
     style::Hidden},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgISO15693", "Block"), 11, 233, 21, 8},
    {kBlockList, Ctl::DropList, nullptr, 35, 230, 89, 164},
    {kWriteBlock, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Write"), 35, 250, 56, 16},
    {kLockBlock, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Lock"), 99, 250, 25, 16},
    {kReadAll, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO15693", "Read All Blocks"), 35, 271, 89, 16},
};

// The drop-down list, the grid and the range checks all use this one number, so a block index that
// passes the check also fits the box arrays.
constexpr int kBlocks = kGridBlocks;

}  // namespace

CDlgISO15693::CDlgISO15693(QWidget* host)
    : CPageBase(host, QStringLiteral("ISO15693"), QSize(577, 350)) {
    // The table comes first: the look-ups below and BuildGrid, which measures the caption, need
    // its controls to exist.
    BuildTable(kControls);
    uidBox_ = Control<QLineEdit>(kUidBox);
    dsfidBox_ = Control<QLineEdit>(kDsfidBox);
    afiBox_ = Control<QLineEdit>(kAfiBox);
    blockList_ = Control<QComboBox>(kBlockList);
    BuildGrid();

    // Ties a button to a handler without arguments. The two hidden Lock buttons for DSFID and AFI
    // get none.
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

// Creates a label, a data box and a status box for each block, then places them in code, since
// they are not in the control table. The list gets its entries in the same loop, so that its index
// is the block number, which WriteBlock and LockBlock rely on.
void CDlgISO15693::BuildGrid() {
    for (int k = 0; k < kBlocks; ++k) {
        auto* label = new QLabel(QStringLiteral("%1 ").arg(k), this);
        // Block k's widgets are named by a base id plus k, so the three id ranges must not overlap
        // within 64 numbers.
        label->setObjectName(ControlName(kLabelId + k));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFont(font());
        ApplyPageLook(label);
        auto* data = new QLineEdit(this);
        data->setObjectName(ControlName(kDataId + k));
        // Eight hex digits are the four bytes of one block.
        pages::LimitHexDigits(data, 8);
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
        // x is the left edge of the status box; the label and the data box are placed back from
        // it. Block 17 is in column 1, row 1: x = right + 366 and y = top + 28, with its data box
        // from right + 245 to just before the status box.
        const int x = right + 176 + 190 * (k / 16);
        const int y = top + 28 * (k % 16);
        labels_[k]->setGeometry(x - 146, y + 3, 20, 20);
        dataBoxes_[k]->setGeometry(x - 121, y, 120, 20);
        statusBoxes_[k]->setGeometry(x, y, 30, 20);
    }
    // Each of the four columns is headed, above its first row.
    for (int column = 0; column < kBlocks / 16; ++column) {
        // The same column formula as for the boxes; a change to one must be made to both or the
        // headings drift off their columns.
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

// Looks for a tag and makes it the one the other buttons work on. The boxes are emptied and
// repainted before the blocking call, so an old UID is not on show while the search runs.
void CDlgISO15693::Inventory() {
    uidBox_->clear();
    dsfidBox_->clear();
    repaint();
    std::uint8_t dsfid = 0;
    std::uint8_t uid[RF_15693_UID_SIZE] = {};
    const std::uint32_t status = RF_15693_Inventory(0, &dsfid, uid);
    if (status == 0) {
        // Only a successful inventory changes uid_; the local buffer keeps a failed call from
        // touching it.
        std::copy(std::begin(uid), std::end(uid), uid_.begin());
        dsfidBox_->setText(BytesToHexQStr(&dsfid, 1));
        uidBox_->setText(BytesToHexQStr(uid_.data(), RF_15693_UID_SIZE));
        pages::ReportOutcome(
            status, tr("inventory: %1, DSFID %2").arg(TagName(), BytesToHexQStr(&dsfid, 1)));
        return;
    }
    pages::ReportOutcome(status, tr("inventory"));
}

// Names the tag by the stored UID, so the reports tell which tag a command was addressed to.
QString CDlgISO15693::TagName() const {
    return tr("tag %1").arg(BytesToHexQStr(uid_.data(), RF_15693_UID_SIZE));
}

// Asks the tag at uid_ for its DSFID, AFI and block count. On failure the two boxes stay empty and
// only the outcome is reported.
void CDlgISO15693::Information() {
    dsfidBox_->clear();
    afiBox_->clear();
    repaint();
    std::uint8_t dsfid = 0;
    std::uint8_t afi = 0;
    std::uint8_t highest = 0;
    // The block count is not shown; "Read All Blocks" asks for it itself.
    const std::uint32_t status = RF_15693_GetSystemInfor(uid_.data(), &dsfid, &afi, &highest);
    if (status == 0) {
        dsfidBox_->setText(BytesToHexQStr(&dsfid, 1));
        afiBox_->setText(BytesToHexQStr(&afi, 1));
        // The three strings fill %1 to %3 in one call, and the number then takes the place left,
        // %4. The sum is an int, so a highest block of 255 gives 256 and does not wrap to 0.
        pages::ReportOutcome(status,
                             tr("system information of %1: DSFID %2, AFI %3, %4 blocks")
                                 .arg(TagName(), BytesToHexQStr(&dsfid, 1), BytesToHexQStr(&afi, 1))
                                 .arg(highest + 1));
        return;
    }
    pages::ReportOutcome(status, tr("system information of %1").arg(TagName()));
}

void CDlgISO15693::WriteDsfid() {
    std::uint8_t bytes[256] = {};
    std::int32_t count = 0;
    // Only a byte the operator entered is ever written; further bytes are ignored.
    const QString problem = pages::HexBytesProblem(tr("DSFID"), dsfidBox_->text(), sizeof bytes);
    // The order counts: the text is converted only if the check found no problem, and count is
    // looked at only after a conversion that worked. A count below 1 stops input that yields no
    // byte, so bytes[0] is not sent as a zero nobody typed.
    if (!problem.isEmpty() || HexStrToBytes(dsfidBox_->text(), bytes, sizeof bytes, &count) != 0 ||
        count < 1) {
        pages::ReportOutcome(1, problem);
        return;
    }
    const std::uint32_t status = RF_15693_WriteDSFID(uid_.data(), bytes[0]);
    pages::ReportOutcome(status,
                         tr("write DSFID %1 to %2").arg(BytesToHexQStr(bytes, 1), TagName()));
}

void CDlgISO15693::WriteAfi() {
    std::uint8_t bytes[256] = {};
    std::int32_t count = 0;
    // Only a byte the operator entered is ever written; further bytes are ignored.
    const QString problem = pages::HexBytesProblem(tr("AFI"), afiBox_->text(), sizeof bytes);
    // As in WriteDsfid, nothing is sent unless at least one byte was converted; of "A5B6" only A5
    // would be written.
    if (!problem.isEmpty() || HexStrToBytes(afiBox_->text(), bytes, sizeof bytes, &count) != 0 ||
        count < 1) {
        pages::ReportOutcome(1, problem);
        return;
    }
    const std::uint32_t status = RF_15693_WriteAFI(uid_.data(), bytes[0]);
    pages::ReportOutcome(status, tr("write AFI %1 to %2").arg(BytesToHexQStr(bytes, 1), TagName()));
}

// Writes the chosen block from its box in the grid. The box is not read back from the tag
// afterwards, so it goes on showing what was typed, whatever the outcome.
void CDlgISO15693::WriteBlock() {
    const int block = blockList_->currentIndex();
    // The index is -1 when the list has no selection; the check must come before dataBoxes_ is
    // indexed.
    if (block < 0 || block >= kBlocks) {
        pages::ReportOutcome(RF_FAIL, tr("no block chosen"));
        return;
    }
    std::uint8_t bytes[256] = {};
    std::int32_t count = 0;
    // A block is exactly 4 bytes: anything else would write bytes nobody entered.
    const QString problem =
        pages::HexProblem(tr("Block %1").arg(block), dataBoxes_[block]->text(), 4);
    if (!problem.isEmpty()) {
        pages::ReportOutcome(1, problem);
        return;
    }
    // The result needs no check here: HexProblem has already accepted the same text as exactly 4
    // bytes.
    HexStrToBytes(dataBoxes_[block]->text(), bytes, sizeof bytes, &count);
    const std::uint32_t status =
        RF_15693_WriteBlock(static_cast<std::uint32_t>(block), 0, uid_.data(), bytes);
    pages::ReportOutcome(
        status, tr("write block %1 of %2: %3").arg(block).arg(TagName(), BytesToHexQStr(bytes, 4)));
}

// Locks the chosen block for good, after a confirmation. The lock applies to what the tag holds at
// that moment; text typed into the box but not written has no part in it.
void CDlgISO15693::LockBlock() {
    const int block = blockList_->currentIndex();
    if (block < 0 || block >= kBlocks) {
        pages::ReportOutcome(RF_FAIL, tr("no block chosen"));
        return;
    }
    // Locking cannot be undone on the card: ask first, "No" being the default.
    const QString shown = dataBoxes_[block]->text();
    const QString question =
        tr("Lock block %1 of tag %2?\n\nThe block's content on the tag%3 becomes permanent: a "
           "locked block can never be written again.")
            .arg(block)
            .arg(BytesToHexQStr(uid_.data(), RF_15693_UID_SIZE))
            .arg(shown.isEmpty() ? QString() : tr(" (last shown: %1)").arg(shown));
    // Nothing has been sent to the tag up to here, so a refusal only needs a line in the log.
    if (!ConfirmIrreversible(this, question)) {
        AppendInfo(tr("Lock of block %1 cancelled.").arg(block));
        return;
    }
    const std::uint32_t status = RF_15693_LockBlock(static_cast<std::uint32_t>(block), uid_.data());
    pages::ReportOutcome(status, tr("lock block %1 of %2").arg(block).arg(TagName()));
}

// Fills the grid in one of two ways: a single read of all blocks when the tag gives its block
// count, or block by block when it does not. Either way `read` ends up as the number of blocks
// shown, and the status query covers just those.
void CDlgISO15693::ReadAllBlocks() {
    for (int k = 0; k < kBlocks; ++k) {
        dataBoxes_[k]->clear();
        statusBoxes_[k]->clear();
    }
    // Shows the emptied grid before the blocking reads begin, so old values are not taken for the
    // new tag's.
    repaint();

    // The tag says how many blocks it has; every press reads them all.
    std::uint8_t dsfid = 0;
    std::uint8_t afi = 0;
    std::uint8_t highest = 0;
    // A failure here is not reported, because it is not the end: the count is then taken as
    // unknown and the blocks are probed one by one.
    const std::uint32_t infoStatus = RF_15693_GetSystemInfor(uid_.data(), &dsfid, &afi, &highest);
    // A highest block number of 0 is also what a tag without the count leaves: probe then.
    const int tagBlocks = infoStatus == 0 && highest > 0 ? highest + 1 : 0;

    // Shared by both ways of reading: probing puts each block at the start, while the single read
    // lays the blocks one after another, 4 bytes each.
    std::uint8_t data[RF_15693_READ_BUFFER_SIZE];
    int read = 0;
    if (tagBlocks == 0) {
        // No block count from the tag: one block at a time until the first refusal.
        std::uint32_t status = 0;
        // Stops at the grid's size even if the tag would answer for more blocks.
        for (int i = 0; i < kBlocks; ++i) {
            std::int32_t length = 0;
            status =
                RF_15693_ReadBlock(static_cast<std::uint32_t>(i), 0, uid_.data(), data, &length);
            if (status != 0) {
                break;
            }
            // Clamped while still signed: a negative length becomes 0 instead of a huge unsigned
            // count, and more than 4 bytes never go into one box.
            const auto held = static_cast<std::uint32_t>(std::clamp(length, 0, 4));
            dataBoxes_[i]->setText(BytesToHexQStr(data, held));
            ++read;
        }
        // A refusal of block 0 means nothing could be read and is an error; a refusal later on
        // just marks the end of the tag. With blocks 0 to 27 answered and 28 refused, read is 28.
        if (read == 0) {
            pages::ReportOutcome(status, tr("read block 0 of %1").arg(TagName()));
            return;
        }
    } else {
        // A highest block of 27 gives 28 blocks; one of 79 gives 80, cut to the grid's 64.
        const int wanted = BlocksToRead(highest);
        std::int32_t length = 0;
        // The second argument is the number of blocks less one: 63 for 64 blocks, just as the 0 in
        // the probing loop reads a single block.
        const std::uint32_t status = RF_15693_ReadBlock(0, static_cast<std::uint32_t>(wanted - 1),
                                                        uid_.data(), data, &length);
        if (status != 0) {
            pages::ReportOutcome(status,
                                 tr("read blocks 0-%1 of %2").arg(wanted - 1).arg(TagName()));
            return;
        }
        // Only the blocks the reply holds; a short reply leaves the rest empty.
        read = std::clamp<int>(length / 4, 0, wanted);
        // Block k starts at byte 4 * k of the reply, so block 3 is bytes 12 to 15.
        for (int k = 0; k < read; ++k) {
            dataBoxes_[k]->setText(BytesToHexQStr(data + 4 * k, 4));
        }
    }
    pages::ReportOutcome(RF_OK, tr("read blocks 0-%1 of %2").arg(read - 1).arg(TagName()));
    // After probing, tagBlocks is 0 and this note does not appear, since the tag's real size is
    // unknown then.
    if (tagBlocks > kBlocks) {
        AppendInfo(
            tr("The tag has %1 blocks; the page shows the first %2.").arg(tagBlocks).arg(kBlocks));
    }

    // The status bytes come from a second command. If it fails, the data already shown stays, the
    // status boxes remain empty and the failure gets its own report.
    std::uint8_t states[RF_15693_STATUS_BUFFER_SIZE];
    const std::uint32_t status =
        RF_15693_GetBlockStatus(0, static_cast<std::uint32_t>(read - 1), uid_.data(), states);
    if (status != 0) {
        pages::ReportOutcome(status, tr("read the security status of blocks 0-%1").arg(read - 1));
        return;
    }
    // One status byte for each block, in block order from 0, shown as raw hex.
    for (int k = 0; k < read; ++k) {
        statusBoxes_[k]->setText(BytesToHexQStr(states + k, 1));
    }
}
