// Hex text conversions shared by every page: operator text to bytes and back.
//
// Output text is upper-case hex without separators. Operator text given to HexStrToBytes may
// hold blanks, tabs, ':' and '-' as separators and lower-case digits (cards::ParseHex's rule). None
// of these functions touches a window; they may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <QString>

// Converts `text` (two hex digits per byte, separators ignored) into `dest`.
// Returns 0 when the whole text converted and `*count` holds the byte count; 1 otherwise
// (empty, an odd digit count or any other character), with nothing stored and `*count`
// untouched.
// The caller guarantees room for half the digit count. Pages use the capacity-checked form.
int HexStrToBytes(std::string text, uint8_t* dest, int32_t* count);

// The same, refusing (result 1, nothing stored) text that needs more than `capacity` bytes.
int HexStrToBytes(std::string text, uint8_t* dest, std::size_t capacity, int32_t* count);
int HexStrToBytes(const QString& text, uint8_t* dest, std::size_t capacity, int32_t* count);
inline int HexStrToBytes(const QString& text, std::span<uint8_t> dest, int32_t* count) {
    return HexStrToBytes(text, dest.data(), dest.size(), count);
}
inline int HexStrToBytes(const char* text, uint8_t* dest, std::size_t capacity, int32_t* count) {
    return HexStrToBytes(std::string(text ? text : ""), dest, capacity, count);
}

// Two upper-case hex digits per byte; empty text for a null pointer.
std::string BytesToHexStr(const uint8_t* bytes, uint32_t count);
inline QString BytesToHexQStr(const uint8_t* bytes, uint32_t count) {
    return QString::fromLatin1(BytesToHexStr(bytes, count));
}

// Reads `text` as big-endian hex into `*value`. Returns 1 when every character is a hex digit
// (empty text gives 0 and 1), 0 at the first other character, `*value` keeping the digits
// placed so far (each digit sits at its distance from the end of the whole text).
// Digits beyond the eighth fold back onto the low bits (position taken modulo 32).
int HexStrToUInt(std::string text, uint32_t* value);
inline int HexStrToUInt(const QString& text, uint32_t* value) {
    return HexStrToUInt(text.toStdString(), value);
}
inline int HexStrToUInt(const char* text, uint32_t* value) {
    return HexStrToUInt(std::string(text ? text : ""), value);
}
