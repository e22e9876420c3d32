// GetBmp: encoded identity-card photo (WebP) to "id.bmp" beside it.

#include <WltRS.h>
#include <webp/decode.h>

#include <cstdint>
#include <vector>

#include "bmp.h"
#include "photo_file.h"

namespace {

constexpr int kWidth = WLT_PHOTO_WIDTH;
constexpr int kHeight = WLT_PHOTO_HEIGHT;
constexpr int kStride = kWidth * 3;

int DecodePhoto(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& rgb) {
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
        features.has_animation) {
        return WLT_ERR_MALFORMED;
    }
    // Checked before decoding: a header may announce any size up to 16383 x 16383.
    if (features.width != kWidth || features.height != kHeight)
        return WLT_ERR_DIMENSIONS;

    rgb.assign(static_cast<std::size_t>(kStride) * kHeight, 0);
    if (WebPDecodeRGBInto(bytes.data(), bytes.size(), rgb.data(), rgb.size(), kStride) == nullptr) {
        return WLT_ERR_MALFORMED;
    }
    return WLT_OK;
}

int GetBmpImpl(const char* path, int mode) {
    if (path == nullptr || path[0] == '\0' || mode != WLT_MODE_BMP_FILE)
        return WLT_ERR_ARGUMENT;

    // One byte more than the limit is asked for, so that an over-long file is told apart from
    // one of exactly the limit.
    std::vector<std::uint8_t> bytes;
    if (const int rc = wlt::ReadFileStart(path, WLT_MAX_BYTES + 1, bytes); rc != WLT_OK)
        return rc;
    if (bytes.empty() || bytes.size() > WLT_MAX_BYTES)
        return WLT_ERR_LENGTH;

    std::vector<std::uint8_t> rgb;
    if (const int rc = DecodePhoto(bytes, rgb); rc != WLT_OK)
        return rc;

    return wlt::ReplaceFileBeside(path, "id.bmp", wlt::EncodeBmp24(rgb.data(), kWidth, kHeight));
}

}  // namespace

extern "C" WLT_API int GetBmp(const char* path, int mode) {
    // No exception may cross the C boundary; the only one possible here is out of memory.
    try {
        return GetBmpImpl(path, mode);
    } catch (...) {
        return WLT_ERR_WRITE;
    }
}
