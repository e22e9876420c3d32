// ISO14443-4 activation and APDUs, the two SAM slots, the resident identity card.
#include <algorithm>
#include <array>
#include <cstring>

#include "../src/exchange.h"
#include "command_codes.h"
#include "command_util.h"
#include "decoders.h"
#include "lumarc.h"

namespace {

namespace cmd = lumarc::command;

// The SAM resets have always preset the length with 32; it reaches the caller on failure.
constexpr int32_t kSamResetLengthPreset = 32;

// Common path of the card reset and both SAM resets; the caller holds the call lock. The response
// buffer must hold RF_RESET_RESPONSE_SIZE bytes. The preset is what length shows when the call is
// refused before anything is sent: 0 for the card, 32 for the SAMs.
uint32_t Reset(uint32_t command, const uint8_t* request, int32_t requestLength,
               int32_t lengthPreset, uint8_t* response, uint8_t* length) {
    if (const uint32_t s = lumarc::CheckCall({response, length}); s != RF_OK) {
        // The null pointer that made the check fail may be length itself, so it is tested again
        // before the preset is stored.
        if (length != nullptr) {
            *length = static_cast<uint8_t>(lengthPreset);
        }
        return s;
    }
    // The exchange writes a 32-bit length while the caller's is a single byte, so it needs a
    // variable of its own. Starting from the preset lets that value reach the caller if the
    // exchange leaves the length untouched.
    int32_t replyLength = lengthPreset;
    const uint32_t status =
        lumarc::Exchange(command, request, requestLength, response, RF_RESET_RESPONSE_SIZE,
                         &replyLength, lumarc::kCardTimeoutMs);
    // Written whatever the status; meaningful only on success. The capacity keeps it below 256.
    *length = static_cast<uint8_t>(replyLength);
    return status;
}

// On entry length is the size of the command, on return that of the reply. The buffer must hold
// RF_APDU_BUFFER_SIZE bytes even for a short command, because the reply may use the whole of it.
uint32_t Apdu(uint32_t command, uint8_t* apdu, int32_t* length) {
    if (const uint32_t s = lumarc::CheckCall({apdu, length}); s != RF_OK) {
        return s;
    }
    const int32_t commandLength = *length;
    // Tested as a signed number, so a negative length is refused here rather than passed on as a
    // size. A refused call leaves both buffer and length as they were.
    if (commandLength < 0 || commandLength > RF_APDU_BUFFER_SIZE) {
        return RF_ERR_LENGTH;
    }
    // The request is framed before the reply arrives, so one buffer serves both ways.
    return lumarc::Exchange(command, apdu, commandLength, apdu, RF_APDU_BUFFER_SIZE, length,
                            lumarc::kApduTimeoutMs);
}

using ReplyArea = std::array<uint8_t, lumarc::kFrameBufferSize>;

// Find and select the card, then run the data step; the first failure ends the read.
uint32_t ReadIdCard(uint32_t dataCommand, ReplyArea& reply, int32_t& length) {
    // The order matters: the card is found before it is selected. Of these two steps only the
    // status counts; their reply data shares the area with the data step and is not examined.
    for (const uint32_t command : {cmd::kIdFind, cmd::kIdSelect}) {
        const uint32_t status = lumarc::Exchange(command, nullptr, 0, reply.data(), reply.size(),
                                                 &length, lumarc::kCardTimeoutMs);
        if (status != RF_OK) {
            return status;
        }
    }
    // Clears the length left by the select step, so that it cannot be taken for the size of the
    // card data. The data step also gets a longer time-out, 2000 ms instead of 200.
    length = 0;
    return lumarc::Exchange(dataCommand, nullptr, 0, reply.data(), reply.size(), &length,
                            lumarc::kIdCardDataTimeoutMs);
}

}  // namespace

