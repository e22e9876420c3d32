// Hex boxes count hex digits, not characters: "11 22 33 44" and "11:22:33:44" fit a box of
// eight digits, so a pasted separated dump is taken whole instead of being cut. And the check
// before a byte string is sent says what is wrong with the text.
#pragma once

#include <QString>

class QLineEdit;

namespace pages {

// Limits `box` to `digits` hex digits; separators (blanks, tabs, ':' and '-') do not count,
// other characters count as digits so a wrong character is kept for the check to name it.
// Text refused for its length is named in the log and a tooltip (with the box's accessible
// name when it has one), never dropped silently.
void LimitHexDigits(QLineEdit* box, int digits);

// Digits `text` holds once the separators are removed.
int HexDigitCount(const QString& text);

// Text without separators (blanks, tabs, ':' and '-').
QString WithoutBlanks(QString text);

// Empty when `text` is exactly `bytes` bytes of hex (separators allowed); otherwise what is
// wrong, naming `field`: "Block 1: 30 hex digits, 32 needed (16 bytes)."
QString HexProblem(const QString& field, const QString& text, int bytes);

// Empty when `text` is whole bytes of hex, at most `maxBytes` of them; otherwise what is wrong,
// naming `field`.
QString HexBytesProblem(const QString& field, const QString& text, int maxBytes);

}  // namespace pages
