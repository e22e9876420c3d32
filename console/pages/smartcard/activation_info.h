// Decoding of ISO14443-4 activation answers into the page's info line, and the activation
// parameter byte. Pure functions: they never read past the length the reader returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lumarc.h"

// High nibble of the activation parameter for a bit-rate list index; 0x00 for no selection or
// an index outside the list.
std::uint8_t BitRateNibble(int index);

// The byte passed to RF_14443_RST: bit-rate nibble OR 0x09 (Type A) or 0x0A (Type B).
std::uint8_t ActivationParameter(int bitRateIndex, bool typeB);

// "Type A; ATQA=..; SAK=..; UID=..; T0=..(FSCI=.); TA=..; TB=..(FWI=.); TC=..; " from the card
// record and the ATS. An ATS shorter than T0 announces shows only the bytes it holds.
std::string TypeAInfoLine(const TypeACardInfo& card, const std::uint8_t* ats, std::size_t length);

// "Type B; PUPI=..; Protocol Info=..; FSCI=.; FWI=.;" from the ATQB. A field whose bytes lie
// beyond the returned length is left out.
std::string TypeBInfoLine(const std::uint8_t* atqb, std::size_t length);
