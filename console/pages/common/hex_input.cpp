/*
 * Limits hex boxes by digit count and words what is wrong with a hex text. LimitHexDigits gives a
 * box a validator that counts with HexDigitCount and refuses only excess length; wrong characters
 * get through, to be named later by HexProblem or HexBytesProblem. Both checks strip separators
 * with the same IsSeparator test the count uses, so limit and check agree on what a digit is.
 */
#include "pages/common/hex_input.h"

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QToolTip>
#include <QValidator>

#include "shell/result_log.h"

namespace pages {
namespace {

// The separators cards::ParseHex accepts between digits.
bool IsSeparator(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char(':') ||
           c == QLatin1Char('-');
}

bool IsHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Belongs to its box as a QObject child and is deleted with it.
class HexDigitsValidator : public QValidator {
  public:
    HexDigitsValidator(int digits, QLineEdit* box) : QValidator(box), digits_(digits), box_(box) {}

    State validate(QString& input, int&) const override {
        const int count = HexDigitCount(input);
        // Acceptable even for short or non-hex text: in an eight-digit box "11 22 33 4G" counts 8
        // and stays.
        if (count <= digits_) {
            return Acceptable;
        }
        // The box keeps its text; the operator learns why the paste or key went nowhere.
        if (input != lastRefused_) {
            lastRefused_ = input;
            const QString why =
                QObject::tr(
                    "Hex box: %1 hex digits were not taken; the box holds at most %2 "
                    "(%3 bytes).")
                    .arg(count)
                    .arg(digits_)
                    .arg(digits_ / 2);
            AppendInfo(box_ != nullptr && !box_->accessibleName().isEmpty()
                           ? box_->accessibleName() + QStringLiteral(": ") + why
                           : why);
            if (box_ != nullptr && box_->isVisible()) {
                QToolTip::showText(box_->mapToGlobal(QPoint(0, box_->height())), why, box_);
            }
        }
        // Invalid makes QLineEdit drop the edit and keep its former text.
        return Invalid;
    }

  private:
    int digits_;
    QPointer<QLineEdit> box_;
    mutable QString lastRefused_;  // said once, not at every repeat of the same text
};

}  // namespace

void LimitHexDigits(QLineEdit* box, int digits) {
    // The character limit would cut spaced text; the validator counts digits instead.
    box->setMaxLength(32767);
    // setValidator does not delete the previous validator, so a repeated call would otherwise
    // leave the old one alive until the box goes. On a box without one this deletes null, which
    // does nothing.
    delete box->validator();
    box->setValidator(new HexDigitsValidator(digits, box));
}

int HexDigitCount(const QString& text) {
    int count = 0;
    for (QChar c : text) {
        if (!IsSeparator(c)) {
            ++count;
        }
    }
    return count;
}

QString WithoutBlanks(QString text) {
    text.removeIf(IsSeparator);
    return text;
}

// A wrong character is reported before a wrong length. For 2 bytes, "11 2G" names the G, while "11
// 22 3" gives 5 digits where 4 are needed.
QString HexProblem(const QString& field, const QString& text, int bytes) {
    const QString digits = WithoutBlanks(text);
    for (QChar c : digits) {
        if (!IsHexDigit(c)) {
            return QObject::tr("%1: '%2' is not a hex digit.").arg(field, QString(c));
        }
    }
    if (digits.size() != 2 * bytes) {
        return QObject::tr("%1: %2 hex digits, %3 needed (%4 bytes).")
            .arg(field)
            .arg(digits.size())
            .arg(2 * bytes)
            .arg(bytes);
    }
    return {};
}

QString HexBytesProblem(const QString& field, const QString& text, int maxBytes) {
    const QString digits = WithoutBlanks(text);
    for (QChar c : digits) {
        if (!IsHexDigit(c)) {
            return QObject::tr("%1: '%2' is not a hex digit.").arg(field, QString(c));
        }
    }
    if (digits.isEmpty()) {
        return QObject::tr("%1: no hex digits.").arg(field);
    }
    // Must come before the division below, which rounds down: 5 digits would count as 2 bytes and
    // pass a limit of 2.
    if (digits.size() % 2 != 0) {
        return QObject::tr("%1: %2 hex digits, an even number is needed (two per byte).")
            .arg(field)
            .arg(digits.size());
    }
    if (digits.size() / 2 > maxBytes) {
        return QObject::tr("%1: %2 bytes, at most %3 fit.")
            .arg(field)
            .arg(digits.size() / 2)
            .arg(maxBytes);
    }
    return {};
}

}  // namespace pages
