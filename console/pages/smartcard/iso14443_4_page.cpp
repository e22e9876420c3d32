/*
 * Activates a contactless card and exchanges APDUs with it, all on the GUI thread in answer to
 * button clicks. Reset first searches for a Type A card, and the result decides both how the card
 * is activated and how its answer is decoded. Send hands the typed command to the history object
 * together with the library call that carries it out. A double-click in the history list brings an
 * earlier command back into the APDU box.
 */
#include "iso14443_4_page.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include "lumarc.h"
#include "pages/common/status_report.h"
#include "pages/smartcard/activation_info.h"
#include "shell/hex.h"
#include "shell/result_log.h"

namespace {

enum : int {
    kResetGroup = 1111,
    kResetBox = 1014,
    kBitRate = 1121,
    kReset = 1105,
    kInfoLine = 1135,
    kApduGroup = 1112,
    kApduBox = 1109,
    kSend = 1106,
    kDelete = 1107,
    kHistory = 1108,
};

// The constructor fetches these controls by id and widget type, so a row's id and kind must match
// the Control call that asks for it.
constexpr ControlSpec kControls[] = {
    {kResetGroup, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgISO14443_4", "Reset Infor"), 6, 7, 547, 49},
    {kResetBox, Ctl::Edit, nullptr, 15, 22, 408, 12},
    {kBitRate, Ctl::DropList, nullptr, 434, 22, 48, 78},
    {kReset, Ctl::DefButton, QT_TRANSLATE_NOOP("CDlgISO14443_4", "Reset"), 493, 21, 50, 14},
    {kInfoLine, Ctl::Static, QT_TRANSLATE_NOOP("CDlgISO14443_4", "ISO14443-4"), 15, 40, 467, 8,
     style::NoWrap},
    {kApduGroup, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgISO14443_4", "APDU Exchange"), 6, 62, 547,
     291},
    {kApduBox, Ctl::Edit, nullptr, 15, 76, 467, 12},
    {kSend, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO14443_4", "Send"), 493, 75, 50, 14},
    {kDelete, Ctl::Button, QT_TRANSLATE_NOOP("CDlgISO14443_4", "Delete"), 493, 100, 50, 14},
    {kHistory, Ctl::ListView, nullptr, 15, 97, 467, 249},
};

}  // namespace

CDlgISO14443_4::CDlgISO14443_4(QWidget* host)
    : CPageBase(host, QStringLiteral("ISO14443-4"), QSize(560, 360)) {
    BuildTable(kControls);
    resetBox_ = Control<QLineEdit>(kResetBox);
    bitRate_ = Control<QComboBox>(kBitRate);
    infoLine_ = Control<QLabel>(kInfoLine);
    apduBox_ = Control<QLineEdit>(kApduBox);
    auto* list = Control<QTreeWidget>(kHistory);
    history_ = std::make_unique<CApduHistory>(list);

    // The order matters: Reset passes the chosen index, not the text, to ActivationParameter, so
    // 106Kb/s must stay 0 and 848Kb/s 3.
    bitRate_->addItems({QStringLiteral("106Kb/s"), QStringLiteral("212Kb/s"),
                        QStringLiteral("424Kb/s"), QStringLiteral("848Kb/s")});
    bitRate_->setCurrentIndex(0);

    // Mouse events of a scrolling list arrive at its viewport, so the filter sits there. history_
    // is set before this, since eventFilter uses it on a double-click.
    list->viewport()->installEventFilter(this);
    connect(Control<QPushButton>(kReset), &QPushButton::clicked, this, [this] { Reset(); });
    connect(Control<QPushButton>(kSend), &QPushButton::clicked, this, [this] { Send(); });
    connect(Control<QPushButton>(kDelete), &QPushButton::clicked, this,
            [this] { history_->DeleteFirstSelected(); });
}

CDlgISO14443_4::~CDlgISO14443_4() = default;

bool CDlgISO14443_4::eventFilter(QObject* watched, QEvent* event) {
    // A double-click anywhere in the list, on a row or below the last one, copies that row's
    // command (or nothing) into the APDU box.
    if (event->type() == QEvent::MouseButtonDblClick && watched == history_->List()->viewport()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        apduBox_->setText(history_->CommandAt(mouse->position().toPoint()));
        // False lets the list handle the double-click as well.
        return false;
    }
    return CPageBase::eventFilter(watched, event);
}

// The old answer is cleared and repainted at once, because the library calls below hold up the
// event loop until they return.
void CDlgISO14443_4::Reset() {
    resetBox_->clear();
    repaint();

    const int index = bitRate_->currentIndex();
    TypeACardInfo card{};
    // The search only decides the card type; its status is not shown.
    const bool typeA = RF_14443A_Find(0x80, &card) == 0;

    std::uint8_t response[RF_RESET_RESPONSE_SIZE] = {};
    std::uint8_t length = 0;
    const std::uint32_t status =
        RF_14443_RST(ActivationParameter(index, !typeA), response, &length);
    if (status != 0) {
        // The reset box is already empty, so after a failure neither line shows an earlier card.
        infoLine_->clear();
        pages::ReportOutcome(status, tr("activate the card (ISO14443-4 reset)"));
        return;
    }
    // The length comes from the library as a byte; capping it at the buffer keeps the decoding and
    // the hex output inside response.
    const std::size_t held = std::min<std::size_t>(length, sizeof response);
    const std::string line =
        typeA ? TypeAInfoLine(card, response, held) : TypeBInfoLine(response, held);
    infoLine_->setText(QString::fromLatin1(line));
    resetBox_->setText(BytesToHexQStr(response, static_cast<std::uint32_t>(held)));
    pages::ReportOutcome(
        status, tr("activate the card (ISO14443-4 reset): %1").arg(QString::fromLatin1(line)));
}

void CDlgISO14443_4::Send() {
    // The lambda is all that ties the history to this kind of card: it names the library call that
    // exchanges one APDU.
    history_->Send(
        apduBox_->text(), tr("the ISO14443-4 card"),
        [](std::uint8_t* apdu, std::int32_t* length) { return RF_14443_COS(apdu, length); });
}
