// Draws the portrait and encodes it as an identity-card photo file (WebP, at most 1024 bytes).
// Usage: wlt-make-portrait OUTPUT.wlt [RAW.rgb]
//   RAW.rgb, if given, receives the drawing itself (102 x 126 x 3 bytes) for inspection.

#include <WltRS.h>
#include <webp/encode.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "portrait.h"

namespace {

bool WriteFile(const char* path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.wlt [RAW.rgb]\n", argv[0]);
        return 2;
    }
    const std::vector<std::uint8_t> rgb = wlt::DrawPortrait();
    if (argc == 3 && !WriteFile(argv[2], rgb.data(), rgb.size())) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }

    // The best quality that still fits the card's photo area.
    for (int quality = 95; quality >= 5; quality -= 5) {
        WebPConfig config;
        WebPPicture picture;
        if (!WebPConfigPreset(&config, WEBP_PRESET_PHOTO, static_cast<float>(quality)) ||
            !WebPPictureInit(&picture)) {
            return 1;
        }
        config.method = 6;
        picture.width = WLT_PHOTO_WIDTH;
        picture.height = WLT_PHOTO_HEIGHT;
        if (!WebPPictureImportRGB(&picture, rgb.data(), WLT_PHOTO_WIDTH * 3))
            return 1;
        WebPMemoryWriter writer;
        WebPMemoryWriterInit(&writer);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
        const bool ok = WebPEncode(&config, &picture) != 0;
        WebPPictureFree(&picture);
        if (ok && writer.size <= WLT_MAX_BYTES) {
            const bool written = WriteFile(argv[1], writer.mem, writer.size);
            std::printf("quality %d, %zu bytes\n", quality, writer.size);
            WebPMemoryWriterClear(&writer);
            return written ? 0 : 1;
        }
        WebPMemoryWriterClear(&writer);
    }
    std::fprintf(stderr, "the portrait does not fit %d bytes\n", WLT_MAX_BYTES);
    return 1;
}
