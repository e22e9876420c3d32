/*
 * Translates the two status bytes of a card response into a kind and a readable text. The lookup
 * has two stages: the full 16-bit word is tried first, and only a word without an entry of its own
 * is judged by SW1 alone. Some families carry a number in SW2, which goes into the text. The
 * functions keep no state, and texts are translated on each call.
 */
#include "pages/smartcard/status_word.h"

#include <QCoreApplication>

namespace smartcard {
namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("StatusWord", text);
}

}  // namespace

// Every path returns a non-empty text, and a word that neither stage knows becomes an Error.
StatusWord InterpretStatusWord(std::uint8_t sw1, std::uint8_t sw2) {
    using enum StatusWordKind;
    // SW1 is the high byte: 0x6A and 0x82 give 0x6A82, "file or application not found".
    const unsigned sw = static_cast<unsigned>(sw1) << 8 | sw2;
    // Exact status words first, then the families by SW1.
    switch (sw) {
        case 0x9000:
            return {Success, Tr("normal processing")};
        case 0x6281:
            return {Warning, Tr("part of the returned data may be corrupted")};
        case 0x6282:
            return {Warning, Tr("end of file or record reached before the expected length")};
        case 0x6283:
            return {Warning, Tr("selected file deactivated")};
        case 0x6581:
            return {Error, Tr("memory failure")};
        case 0x6700:
            return {Error, Tr("wrong length")};
        case 0x6881:
            return {Error, Tr("logical channel not supported")};
        case 0x6882:
            return {Error, Tr("secure messaging not supported")};
        case 0x6982:
            return {Error, Tr("security status not satisfied")};
        case 0x6983:
            return {Error, Tr("authentication method blocked")};
        case 0x6984:
            return {Error, Tr("reference data not usable")};
        case 0x6985:
            return {Error, Tr("conditions of use not satisfied")};
        case 0x6986:
            return {Error, Tr("command not allowed (no current file)")};
        case 0x6A80:
            return {Error, Tr("incorrect parameters in the command data field")};
        case 0x6A81:
            return {Error, Tr("function not supported")};
        case 0x6A82:
            return {Error, Tr("file or application not found")};
        case 0x6A83:
            return {Error, Tr("record not found")};
        case 0x6A84:
            return {Error, Tr("not enough memory space in the file")};
        case 0x6A86:
            return {Error, Tr("incorrect parameters P1-P2")};
        case 0x6A88:
            return {Error, Tr("referenced data not found")};
        case 0x6B00:
            return {Error, Tr("wrong parameters P1-P2")};
        case 0x6D00:
            return {Error, Tr("instruction code not supported or invalid")};
        case 0x6E00:
            return {Error, Tr("class not supported")};
        case 0x6F00:
            return {Error, Tr("no precise diagnosis")};
        default:
            break;
    }
    // Reached only by words without an exact entry, such as 6284, which gets the general warning
    // of family 62.
    switch (sw1) {
        case 0x61:
            // SW2 is a count and is shown in decimal: 611A reads "26 more response bytes
            // available".
            return {Success, Tr("%1 more response bytes available").arg(sw2)};
        case 0x62:
            return {Warning, Tr("warning: state of non-volatile memory unchanged")};
        case 0x63:
            // A high half of C marks a retry counter in the low half: for 63C2, C2 & F0 is C0 and
            // C2 & 0F is 2, so two tries are left. A word such as 6381 falls through to the
            // general warning.
            if ((sw2 & 0xF0) == 0xC0) {
                return {Warning, Tr("verification failed, %1 tries left").arg(sw2 & 0x0F)};
            }
            return {Warning, Tr("warning: state of non-volatile memory changed")};
        case 0x64:
            return {Error, Tr("execution error: state of non-volatile memory unchanged")};
        case 0x65:
            return {Error, Tr("execution error: state of non-volatile memory changed")};
        case 0x66:
            return {Error, Tr("security-related issue")};
        case 0x67:
            return {Error, Tr("wrong length")};
        case 0x68:
            return {Error, Tr("functions in CLA not supported")};
        case 0x69:
            return {Error, Tr("command not allowed")};
        case 0x6A:
            return {Error, Tr("wrong parameters P1-P2")};
        case 0x6C:
            // Here SW2 is the length the card offers: 6C10 reports 16 bytes.
            return {Error, Tr("wrong Le field: %1 bytes available").arg(sw2)};
        // Words such as 9001 end here too, since only exactly 9000 counts as normal processing.
        default:
            return {Error, Tr("status word not defined by ISO/IEC 7816-4")};
    }
}

// The switch has no default, so a compiler can warn when a new kind is not handled. Error leaves
// the switch and shares the final return, which also gives a result for a value outside the
// enumeration.
QString StatusWordKindText(StatusWordKind kind) {
    switch (kind) {
        case StatusWordKind::Success:
            return Tr("OK");
        case StatusWordKind::Warning:
            return Tr("Warning");
        case StatusWordKind::Error:
            break;
    }
    return Tr("Error");
}

}  // namespace smartcard
