// The reader's command codes, each with the export that sends it: the one list the command
// files send from and the trace decoder names frames by. Protocol 2 codes are CMD << 8 | PARA.
#pragma once

#include <cstdint>

namespace lumarc::command {

inline constexpr uint32_t kBeepLed = 0x04;
inline constexpr uint32_t kParameters = 0x05;
inline constexpr uint32_t kDevInfo = 0xF1;

inline constexpr uint32_t k14443AFind = 0x10;
inline constexpr uint32_t kM1AuthSector = 0x11;
inline constexpr uint32_t kM1ReadBlock = 0x12;
inline constexpr uint32_t kM1WriteBlock = 0x13;
inline constexpr uint32_t kM1ValueInit = 0x14;
inline constexpr uint32_t kM1ValueRead = 0x15;
inline constexpr uint32_t kM1ValueIncrement = 0x16;
inline constexpr uint32_t kM1ValueDecrement = 0x17;
inline constexpr uint32_t kM1ValueBackup = 0x18;
inline constexpr uint32_t kUlReadPage = 0x1A;
inline constexpr uint32_t kUlWritePage = 0x1B;
inline constexpr uint32_t k14443AHalt = 0x1F;

inline constexpr uint32_t k15693Inventory = 0x30;
inline constexpr uint32_t k15693StayQuiet = 0x31;
inline constexpr uint32_t k15693Select = 0x32;
inline constexpr uint32_t k15693ResetToReady = 0x33;
inline constexpr uint32_t k15693ReadBlock = 0x34;
inline constexpr uint32_t k15693WriteBlock = 0x35;
inline constexpr uint32_t k15693GetBlockStatus = 0x36;
inline constexpr uint32_t k15693LockBlock = 0x37;
inline constexpr uint32_t k15693WriteAfi = 0x38;
inline constexpr uint32_t k15693WriteDsfid = 0x3A;
inline constexpr uint32_t k15693GetSystemInfo = 0x3C;

inline constexpr uint32_t k14443Reset = 0x41;
inline constexpr uint32_t k14443Apdu = 0x43;
inline constexpr uint32_t kSam1Reset = 0x46;
inline constexpr uint32_t kSam1Apdu = 0x47;
inline constexpr uint32_t kSam2Reset = 0x48;
inline constexpr uint32_t kSam2Apdu = 0x49;
inline constexpr uint32_t kIdSerialNumber = 0x68;

inline constexpr uint32_t kIdFind = 0x2001;
inline constexpr uint32_t kIdSelect = 0x2002;
inline constexpr uint32_t kIdReadInfo = 0x3001;
inline constexpr uint32_t kIdReadFinger = 0x3010;

// The export that sends `code` ("RF_M1_ReadBlock"); for the parameter command, which byte 0 of
// the request data tells apart, "RF_DevGetPara/RF_DevSetPara". NULL for a code none sends.
const char* NameOf(uint32_t code);

}  // namespace lumarc::command
