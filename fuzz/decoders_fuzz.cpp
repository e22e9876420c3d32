// The exports' decoders of reply data (card search, ISO15693 inventory and system information,
// the identity card's text, photo and fingerprint offsets) on arbitrary replies. Checks what the
// exports promise: nothing read past the reply (ASan: the reply is a heap block of exactly its
// length), nothing written on a refusal, lengths within the caller's buffers.
//
// Input: selector byte, then the reply data (framing removed) as the exchange hands it over.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../link/commands/decoders.h"

namespace {

constexpr uint8_t kFill = 0xEE;

bool Untouched(const std::vector<uint8_t>& buffer) {
    for (uint8_t b : buffer) {
        if (b != kFill) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 2561) {
        return 0;
    }
    const uint8_t selector = data[0] % 4;
    const int32_t length = static_cast<int32_t>(size - 1);
    // Exactly the reply on the heap (never null), so any read past it is caught.
    std::vector<uint8_t> reply(data + 1, data + size);
    reply.reserve(reply.size() + 1);
    const uint8_t* bytes = reply.empty() ? data : reply.data();

    switch (selector) {
        case 0: {
            TypeACardInfo info;
            std::memset(&info, kFill, sizeof info);
            const uint32_t status = lumarc::DecodeTypeACard(bytes, length, info);
            if (status == RF_OK ? (info.uidLength > 12 || info.uidLength + 3 != length)
                                : status != RF_ERR_LENGTH) {
                std::abort();
            }
            break;
        }
        case 1: {
            uint8_t values[3] = {kFill, kFill, kFill};
            const uint32_t status =
                lumarc::DecodeSystemInfo(bytes, length, values[0], values[1], values[2]);
            if (status != RF_OK &&
                (values[0] != kFill || values[1] != kFill || values[2] != kFill)) {
                std::abort();
            }
            if (status == RF_OK && length > 0 && (bytes[0] & 0x01) && values[0] != bytes[9]) {
                std::abort();
            }
            break;
        }
        case 2: {
            uint8_t dsfid = kFill;
            std::vector<uint8_t> uid(8, kFill);
            const uint32_t status = lumarc::DecodeInventory(bytes, length, dsfid, uid.data());
            if (status != RF_OK && (dsfid != kFill || !Untouched(uid))) {
                std::abort();
            }
            break;
        }
        case 3: {
            const bool finger = (data[0] & 0x80) != 0;
            std::vector<uint8_t> text(RF_IDCARD_TEXT_SIZE, kFill);
            std::vector<uint8_t> photo(RF_IDCARD_PHOTO_SIZE, kFill);
            std::vector<uint8_t> fingerprint(RF_IDCARD_FINGERPRINT_SIZE, kFill);
            int32_t photoLength = -1;
            int32_t fingerprintLength = -1;
            const uint32_t status =
                lumarc::DecodeIdCard(bytes, length, finger, text.data(), photo.data(), &photoLength,
                                     fingerprint.data(), &fingerprintLength);
            if (status != RF_OK) {
                if (!Untouched(text) || !Untouched(photo) || !Untouched(fingerprint) ||
                    photoLength != -1 || fingerprintLength != -1) {
                    std::abort();
                }
            } else if (photoLength < 0 || photoLength > RF_IDCARD_PHOTO_SIZE ||
                       (finger && (fingerprintLength < 0 ||
                                   fingerprintLength > RF_IDCARD_FINGERPRINT_SIZE)) ||
                       (!finger && fingerprintLength != -1)) {
                std::abort();
            }
            break;
        }
    }
    return 0;
}
