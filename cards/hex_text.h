// Hex text of bytes: upper-case digits without separators out; blanks, ':' and '-' between
// digits tolerated in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cards {

std::string ToHex(const std::uint8_t* bytes, std::size_t count);
std::string ToHex(const std::vector<std::uint8_t>& bytes);

// nullopt for an odd number of digits or any other character.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text);

}  // namespace cards
