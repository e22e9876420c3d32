/*
 * Builds the calculator page from a control table and runs DES, triple DES or a byte-wise XOR on
 * what its boxes hold. A cipher button re-reads key and data, and for CBC the vector, into member
 * buffers; the engine then works in place on the data buffer, and ShowResult prints that same
 * buffer. The readers must succeed before the engine runs, since they set the byte counts it is
 * given. Cipher input faults appear in an error box, while the XOR reports its faults in the log.
 */
#include "crypto/dlg_tool_des.h"

#include <algorithm>
#include <span>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include "pages/common/hex_input.h"
#include "shell/hex.h"
#include "shell/message_box.h"
#include "shell/result_log.h"

namespace {

// These numbers tie a row of kControls to the Control<>() lookups in the constructor, so a row and
// its lookup must use the same one. The labels carry -1 because nothing looks them up.
enum : int {
    kIdVector = 1014,
    kIdEncrypt = 1126,
    kIdData = 1127,
    kIdResult = 1128,
    kIdDecrypt = 1129,
    kIdEncryptCbc = 1130,
    kIdDecryptCbc = 1131,
    kIdKey = 1132,
    kIdCalXor = 1133,
};

// The four numbers after the text are left, top, width and height. Edges line up by sum: the
// right-hand buttons end at 385 + 60 = 445, as the data box does at 47 + 398. QT_TRANSLATE_NOOP
// only marks a text for the translation tools and leaves it untranslated here.
constexpr ControlSpec kControls[] = {
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgToolDES", "DES/3DES"), 7, 7, 53, 8},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgToolDES", "Key:"), 27, 33, 17, 8, style::Right},
    {kIdKey, Ctl::Edit, nullptr, 47, 31, 221, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgToolDES", "Vector:"), 285, 33, 29, 8, style::Right},
    {kIdVector, Ctl::Edit, nullptr, 316, 31, 129, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgToolDES", "Data:"), 23, 61, 21, 8, style::Right},
    {kIdData, Ctl::Edit, nullptr, 47, 59, 398, 53, style::Multiline | style::VScroll},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgToolDES", "Result:"), 15, 127, 29, 8, style::Right},
    {kIdResult, Ctl::Edit, nullptr, 47, 126, 398, 53, style::Multiline | style::VScroll},
    {kIdEncrypt, Ctl::Button, QT_TRANSLATE_NOOP("CDlgToolDES", "Encrypt"), 308, 191, 60, 16},
    {kIdDecrypt, Ctl::Button, QT_TRANSLATE_NOOP("CDlgToolDES", "Decrypt"), 385, 191, 60, 16},
    {kIdEncryptCbc, Ctl::Button, QT_TRANSLATE_NOOP("CDlgToolDES", "Encrypt CBC"), 308, 220, 60, 16},
    {kIdDecryptCbc, Ctl::Button, QT_TRANSLATE_NOOP("CDlgToolDES", "Decrypt CBC"), 385, 220, 60, 16},
    {kIdCalXor, Ctl::Button, QT_TRANSLATE_NOOP("CDlgToolDES", "Cal XOR"), 47, 220, 60, 16},
};

// A multi-line box has no character limit of its own: whatever an insertion (typing or a
// paste) brings beyond `limit` is cut from the end of what was inserted, as a limited edit
// control would refuse it.
void LimitCharacters(QPlainTextEdit* edit, int limit) {
    QTextDocument* document = edit->document();
    // With the box as the context object, the connection ends when the box is destroyed.
    QObject::connect(document, &QTextDocument::contentsChange, edit,
                     [document, limit](int position, int, int added) {
                         // A QTextDocument counts its closing paragraph separator as a character;
                         // the operator's text is one shorter.
                         const int length = document->characterCount() - 1;
                         const int excess = length - limit;
                         // The removal below changes the document and so enters this handler
                         // again; by then the excess is gone and the nested call stops here. Plain
                         // deletions stop here too.
                         if (excess <= 0 || added <= 0) {
                             return;
                         }
                         // With a limit of 512 and 510 characters present, pasting 5 at position
                         // 100 gives length 515 and excess 3. The end is 105 and the start 102, so
                         // the first two pasted characters stay and the text behind them is
                         // untouched. The reported count can run past the text's end, hence the
                         // min.
                         const int end = std::min(position + added, length);
                         const int start = std::max(end - excess, 0);
                         QTextCursor cursor(document);
                         cursor.setPosition(start);
                         cursor.setPosition(end, QTextCursor::KeepAnchor);
                         cursor.removeSelectedText();
                     });
}

}  // namespace

