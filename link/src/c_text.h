// Text handed to a caller's buffer, the one way every export does it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace lumarc {

// `text` into `buffer` of `size` bytes: cut to fit, never inside a UTF-8 character, and ended
// with a NUL. Nothing when the buffer is NULL or has no room.
inline void CopyText(char* buffer, size_t size, std::string_view text) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    size_t n = text.size() < size ? text.size() : size - 1;
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    if (n > 0) {  // an empty view may hold no pointer at all
        std::memcpy(buffer, text.data(), n);
    }
    buffer[n] = '\0';
}

}  // namespace lumarc
