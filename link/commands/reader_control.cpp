// Reader control: identification, stored parameters, buzzer and LEDs.
#include <array>
#include <cstring>

#include "../src/exchange.h"
#include "command_codes.h"
#include "command_util.h"
#include "lumarc.h"

namespace {

namespace cmd = lumarc::command;

// Reading and writing the parameters share one command code; this first request byte tells them
// apart.
constexpr uint8_t kParaRead = 0x00;
constexpr uint8_t kParaWrite = 0x01;

// The exports take no buffer size from the caller, so these capacities are also the least that the
// caller's buffers must hold.
constexpr int32_t kInfoCapacity = RF_DEV_INFO_SIZE;
constexpr int32_t kParaCapacity = RF_DEV_PARA_SIZE;

}  // namespace

extern "C" {

LUMARC_API uint32_t RF_DevInfo(uint8_t* reply, int32_t* replyLength) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({reply}); s != RF_OK) {
        return s;
    }
    return lumarc::Exchange(cmd::kDevInfo, nullptr, 0, reply, kInfoCapacity, replyLength,
                            lumarc::kControlTimeoutMs);
}

LUMARC_API uint32_t RF_DevGetPara(uint8_t* reply, int32_t* replyLength) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({reply}); s != RF_OK) {
        return s;
    }
    const uint8_t request[] = {kParaRead};
    return lumarc::Exchange(cmd::kParameters, request, sizeof request, reply, kParaCapacity,
                            replyLength, lumarc::kControlTimeoutMs);
}

// Both arguments work in both directions: record supplies the bytes to store and then receives the
// reply, and length gives their number and then the reply's. A caller who needs the original
// record afterwards must keep a copy.
LUMARC_API uint32_t RF_DevSetPara(uint8_t* record, int32_t* length) {
    std::lock_guard lock(lumarc::CallMutex());
    if (const uint32_t s = lumarc::CheckCall({record, length}); s != RF_OK) {
        return s;
    }
    const int32_t n = *length;
    // Tested before the copy, since the request array has a fixed size. With n = 4 the request is
    // 5 bytes and the reply may take 4; with n = 0 just the write byte is sent.
    if (n < 0 || n > RF_DEV_SET_PARA_MAX) {
        return RF_ERR_LENGTH;
    }
    std::array<uint8_t, 1 + RF_DEV_SET_PARA_MAX> request{kParaWrite};
    if (n > 0) {
        std::memcpy(request.data() + 1, record, static_cast<size_t>(n));
    }
    // The caller's record holds the n bytes it gave us; the reply may not grow past them.
    return lumarc::Exchange(cmd::kParameters, request.data(), n + 1, record, n, length,
                            lumarc::kControlTimeoutMs);
}

LUMARC_API uint32_t RF_DevBeepLed(uint32_t control, uint32_t pattern) {
    std::lock_guard lock(lumarc::CallMutex());
    // Control and pattern are codes, so they are cut to their low 8 bits without an error: 0x100
    // travels as 00.
    const uint8_t request[] = {0x01, lumarc::LowByte(control), lumarc::LowByte(pattern)};
    return lumarc::Exchange(cmd::kBeepLed, request, sizeof request, nullptr, 0, nullptr,
                            lumarc::kControlTimeoutMs);
}

}  // extern "C"
