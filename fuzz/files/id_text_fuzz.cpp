// The identity card's 256-byte text block as a card (or a forged one) sends it: every field
// decodes to well-formed UTF-8 without its padding, whatever the UCS-2 units.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cli_support.h"

namespace {

bool WellFormedUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t block[256] = {};
    std::memcpy(block, data, size < sizeof block ? size : sizeof block);
    for (const auto& field : lumarc_cli::DecodeIdText(block)) {
        if (!WellFormedUtf8(field.value) || field.value.size() > 3 * 35)
            __builtin_trap();
        if (!field.value.empty() && (field.value.back() == ' ' || field.value.back() == '\0'))
            __builtin_trap();
    }
    return 0;
}