CDlgToolDES::CDlgToolDES(QWidget* host) : CPageBase(host, QStringLiteral("DES/3DES"), {505, 310}) {
    // The controls must exist before Control<>() can find them by number.
    BuildTable(kControls);
    keyBox_ = Control<QLineEdit>(kIdKey);
    vectorBox_ = Control<QLineEdit>(kIdVector);
    dataBox_ = Control<QPlainTextEdit>(kIdData);
    resultBox_ = Control<QPlainTextEdit>(kIdResult);

    // Digits are counted, not characters: a spaced key fits.
    pages::LimitHexDigits(keyBox_, kKeyChars);
    pages::LimitHexDigits(vectorBox_, kVectorChars);
    // Here blanks and line breaks do use up the limit, unlike in the two boxes above. At two
    // digits per byte, 512 characters fill at most 256 of the 512 buffer bytes.
    LimitCharacters(dataBox_, kDataChars);

    connect(Control<QPushButton>(kIdEncrypt), &QPushButton::clicked, this,
            [this] { RunEcb(DesMode::Encrypt); });
    connect(Control<QPushButton>(kIdDecrypt), &QPushButton::clicked, this,
            [this] { RunEcb(DesMode::Decrypt); });
    connect(Control<QPushButton>(kIdEncryptCbc), &QPushButton::clicked, this,
            [this] { RunCbc(DesMode::Encrypt); });
    connect(Control<QPushButton>(kIdDecryptCbc), &QPushButton::clicked, this,
            [this] { RunCbc(DesMode::Decrypt); });
    connect(Control<QPushButton>(kIdCalXor), &QPushButton::clicked, this, [this] { CalXor(); });
}

// tr() looks the text up at run time, so callers wrap their literals in QT_TR_NOOP to have them
// collected for translation.
void CDlgToolDES::ShowError(const char* text) {
    ShowMessage(this, tr(text), {}, MsgButtons::Ok, MsgIcon::Error);
}

// On true, keyCount_ is 8 or 16 and dataCount_ a multiple of 8. On false the buffers and counts
// may already be partly replaced, so the caller must not go on with them.
bool CDlgToolDES::ReadKeyAndData() {
    int32_t count = 0;
    // The capacity-checked conversion keeps the buffers safe even if a limit is bypassed.
    if (HexStrToBytes(keyBox_->text().remove(QLatin1Char(' ')), std::span(keyBytes_), &count) !=
        0) {
        ShowError(QT_TR_NOOP("Key Input Error!"));
        return false;
    }
    keyCount_ = static_cast<std::uint32_t>(count);
    // The box admits up to 16 bytes, but only the two sizes the engine knows pass: 24 digits make
    // 12 bytes and are refused.
    if (keyCount_ != kDesKeySize && keyCount_ != kTripleDesKeySize) {
        ShowError(QT_TR_NOOP("Key Length Error!"));
        return false;
    }
    if (HexStrToBytes(dataBox_->toPlainText().remove(QLatin1Char(' ')), std::span(dataBytes_),
                      &count) != 0) {
        ShowError(QT_TR_NOOP("Data Input Error!"));
        return false;
    }
    dataCount_ = static_cast<std::uint32_t>(count);
    // The engine adds no padding, and RunEcb and RunCbc do not look at its return code. Without
    // this check a length such as 12 would leave the data unchanged and show it as the result.
    if (dataCount_ % kDesBlockSize != 0) {
        ShowError(QT_TR_NOOP("Data Length Error!"));
        return false;
    }
    return true;
}

