#include "pages/common/hex_input.h"

#include <QLineEdit>
#include <QObject>
#include <QValidator>

namespace pages {
namespace {

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool IsHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

class HexDigitsValidator : public QValidator {
  public:
    HexDigitsValidator(int digits, QObject* parent) : QValidator(parent), digits_(digits) {}

    State validate(QString& input, int&) const override {
        return HexDigitCount(input) <= digits_ ? Acceptable : Invalid;
    }

  private:
    int digits_;
};

}  // namespace

void LimitHexDigits(QLineEdit* box, int digits) {
    // The character limit would cut spaced text; the validator counts digits instead.
    box->setMaxLength(32767);
    delete box->validator();
    box->setValidator(new HexDigitsValidator(digits, box));
}

int HexDigitCount(const QString& text) {
    int count = 0;
    for (QChar c : text) {
        if (!IsBlank(c)) {
            ++count;
        }
    }
    return count;
}

QString WithoutBlanks(QString text) {
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('\t'));
    return text;
}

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