extern "C" {

LUMARC_API uint32_t RF_14443_RST(uint32_t parameter, uint8_t* response, uint8_t* length) {
    std::lock_guard lock(lumarc::CallMutex());
    const uint8_t request[] = {lumarc::LowByte(parameter)};
    return Reset(cmd::k14443Reset, request, sizeof request, 0, response, length);
}

LUMARC_API uint32_t RF_14443_COS(uint8_t* apdu, int32_t* length) {
    std::lock_guard lock(lumarc::CallMutex());
    return Apdu(cmd::k14443Apdu, apdu, length);
}

// The request is the baud index and then the voltage index, each cut to its low 8 bits. After a
// failed call length may read 32, so the status has to be looked at first. The second slot works
// the same way under its own command code.
LUMARC_API uint32_t RF_SAM1_RST(uint32_t baudIndex, uint32_t voltageIndex, uint8_t* atr,
                                uint8_t* length) {
    std::lock_guard lock(lumarc::CallMutex());
    const uint8_t request[] = {lumarc::LowByte(baudIndex), lumarc::LowByte(voltageIndex)};
    return Reset(cmd::kSam1Reset, request, sizeof request, kSamResetLengthPreset, atr, length);
}

LUMARC_API uint32_t RF_SAM1_COS(uint8_t* apdu, int32_t* length) {
    std::lock_guard lock(lumarc::CallMutex());
    return Apdu(cmd::kSam1Apdu, apdu, length);
}

LUMARC_API uint32_t RF_SAM2_RST(uint32_t baudIndex, uint32_t voltageIndex, uint8_t* atr,
                                uint8_t* length) {
    std::lock_guard lock(lumarc::CallMutex());
    const uint8_t request[] = {lumarc::LowByte(baudIndex), lumarc::LowByte(voltageIndex)};
    return Reset(cmd::kSam2Reset, request, sizeof request, kSamResetLengthPreset, atr, length);
}

LUMARC_API uint32_t RF_SAM2_COS(uint8_t* apdu, int32_t* length) {
    std::lock_guard lock(lumarc::CallMutex());
    return Apdu(cmd::kSam2Apdu, apdu, length);
}

LUMARC_API uint32_t RF_IDCard_ReadSN(uint8_t* serialNumber) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({serialNumber}); s != RF_OK) {
        return s;
    }
    const uint8_t request[] = {0x00};
    int32_t length = 0;
    // Exactly the serial number: its length is not returned.
    return lumarc::Exchange(cmd::kIdSerialNumber, request, sizeof request, serialNumber,
                            RF_IDCARD_SN_SIZE, &length, lumarc::kCardTimeoutMs, RF_IDCARD_SN_SIZE);
}

// The caller's buffers must hold 256 bytes of text and up to 1024 of photo. They are written only
// after all three steps have succeeded and the reply's lengths have been checked.
LUMARC_API uint32_t RF_IDCard_ReadInfo(uint8_t* text, uint8_t* photo, int32_t* photoLength) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({text, photo, photoLength}); s != RF_OK) {
        return s;
    }
    // The area is not initialised, so its contents count only up to the length the exchange
    // reports, which is the limit the decoder keeps to.
    ReplyArea reply;
    int32_t length = 0;
    const uint32_t status = ReadIdCard(cmd::kIdReadInfo, reply, length);
    if (status != RF_OK) {
        return status;
    }
    // Without the fingerprint layout the decoder does not touch the last two pointers, so they may
    // be null.
    return lumarc::DecodeIdCard(reply.data(), length, false, text, photo, photoLength, nullptr,
                                nullptr);
}

LUMARC_API uint32_t RF_IDCard_ReadFinger(uint8_t* text, uint8_t* photo, int32_t* photoLength,
                                         uint8_t* fingerprint, int32_t* fingerprintLength) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s =
            lumarc::CheckCall({text, photo, photoLength, fingerprint, fingerprintLength});
        s != RF_OK) {
        return s;
    }
    ReplyArea reply;
    int32_t length = 0;
    const uint32_t status = ReadIdCard(cmd::kIdReadFinger, reply, length);
    if (status != RF_OK) {
        return status;
    }
    // The flag must match the command sent above. This layout has a header of 6 bytes instead of
    // 4, so the wrong flag would shift the text and the photo by two bytes.
    return lumarc::DecodeIdCard(reply.data(), length, true, text, photo, photoLength, fingerprint,
                                fingerprintLength);
}

}  // extern "C"
