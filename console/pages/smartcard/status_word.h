// What a card's status word (SW1 SW2, the last two bytes of an APDU response) means, after the
// interindustry table of ISO/IEC 7816-4. The APDU pages show it beside every response.
#pragma once

#include <cstdint>

#include <QString>

namespace smartcard {

enum class StatusWordKind { Success, Warning, Error };

struct StatusWord {
    StatusWordKind kind = StatusWordKind::Error;
    QString meaning;  // translated; never empty
};

// The meaning of SW1 SW2.
StatusWord InterpretStatusWord(std::uint8_t sw1, std::uint8_t sw2);

// The short text of the history's States column: "OK", "Warning" or "Error".
QString StatusWordKindText(StatusWordKind kind);

}  // namespace smartcard
