/*
 * Turns status codes into log lines and watches them for a lost device. StatusLine joins the
 * library's text with the reader's meaning, and ReportStatus and ReportOutcome log it before
 * handing the code to the one LinkWatch. The watch asks DeviceGone, which may probe the port, and
 * emits Lost when the device is no longer there. Reporting a status can therefore cause a library
 * call and run whatever is connected to that signal.
 */
#include "pages/common/status_report.h"

#include <cstdio>

#include "lumarc.h"
#include "shell/result_log.h"

namespace pages {

QString ReaderStatusMeaning(uint32_t status) {
    // The reader's status codes, as docs/simulator.md lists them.
    switch (status) {
        case 0x02:
            return QObject::tr("unknown command");
        case 0x03:
            return QObject::tr("bad request: wrong length or a parameter out of range");
        case 0x04:
            return QObject::tr("block, page or sector not on the card");
        case 0x05:
            return QObject::tr("the card is of another kind");
        case 0x06:
            return QObject::tr("authentication failed: wrong key");
        case 0x07:
            return QObject::tr("wrong state: block outside the authenticated sector");
        case 0x08:
            return QObject::tr("access conditions forbid the operation");
        case 0x09:
            return QObject::tr("not a value block");
        case 0x0A:
            return QObject::tr("page locked");
        case 0x0C:
            return QObject::tr("value overflow");
        case 0x0D:
            return QObject::tr("SAM not powered: reset the slot first");
        case 0x0E:
            return QObject::tr("sector blocked: its access bits are inconsistent");
        // ISO/IEC 15693-3 error codes a tag gives, passed on by the reader.
        case 0x0F:
            return QObject::tr("tag error, no information given");
        case 0x10:
            return QObject::tr("tag: block not available");
        case 0x11:
            return QObject::tr("tag: block already locked");
        case 0x12:
            return QObject::tr("tag: block locked, its content cannot be changed");
        case 0x13:
            return QObject::tr("tag: programming failed");
        case 0x14:
            return QObject::tr("tag: locking failed");
        case 0x20:
            return QObject::tr("request frame damaged");
        // Empty tells StatusLine to add no reader part, so the library's text stands alone.
        default:
            return {};
    }
}

QString StatusLine(uint32_t status) {
    QString line = ResultLine(status);
    const QString meaning = ReaderStatusMeaning(status);
    if (!meaning.isEmpty()) {
        line += QObject::tr(" (reader: %1)").arg(meaning);
    }
    return line;
}

// Starts with a blank so that it can be appended directly to a sentence.
std::string StatusSuffix(uint32_t status) {
    return " (" + StatusLine(status).toStdString() + ")";
}

// The line is logged first, so it precedes anything a directly connected Lost handler writes.
void ReportStatus(uint32_t status) {
    AppendInfo(StatusLine(status));
    LinkWatch::Instance().Note(status);
}

void ReportOutcome(uint32_t status, const QString& what) {
    AppendInfo(status == RF_OK ? ResultLine(status) + QStringLiteral(" - ") + what
                               : StatusLine(status) + QStringLiteral(" - ") + what);
    LinkWatch::Instance().Note(status);
}

// Both bounds are exclusive: RF_FAIL itself and the codes from RF_ERR_NOT_CONNECTED upwards do not
// count as the card's answer. RF_NO_CARD is taken out because no card was there to refuse.
bool IsCardRefusal(uint32_t status) {
    // 0x03 is the reader's own refusal of a malformed request: the card never saw it.
    return status > RF_FAIL && status < RF_ERR_NOT_CONNECTED && status != RF_NO_CARD &&
           status != 0x03;
}

// Silent for other codes. The report functions above do not call it, so a caller that wants the
// hint asks for it after reporting.
void ReportRefusalHint(uint32_t status) {
    if (IsCardRefusal(status)) {
        AppendInfo(
            QObject::tr("The card ended its selection after the refusal: press SearchCard "
                        "before the next command."));
    }
}

// Created at the first call and shared from then on, so a connection to Lost hears of statuses
// from every page that reports here.
LinkWatch& LinkWatch::Instance() {
    static LinkWatch watch;
    return watch;
}

bool DeviceGone(uint32_t status) {
    if (status == RF_ERR_PORT_NOT_OPEN) {
        return true;
    }
    // The call that finds the device gone reports a time-out (or a cut reply) and the library
    // closes the port; an empty request then tells the closed port without any I/O.
    if (status == RF_ERR_TIMEOUT || status == RF_ERR_LENGTH) {
        return RF_Data_Transcive(nullptr, 0, nullptr, nullptr) == RF_ERR_PORT_NOT_OPEN;
    }
    return false;
}

// Keeps no record of an earlier loss: each further status that means a gone device emits Lost
// again, so receivers must cope with repeats.
void LinkWatch::Note(uint32_t status) {
    if (DeviceGone(status)) {
        emit Lost();
    }
}

}  // namespace pages
