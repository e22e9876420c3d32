/*
 * Turns the raw data of a reader reply into the values the exports hand back. Each decoder first
 * works out how many bytes the reply must hold, returns RF_ERR_LENGTH if they are not there, and
 * only then writes to its outputs, so a refused reply leaves the caller's values alone. The
 * functions keep no state and take no lock.
 */
#include "decoders.h"

#include <algorithm>
#include <cstring>

namespace lumarc {
namespace {

constexpr size_t kUidCapacity = sizeof(TypeACardInfo{}.uid);
constexpr int32_t kUid15693Size = RF_15693_UID_SIZE;

uint16_t BigEndian16(const uint8_t* in) {
    return static_cast<uint16_t>(in[0] << 8 | in[1]);
}

// Whether `count` bytes from `offset` lie within the reply and fit a buffer of `capacity`.
bool FieldFits(int32_t replyLength, int32_t offset, int32_t count, int32_t capacity) {
    // A count of zero passes even when its offset lies behind the end of the reply, since nothing
    // will be read there. A card without a fingerprint may thus send a reply that ends with its
    // photo.
    return count <= capacity && (count == 0 || offset + count <= replyLength);
}

}  // namespace

uint32_t DecodeTypeACard(const uint8_t* reply, int32_t length, TypeACardInfo& info) {
    // The UID has no length field: it is whatever precedes the three trailing bytes. A reply of 7
    // bytes gives a UID of 4, with ATQA at 4 and 5 and SAK at 6.
    const int32_t uidLength = length - 3;
    if (uidLength < 0 || static_cast<size_t>(uidLength) > kUidCapacity) {
        return RF_ERR_LENGTH;
    }
    std::copy_n(reply, uidLength, info.uid);
    info.uidLength = static_cast<uint8_t>(uidLength);
    info.atqa[0] = reply[uidLength];
    info.atqa[1] = reply[uidLength + 1];
    info.sak = reply[uidLength + 2];
    return RF_OK;
}

uint32_t DecodeSystemInfo(const uint8_t* reply, int32_t length, uint8_t& dsfid, uint8_t& afi,
                          uint8_t& highestBlock) {
    constexpr uint8_t kHasDsfid = 0x01;
    constexpr uint8_t kHasAfiAndSize = 0x02;
    if (length < 1) {
        return RF_ERR_LENGTH;
    }
    const uint8_t flags = reply[0];
    // The AFI flag is tested first because its 12 bytes also cover the DSFID at index 9. Flags
    // 0x03 therefore need 12 bytes, 0x01 needs 10, and neither flag needs just the flags byte.
    const int32_t needed = (flags & kHasAfiAndSize) ? 12 : (flags & kHasDsfid) ? 10 : 1;
    if (length < needed) {
        return RF_ERR_LENGTH;
    }
    // A field whose flag is clear is not written, although the result is RF_OK; the caller has to
    // preset it.
    if (flags & kHasDsfid) {
        dsfid = reply[9];
    }
    if (flags & kHasAfiAndSize) {
        afi = reply[10];
        highestBlock = reply[11];
    }
    return RF_OK;
}

uint32_t DecodeInventory(const uint8_t* reply, int32_t length, uint8_t& dsfid, uint8_t* uid) {
    // A shorter answer would hand out stale bytes as a UID.
    if (length < 1 + kUid15693Size) {
        return RF_ERR_LENGTH;
    }
    dsfid = reply[0];
    std::memcpy(uid, reply + 1, kUid15693Size);
    return RF_OK;
}

uint32_t DecodeIdCard(const uint8_t* reply, int32_t length, bool withFingerprint, uint8_t* text,
                      uint8_t* photo, int32_t* photoLength, uint8_t* fingerprint,
                      int32_t* fingerprintLength) {
    // The fingerprint sits at a fixed offset behind the largest photo, whatever the photo's
    // own length.
    const int32_t textOffset = withFingerprint ? 6 : 4;
    const int32_t photoOffset = textOffset + RF_IDCARD_TEXT_SIZE;
    const int32_t fingerprintOffset = photoOffset + RF_IDCARD_PHOTO_SIZE;
    // This also covers the length fields read next, as they sit in front of the text block.
    if (length < photoOffset) {
        return RF_ERR_LENGTH;
    }
    const int32_t photoCount = BigEndian16(reply + 2);
    const int32_t fingerprintCount = withFingerprint ? BigEndian16(reply + 4) : 0;
    // Both lengths are checked before the first copy, so a bad fingerprint length cannot leave
    // text and photo half delivered. A photo length of 04 00 is 1024 and just fits; 04 01 is 1025
    // and is refused.
    if (!FieldFits(length, photoOffset, photoCount, RF_IDCARD_PHOTO_SIZE) ||
        !FieldFits(length, fingerprintOffset, fingerprintCount, RF_IDCARD_FINGERPRINT_SIZE)) {
        return RF_ERR_LENGTH;
    }
    std::copy_n(reply + textOffset, RF_IDCARD_TEXT_SIZE, text);
    std::copy_n(reply + photoOffset, photoCount, photo);
    *photoLength = photoCount;
    if (withFingerprint) {
        std::copy_n(reply + fingerprintOffset, fingerprintCount, fingerprint);
        *fingerprintLength = fingerprintCount;
    }
    return RF_OK;
}

}  // namespace lumarc
