// Status words the driver answers itself, and what a reader status means to a PC/SC caller.
#pragma once

#include <cstdint>

namespace pcsc {

namespace sw {
inline constexpr std::uint16_t kOk = 0x9000;
inline constexpr std::uint16_t kEndOfData = 0x6282;      // fewer bytes than Le asked for
inline constexpr std::uint16_t kNoInformation = 0x6300;  // failed, e.g. authentication
inline constexpr std::uint16_t kWrongLength = 0x6700;
inline constexpr std::uint16_t kIncompatible = 0x6981;          // command incompatible with card
inline constexpr std::uint16_t kSecurityNotSatisfied = 0x6982;  // not authenticated, or refused
inline constexpr std::uint16_t kReaderKeyUnsupported = 0x6983;
inline constexpr std::uint16_t kKeyNotUsable = 0x6984;  // the key slot holds no key
inline constexpr std::uint16_t kSecuredUnsupported = 0x6985;
inline constexpr std::uint16_t kNotAllowed = 0x6986;  // or: key type not known
inline constexpr std::uint16_t kNonVolatileUnavailable = 0x6987;
inline constexpr std::uint16_t kKeyNumberInvalid = 0x6988;
inline constexpr std::uint16_t kKeyLengthWrong = 0x6989;
inline constexpr std::uint16_t kFunctionNotSupported = 0x6A81;
inline constexpr std::uint16_t kWrongParameters = 0x6B00;
inline constexpr std::uint16_t kWrongLe = 0x6C00;  // low byte: the right Le
}  // namespace sw

// What the driver does with the status of one library call on a card.
enum class Verdict {
    Answer,         // answer the status word `sw`
    CardGone,       // the card left the field: report it absent
    ReaderGone,     // the reader went away: close it
    Communication,  // no usable answer from the reader
};

struct StatusOutcome {
    Verdict verdict = Verdict::Answer;
    std::uint16_t sw = sw::kOk;
};

// The kind of card operation a status came from.
enum class CardStep { Authenticate, Read, Write };

// Library status (0, a reader status 0x01-0xFF, or a library error 0x1000-0x1007) to outcome.
StatusOutcome MapCardStatus(std::uint32_t status, CardStep step);

// The same for an exchange that carries an APDU (card or SAM), where only success passes on.
Verdict MapExchangeStatus(std::uint32_t status);

}  // namespace pcsc
