// 24-bit Windows bitmap encoding of an RGB image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wlt {

// rgb holds width * height pixels, three bytes each (R, G, B), top row first.
// The bitmap is bottom-up, BGR, rows padded to four bytes.
std::vector<std::uint8_t> EncodeBmp24(const std::uint8_t* rgb, int width, int height);

}  // namespace wlt
