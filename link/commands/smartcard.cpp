// ISO14443-4 activation and APDUs, the two SAM slots, the resident identity card.
#include <algorithm>
#include <array>
#include <cstring>

#include "../src/exchange.h"
#include "command_util.h"
#include "lumarc.h"

namespace {

constexpr uint32_t kCmd14443Reset = 0x41;
constexpr uint32_t kCmd14443Apdu = 0x43;
constexpr uint32_t kCmdSam1Reset = 0x46;
constexpr uint32_t kCmdSam1Apdu = 0x47;
constexpr uint32_t kCmdSam2Reset = 0x48;
constexpr uint32_t kCmdSam2Apdu = 0x49;
constexpr uint32_t kCmdIdSerialNumber = 0x68;
constexpr uint32_t kCmdIdFind = 0x2001;
constexpr uint32_t kCmdIdSelect = 0x2002;
constexpr uint32_t kCmdIdReadInfo = 0x3001;
constexpr uint32_t kCmdIdReadFinger = 0x3010;

// The SAM resets have always preset the length with 32; it reaches the caller on failure.
constexpr int32_t kSamResetLengthPreset = 32;

uint32_t Reset(uint32_t command, const uint8_t* request, int32_t requestLength,
               int32_t lengthPreset, uint8_t* response, uint8_t* length) {
    if (const uint32_t s = lumarc::CheckCall({response, length}); s != RF_OK) {
        if (length != nullptr) {
            *length = static_cast<uint8_t>(lengthPreset);
        }
        return s;
    }
    int32_t replyLength = lengthPreset;
    const uint32_t status =
        lumarc::Exchange(command, request, requestLength, response, RF_RESET_RESPONSE_SIZE,
                         &replyLength, lumarc::kCardTimeoutMs);
    // Written whatever the status; meaningful only on success. The capacity keeps it below 256.
    *length = static_cast<uint8_t>(replyLength);
    return status;
}

uint32_t Apdu(uint32_t command, uint8_t* apdu, int32_t* length) {
    if (const uint32_t s = lumarc::CheckCall({apdu, length}); s != RF_OK) {
        return s;
    }
    const int32_t commandLength = *length;
    if (commandLength < 0 || commandLength > RF_APDU_BUFFER_SIZE) {
        return RF_ERR_LENGTH;
    }
    // The request is framed before the reply arrives, so one buffer serves both ways.
    return lumarc::Exchange(command, apdu, commandLength, apdu, RF_APDU_BUFFER_SIZE, length,
                            lumarc::kApduTimeoutMs);
}

uint16_t BigEndian16(const uint8_t* in) {
    return static_cast<uint16_t>(in[0] << 8 | in[1]);
}

// Whether `count` bytes from `offset` lie within the reply and fit a buffer of `capacity`.
bool FieldFits(int32_t replyLength, int32_t offset, int32_t count, int32_t capacity) {
    return count <= capacity && (count == 0 || offset + count <= replyLength);
}

using ReplyArea = std::array<uint8_t, lumarc::kFrameBufferSize>;

// Find and select the card, then run the data step; the first failure ends the read.
uint32_t ReadIdCard(uint32_t dataCommand, ReplyArea& reply, int32_t& length) {
    for (const uint32_t command : {kCmdIdFind, kCmdIdSelect}) {
        const uint32_t status = lumarc::Exchange(command, nullptr, 0, reply.data(), reply.size(),
                                                 &length, lumarc::kCardTimeoutMs);
        if (status != RF_OK) {
            return status;
        }
    }
    length = 0;
    return lumarc::Exchange(dataCommand, nullptr, 0, reply.data(), reply.size(), &length,
                            lumarc::kIdCardDataTimeoutMs);
}

}  // namespace

