/*
 * Resets a SAM and exchanges APDUs with it through the reader library. A reset writes the ATR into
 * its box and reports the outcome. An exchange goes to the history object, which receives the
 * typed text and a callback that picks the library function for the slot. Both handlers read the
 * slot list anew on each click and keep no record of whether a reset came before. With no slot
 * chosen, neither calls the library, and a status constant of the class stands in for its result.
 */
#include "iso7816_page.h"

#include <algorithm>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "lumarc.h"
#include "pages/common/status_report.h"
#include "shell/hex.h"
#include "shell/result_log.h"

namespace {

enum : int {
    kResetGroup = 1111,
    kAtrBox = 1150,
    kSlot = 1121,
    kVoltage = 1159,
    kBaud = 1152,
    kReset = 1146,
    kCaption = 1151,
    kApduGroup = 1112,
    kApduBox = 1148,
    kSend = 1147,
    kHistory = 1149,
};

// The four numbers are x, y, width and height: the slot list covers 331 to 379 and the voltage
// list starts at 383, a gap of 4. QT_TRANSLATE_NOOP only marks a text for translation, it does not
// translate it here.
constexpr ControlSpec kControls[] = {
    {kResetGroup, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgISO7816", "Reset Infor"), 6, 7, 547, 49},
    {kAtrBox, Ctl::Edit, nullptr, 15, 22, 312, 12},
    {kSlot, Ctl::DropList, nullptr, 331, 22, 48, 77, style::Sort},
    {kVoltage, Ctl::DropList, nullptr, 383, 22, 48, 72},
    {kBaud, Ctl::DropList, nullptr, 435, 22, 48, 72},
    {kReset, Ctl::DefButton, QT_TRANSLATE_NOOP("CDlgISO7816", "Reset"), 493, 22, 50, 14},
    {kCaption, Ctl::Static, QT_TRANSLATE_NOOP("CDlgISO7816", "ISO7816"), 16, 40, 467, 8},
    {kApduGroup, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgISO7816", "APDU Exchange"), 6, 62, 547, 291},
    {kApduBox, Ctl::Edit, nullptr, 15, 76, 468, 12},
    {kSend, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO7816", "Send"), 493, 75, 50, 14},
    {kHistory, Ctl::ListView, nullptr, 15, 97, 468, 249},
};

}  // namespace

CDlgISO7816::CDlgISO7816(QWidget* host)
    : CPageBase(host, QStringLiteral("ISO7816"), QSize(560, 360)) {
    // Must come first: the Control calls below look up by identifier what this table creates.
    BuildTable(kControls);
    atrBox_ = Control<QLineEdit>(kAtrBox);
    slot_ = Control<QComboBox>(kSlot);
    voltage_ = Control<QComboBox>(kVoltage);
    baud_ = Control<QComboBox>(kBaud);
    apduBox_ = Control<QLineEdit>(kApduBox);

    // The index in each list is the value the reader gets.
    slot_->addItems({QStringLiteral("SAM1"), QStringLiteral("SAM2")});
    voltage_->addItems({QStringLiteral("5.0V"), QStringLiteral("3.3V"), QStringLiteral("1.8V")});
    baud_->addItems({QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                     QStringLiteral("55800"), QStringLiteral("57600"), QStringLiteral("115200"),
                     QStringLiteral("230400")});
    for (QComboBox* list : {slot_, voltage_, baud_}) {
        list->setCurrentIndex(0);
    }
    history_ = std::make_unique<CApduHistory>(Control<QTreeWidget>(kHistory));

    connect(Control<QPushButton>(kReset), &QPushButton::clicked, this, [this] { Reset(); });
    connect(Control<QPushButton>(kSend), &QPushButton::clicked, this, [this] { Send(); });
}

CDlgISO7816::~CDlgISO7816() = default;

QString CDlgISO7816::SlotName(int slot) {
    // List positions count from 0 and slot names from 1, so position 0 gives "SAM1"; -1 means
    // nothing is selected.
    return slot < 0 ? tr("no SAM slot") : tr("SAM%1").arg(slot + 1);
}

void CDlgISO7816::Reset() {
    atrBox_->clear();
    // Paints at once, because the library call below holds up the event loop and the old ATR would
    // stay on screen until it returned.
    repaint();

    const int slot = slot_->currentIndex();
    // An empty selection gives -1; the library only ever sees valid list positions.
    const auto baud = static_cast<std::uint32_t>(std::max(baud_->currentIndex(), 0));
    const auto voltage = static_cast<std::uint32_t>(std::max(voltage_->currentIndex(), 0));
    std::uint8_t atr[RF_RESET_RESPONSE_SIZE] = {};
    std::uint8_t length = 0;
    // Preset to a failure: if neither branch runs, the non-zero value leads into the error report
    // below.
    std::uint32_t status = kNoSlotReset;
    if (slot == 0) {
        status = RF_SAM1_RST(baud, voltage, atr, &length);
    } else if (slot == 1) {
        status = RF_SAM2_RST(baud, voltage, atr, &length);
    }
    if (status != 0) {
        pages::ReportOutcome(status, tr("reset %1").arg(SlotName(slot)));
        return;
    }
    // Limits the reported length to the buffer, so that the conversion never reads past atr.
    const auto held = std::min<std::uint32_t>(length, sizeof atr);
    atrBox_->setText(BytesToHexQStr(atr, held));
    pages::ReportOutcome(status, tr("reset %1, ATR %2").arg(SlotName(slot), atrBox_->text()));
}

void CDlgISO7816::Send() {
    const int slot = slot_->currentIndex();
    // The slot is captured by value, so the name handed over and the function called belong to the
    // same slot.
    history_->Send(apduBox_->text(), SlotName(slot),
                   [slot](std::uint8_t* apdu, std::int32_t* length) {
                       if (slot == 0) {
                           return RF_SAM1_COS(apdu, length);
                       }
                       if (slot == 1) {
                           return RF_SAM2_COS(apdu, length);
                       }
                       // The lambda's return type is deduced, so this constant must keep the same
                       // type as the results of the two library calls.
                       return kNoSlotSend;
                   });
}
