// MIFARE Classic Tool's dump text: "+Sector: N" before each sector's blocks, one block a line in
// 32 hex digits, "--" for a byte not read, "*" before a comment (docs/dump-formats.md).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "card_dump.h"

namespace cards {

// The first line that is neither blank nor a comment starts with "+Sector:".
bool LooksLikeMct(std::string_view text);

// A sector left out, or given without block lines, is unknown; so is a data block with any byte
// not read. A trailer's key given in full is known, zeros included; its access bytes not read
// make the trailer unknown. The size is the smallest MIFARE One that has the highest sector.
std::optional<CardDump> ParseMct(const std::string& text, CardType expected, std::string* error);

// Every sector, blocks not read as dashes, and in a trailer read the keys not known as dashes.
std::string SerializeMct(const CardDump& dump);

}  // namespace cards
