/*
 * Builds a complete bitmap file in memory: two headers written field by field at fixed offsets,
 * then the pixel rows, flipped and with their colours reordered. The buffer gets its final size
 * first, and the Put helpers write into it without growing it.
 */
#include "bmp.h"

namespace wlt {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::int32_t kPixelsPerMetre = 3780;  // 96 dpi

// Low byte first, whatever the byte order of the machine.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(const std::uint8_t* rgb, int width, int height) {
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    // Rounds a row up to a multiple of four: 102 pixels take 306 bytes, and 309 with the low two
    // bits cleared gives 308.
    const std::size_t stride = (w * 3 + 3) & ~std::size_t{3};
    const std::size_t pixelOffset = kFileHeaderSize + kInfoHeaderSize;
    const std::size_t imageSize = stride * h;

    // The zero fill also supplies the row padding and the header fields not set below.
    std::vector<std::uint8_t> out(pixelOffset + imageSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<std::uint32_t>(out.size()));
    Put32(out, 10, static_cast<std::uint32_t>(pixelOffset));

    Put32(out, 14, kInfoHeaderSize);
    Put32(out, 18, static_cast<std::uint32_t>(width));
    Put32(out, 22, static_cast<std::uint32_t>(height));  // positive: bottom-up rows
    Put16(out, 26, 1);                                   // planes
    Put16(out, 28, 24);                                  // bits per pixel
    Put32(out, 30, 0);                                   // BI_RGB, no compression
    Put32(out, 34, static_cast<std::uint32_t>(imageSize));
    Put32(out, 38, kPixelsPerMetre);
    Put32(out, 42, kPixelsPerMetre);

    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* src = rgb + y * w * 3;
        // The top source row lands last: with 126 rows, y = 0 goes to row 125.
        std::uint8_t* dst = out.data() + pixelOffset + (h - 1 - y) * stride;
        for (std::size_t x = 0; x < w; ++x) {
            dst[x * 3] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3];
        }
    }
    return out;
}

}  // namespace wlt
