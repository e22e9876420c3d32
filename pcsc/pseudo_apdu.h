// The reader's own commands for storage cards (class FF): get data, load key, general
// authenticate, read binary, update binary. Parsing only; running them is the storage card's.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "status_words.h"

namespace pcsc {

// FF CA 00 00: the card's UID (Type B: PUPI); FF CA 01 00: the ATS historical bytes.
struct GetData {
    bool historicalBytes = false;
    int le = 0;  // 0: all there is
};

// FF 82 00 <slot> 06 <key>: a key into one of the two volatile key slots.
struct LoadKey {
    std::uint8_t slot = 0;
    std::array<std::uint8_t, 6> key{};
};

// FF 86 00 00 05 01 <block MSB> <block LSB> <60|61> <slot>.
struct Authenticate {
    int block = 0;
    std::uint8_t keyType = 0x60;  // 0x60 key A, 0x61 key B
    std::uint8_t slot = 0;
};

// FF B0 <block MSB> <block LSB> <Le>.
struct ReadBinary {
    int block = 0;
    int length = 0;  // bytes asked for; 0: one block (Le 00)
};

// FF D6 <block MSB> <block LSB> <Lc> <data>.
struct UpdateBinary {
    int block = 0;
    std::vector<std::uint8_t> data;
};

// A command refused before it reaches the card, with its status word.
struct Refusal {
    std::uint16_t sw = sw::kFunctionNotSupported;
};

using PseudoApdu = std::variant<Refusal, GetData, LoadKey, Authenticate, ReadBinary, UpdateBinary>;

// Class FF: the reader answers it, never the card.
bool IsPseudoApdu(std::span<const std::uint8_t> apdu);

// Takes a class-FF command apart; a short APDU only (no extended lengths).
PseudoApdu ParsePseudoApdu(std::span<const std::uint8_t> apdu);

}  // namespace pcsc