extern "C" {

LUMARC_API uint32_t RF_14443_RST(uint32_t parameter, uint8_t* response, uint8_t* length) {
    std::lock_guard lock(lumarc::ExportMutex());
    const uint8_t request[] = {lumarc::LowByte(parameter)};
    return Reset(kCmd14443Reset, request, sizeof request, 0, response, length);
}

LUMARC_API uint32_t RF_14443_COS(uint8_t* apdu, int32_t* length) {
    std::lock_guard lock(lumarc::ExportMutex());
    return Apdu(kCmd14443Apdu, apdu, length);
}

LUMARC_API uint32_t RF_SAM1_RST(uint32_t baudIndex, uint32_t voltageIndex, uint8_t* atr,
                                uint8_t* length) {
    std::lock_guard lock(lumarc::ExportMutex());
    const uint8_t request[] = {lumarc::LowByte(baudIndex), lumarc::LowByte(voltageIndex)};
    return Reset(kCmdSam1Reset, request, sizeof request, kSamResetLengthPreset, atr, length);
}

LUMARC_API uint32_t RF_SAM1_COS(uint8_t* apdu, int32_t* length) {
    std::lock_guard lock(lumarc::ExportMutex());
    return Apdu(kCmdSam1Apdu, apdu, length);
}

LUMARC_API uint32_t RF_SAM2_RST(uint32_t baudIndex, uint32_t voltageIndex, uint8_t* atr,
                                uint8_t* length) {
    std::lock_guard lock(lumarc::ExportMutex());
    const uint8_t request[] = {lumarc::LowByte(baudIndex), lumarc::LowByte(voltageIndex)};
    return Reset(kCmdSam2Reset, request, sizeof request, kSamResetLengthPreset, atr, length);
}

LUMARC_API uint32_t RF_SAM2_COS(uint8_t* apdu, int32_t* length) {
    std::lock_guard lock(lumarc::ExportMutex());
    return Apdu(kCmdSam2Apdu, apdu, length);
}

LUMARC_API uint32_t RF_IDCard_ReadSN(uint8_t* serialNumber) {
    std::lock_guard lock(lumarc::ExportMutex());
    if (const uint32_t s = lumarc::CheckCall({serialNumber}); s != RF_OK) {
        return s;
    }
    const uint8_t request[] = {0x00};
    int32_t length = 0;
    // Exactly the serial number: its length is not returned.
    return lumarc::Exchange(kCmdIdSerialNumber, request, sizeof request, serialNumber,
                            RF_IDCARD_SN_SIZE, &length, lumarc::kCardTimeoutMs, RF_IDCARD_SN_SIZE);
}

LUMARC_API uint32_t RF_IDCard_ReadInfo(uint8_t* text, uint8_t* photo, int32_t* photoLength) {
    std::lock_guard lock(lumarc::ExportMutex());
    if (const uint32_t s = lumarc::CheckCall({text, photo, photoLength}); s != RF_OK) {
        return s;
    }
    ReplyArea reply;
    int32_t length = 0;
    const uint32_t status = ReadIdCard(kCmdIdReadInfo, reply, length);
    if (status != RF_OK) {
        return status;
    }
    // Text length (2, unused), photo length (2), text block, photo.
    constexpr int32_t kTextOffset = 4;
    constexpr int32_t kPhotoOffset = kTextOffset + RF_IDCARD_TEXT_SIZE;
    if (length < kPhotoOffset) {
        return RF_ERR_LENGTH;
    }
    const int32_t photoCount = BigEndian16(&reply[2]);
    if (!FieldFits(length, kPhotoOffset, photoCount, RF_IDCARD_PHOTO_SIZE)) {
        return RF_ERR_LENGTH;
    }
    std::copy_n(&reply[kTextOffset], RF_IDCARD_TEXT_SIZE, text);
    std::copy_n(&reply[kPhotoOffset], photoCount, photo);
    *photoLength = photoCount;
    return RF_OK;
}

LUMARC_API uint32_t RF_IDCard_ReadFinger(uint8_t* text, uint8_t* photo, int32_t* photoLength,
                                         uint8_t* fingerprint, int32_t* fingerprintLength) {
    std::lock_guard lock(lumarc::ExportMutex());
    if (const uint32_t s = lumarc::CheckCall({text, photo, photoLength, fingerprint, fingerprintLength}); s != RF_OK) {
        return s;
    }
    ReplyArea reply;
    int32_t length = 0;
    const uint32_t status = ReadIdCard(kCmdIdReadFinger, reply, length);
    if (status != RF_OK) {
        return status;
    }
    // Text, photo and fingerprint lengths (2 each), text block, photo; the fingerprint sits at
    // a fixed offset behind the largest photo, whatever the photo's own length.
    constexpr int32_t kTextOffset = 6;
    constexpr int32_t kPhotoOffset = kTextOffset + RF_IDCARD_TEXT_SIZE;
    constexpr int32_t kFingerprintOffset = kPhotoOffset + RF_IDCARD_PHOTO_SIZE;
    if (length < kPhotoOffset) {
        return RF_ERR_LENGTH;
    }
    const int32_t photoCount = BigEndian16(&reply[2]);
    const int32_t fingerprintCount = BigEndian16(&reply[4]);
    if (!FieldFits(length, kPhotoOffset, photoCount, RF_IDCARD_PHOTO_SIZE) ||
        !FieldFits(length, kFingerprintOffset, fingerprintCount, RF_IDCARD_FINGERPRINT_SIZE)) {
        return RF_ERR_LENGTH;
    }
    std::copy_n(&reply[kTextOffset], RF_IDCARD_TEXT_SIZE, text);
    std::copy_n(&reply[kPhotoOffset], photoCount, photo);
    *photoLength = photoCount;
    std::copy_n(&reply[kFingerprintOffset], fingerprintCount, fingerprint);
    *fingerprintLength = fingerprintCount;
    return RF_OK;
}

}  // extern "C"