// Has to run before each CBC operation, because the engine overwrites vectorBytes_ with its
// chaining value.
bool CDlgToolDES::ReadVector() {
    int32_t count = 0;
    if (HexStrToBytes(vectorBox_->text().remove(QLatin1Char(' ')), std::span(vectorBytes_),
                      &count) != 0) {
        ShowError(QT_TR_NOOP("Vector Input Error!"));
        return false;
    }
    if (count != static_cast<int32_t>(kDesBlockSize)) {
        ShowError(QT_TR_NOOP("Vector Length Error!"));
        return false;
    }
    return true;
}

// Expects dataBytes_ to hold the engine's output already; the data box itself keeps the input, so
// the operator can press another button on it.
void CDlgToolDES::ShowResult(const QString& what) {
    resultBox_->setPlainText(BytesToHexQStr(dataBytes_, dataCount_));
    AppendInfo(tr("%1: %2 bytes with a %3-byte key.").arg(what).arg(dataCount_).arg(keyCount_));
}

void CDlgToolDES::RunEcb(DesMode mode) {
    if (!ReadKeyAndData()) {
        return;
    }
    // The key length alone picks the cipher: 8 bytes mean single DES, 16 mean triple DES with K1
    // used again as third key.
    if (keyCount_ == kDesKeySize) {
        DesEcb(mode, keyBytes_, dataCount_, dataBytes_);
    } else {
        TripleDesEcb(mode, keyBytes_, dataCount_, dataBytes_);
    }
    const bool single = keyCount_ == kDesKeySize;
    ShowResult(mode == DesMode::Encrypt
                   ? (single ? tr("DES ECB encrypt") : tr("3DES ECB encrypt"))
                   : (single ? tr("DES ECB decrypt") : tr("3DES ECB decrypt")));
}

void CDlgToolDES::RunCbc(DesMode mode) {
    // The short circuit reads the vector only once key and data are good, so one press raises at
    // most one error box.
    if (!ReadKeyAndData() || !ReadVector()) {
        return;
    }
    // The engine leaves the last ciphertext block in vectorBytes_; the vector box is not
    // rewritten, so the next press starts from the same vector again.
    if (keyCount_ == kDesKeySize) {
        DesCbc(mode, keyBytes_, vectorBytes_, dataCount_, dataBytes_);
    } else {
        TripleDesCbc(mode, keyBytes_, vectorBytes_, dataCount_, dataBytes_);
    }
    const bool single = keyCount_ == kDesKeySize;
    ShowResult(mode == DesMode::Encrypt
                   ? (single ? tr("DES CBC encrypt") : tr("3DES CBC encrypt"))
                   : (single ? tr("DES CBC decrypt") : tr("3DES CBC decrypt")));
}

// Needs neither key nor whole blocks: any byte count will do. It refills dataBytes_ and
// dataCount_, which is harmless to the ciphers as they read the boxes anew.
void CDlgToolDES::CalXor() {
    int32_t count = 0;
    if (HexStrToBytes(dataBox_->toPlainText(), std::span(dataBytes_), &count) != 0) {
        AppendInfo(tr("Input Error!"));
        return;
    }
    dataCount_ = static_cast<std::uint32_t>(count);
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < dataCount_; ++i) {
        // For 12 34 56 the sum goes 12, 26, 70 (hex), and 70 is shown.
        sum ^= dataBytes_[i];
    }
    resultBox_->setPlainText(BytesToHexQStr(&sum, 1));
    AppendInfo(tr("XOR of %1 bytes.").arg(dataCount_));
}
