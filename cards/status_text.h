// The text of a status code, as the console's message log writes it.
#pragma once

#include <cstdint>
#include <string>

namespace cards {

// "Not find any Card!" for 0xFF and so on; "Unknow error!" for codes without a text.
const char* StatusText(std::uint32_t status);

// "0x00FF: Not find any Card!"
std::string StatusLine(std::uint32_t status);

}  // namespace cards
