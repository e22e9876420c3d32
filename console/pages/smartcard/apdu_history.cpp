/*
 * Runs commands typed as hex text and records each outcome in a list row and in the log. Send
 * finds or adds the row, converts the text, and hands the buffer to the caller's exchange
 * function, which replaces the command with the response. The last two response bytes then decide
 * the row's state. The list widget is only pointed to, so it must outlive this object.
 */
#include "apdu_history.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHeaderView>
#include <QTreeWidget>

#include "lumarc.h"
#include "pages/common/hex_input.h"
#include "pages/common/status_report.h"
#include "pages/smartcard/status_word.h"
#include "shell/hex.h"
#include "shell/result_log.h"

namespace {

// The values are column indexes and must match the order of the header labels set in the
// constructor.
enum Column { kSend = 0, kReceive = 1, kStates = 2 };

}  // namespace

CApduHistory::CApduHistory(QTreeWidget* list) : list_(list) {
    list_->setColumnCount(3);
    list_->setHeaderLabels({QCoreApplication::translate("CApduHistory", "Send"),
                            QCoreApplication::translate("CApduHistory", "Receive"),
                            QCoreApplication::translate("CApduHistory", "States")});
    list_->headerItem()->setTextAlignment(kStates, Qt::AlignCenter);
    list_->setColumnWidth(kSend, 370);
    list_->setColumnWidth(kReceive, 370);
    list_->setColumnWidth(kStates, 60);
    // Without this the last column would grow to fill the view and its width of 60 would not hold.
    list_->header()->setStretchLastSection(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Grid lines between cells. Styling the items takes their selection out of the style's
    // hands, so the selected row gets its colours here: readable focused or not.
    list_->setStyleSheet(
        QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; "
                       "border-bottom: 1px solid #d0d0d0; }"
                       "QTreeView::item:selected:active { background: #1f5fa8; color: white; }"
                       "QTreeView::item:selected:!active { background: #c8d8ec; color: black; }"));
}

// The comparison is exact, so "00A4" and "00 A4" get separate rows. A new item is appended to the
// list, which owns it.
QTreeWidgetItem* CApduHistory::FindOrAppend(const QString& text) {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->text(kSend) == text) {
            return item;
        }
    }
    auto* item = new QTreeWidgetItem(list_);
    item->setText(kSend, text);
    item->setTextAlignment(kStates, Qt::AlignCenter);
    return item;
}

void CApduHistory::Send(const QString& text, const QString& target, const Exchange& exchange) {
    if (text.isEmpty()) {
        return;
    }
    // The row is made before the text is checked, so a refused command also appears in the list,
    // marked as an error.
    QTreeWidgetItem* row = FindOrAppend(text);
    // A failed exchange shows Error with nothing received and no meaning from an earlier reply.
    const auto markError = [row](bool keepReceived) {
        if (!keepReceived)
            row->setText(kReceive, QString());
        row->setText(kStates, smartcard::StatusWordKindText(smartcard::StatusWordKind::Error));
        row->setToolTip(kStates, QString());
    };
    std::uint8_t apdu[kApduSize] = {};
    std::int32_t length = 0;
    // Text that does not convert, or needs more room than the buffer, is never sent; the log
    // says what is wrong with it.
    const QString problem = pages::HexBytesProblem(QObject::tr("APDU"), text, kApduSize);
    // The order matters: conversion runs only if the check found no problem, and length has no
    // meaning until conversion has filled it.
    if (!problem.isEmpty() || HexStrToBytes(text, apdu, sizeof apdu, &length) != 0 || length <= 0) {
        AppendInfo(problem);
        markError(false);
        pages::ReportStatus(RF_FAIL);
        return;
    }
    // Command and response share the buffer, and length goes in as the command's size and comes
    // back as the response's. The log text below is therefore built from the typed text, not from
    // the bytes.
    const std::uint32_t status = exchange(apdu, &length);
    const QString what = QCoreApplication::translate("CApduHistory", "APDU %1 to %2")
                             .arg(pages::WithoutBlanks(text).toUpper(), target);
    if (status != 0) {
        markError(false);
        pages::ReportOutcome(status, what);
        return;
    }
    // Keeps a negative count or one above 512 from leading the reads below outside the buffer.
    const auto shown = static_cast<std::uint32_t>(std::clamp(length, 0, kApduSize));
    row->setText(kReceive, BytesToHexQStr(apdu, shown));
    // The exchange succeeded; what the card made of the command is in its status word.
    if (shown < 2) {
        // The single byte that may have arrived stays visible in the row; only the state becomes
        // an error.
        markError(true);
        pages::ReportOutcome(status, QCoreApplication::translate(
                                         "CApduHistory", "%1: the response has no status word")
                                         .arg(what));
        return;
    }
    // For a four-byte response the status word is at indexes 2 and 3; the check above guarantees
    // that both indexes exist.
    const smartcard::StatusWord sw =
        smartcard::InterpretStatusWord(apdu[shown - 2], apdu[shown - 1]);
    row->setText(kStates, smartcard::StatusWordKindText(sw.kind));
    row->setToolTip(kStates, sw.meaning);
    pages::ReportOutcome(status, QCoreApplication::translate("CApduHistory", "%1: SW %2 (%3)")
                                     .arg(what, BytesToHexQStr(apdu + shown - 2, 2), sw.meaning));
}

void CApduHistory::DeleteFirstSelected() {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        if (list_->topLevelItem(i)->isSelected()) {
            // Taking the item detaches it from the list and passes ownership here, hence the
            // delete. Only one row goes per call, even if several are selected.
            delete list_->takeTopLevelItem(i);
            return;
        }
    }
}

QString CApduHistory::CommandAt(const QPoint& viewportPos) const {
    const QTreeWidgetItem* item = list_->itemAt(viewportPos);
    return item != nullptr ? item->text(kSend) : QString();
}
