/*
 * Translates a numeric command code into the name of the export that sends it, by a linear search
 * through one constant table. The table and the strings it points at have static storage, so a
 * returned name stays valid for the life of the program and must not be freed. Nothing here
 * changes at run time, so lookups need no lock.
 */
#include "command_codes.h"

namespace lumarc::command {
namespace {

struct Named {
    uint32_t code;
    const char* name;
};

// A code added to the header needs a row here too, or NameOf returns null for it. Codes must stay
// distinct, because the search stops at the first match. The find and select steps of the identity
// card have no export of their own, so their rows hold a description.
constexpr Named kNames[] = {
    {kBeepLed, "RF_DevBeepLed"},
    {kParameters, "RF_DevGetPara/RF_DevSetPara"},
    {kDevInfo, "RF_DevInfo"},
    {k14443AFind, "RF_14443A_Find"},
    {kM1AuthSector, "RF_M1_AuthSector"},
    {kM1ReadBlock, "RF_M1_ReadBlock"},
    {kM1WriteBlock, "RF_M1_WriteBlock"},
    {kM1ValueInit, "RF_M1_ValueInit"},
    {kM1ValueRead, "RF_M1_ValueRead"},
    {kM1ValueIncrement, "RF_M1_ValueIncrement"},
    {kM1ValueDecrement, "RF_M1_ValueDecrement"},
    {kM1ValueBackup, "RF_M1_ValueBackup"},
    {kUlReadPage, "RF_UL_ReadPage"},
    {kUlWritePage, "RF_UL_WritPage"},
    {k14443AHalt, "RF_14443A_Halt"},
    {k15693Inventory, "RF_15693_Inventory"},
    {k15693StayQuiet, "RF_15693_StayQuiet"},
    {k15693Select, "RF_15693_Select"},
    {k15693ResetToReady, "RF_15693_ResetToReady"},
    {k15693ReadBlock, "RF_15693_ReadBlock"},
    {k15693WriteBlock, "RF_15693_WriteBlock"},
    {k15693GetBlockStatus, "RF_15693_GetBlockStatus"},
    {k15693LockBlock, "RF_15693_LockBlock"},
    {k15693WriteAfi, "RF_15693_WriteAFI"},
    {k15693WriteDsfid, "RF_15693_WriteDSFID"},
    {k15693GetSystemInfo, "RF_15693_GetSystemInfor"},
    {k14443Reset, "RF_14443_RST"},
    {k14443Apdu, "RF_14443_COS"},
    {kSam1Reset, "RF_SAM1_RST"},
    {kSam1Apdu, "RF_SAM1_COS"},
    {kSam2Reset, "RF_SAM2_RST"},
    {kSam2Apdu, "RF_SAM2_COS"},
    {kIdSerialNumber, "RF_IDCard_ReadSN"},
    {kIdFind, "RF_IDCard find"},
    {kIdSelect, "RF_IDCard select"},
    {kIdReadInfo, "RF_IDCard_ReadInfo"},
    {kIdReadFinger, "RF_IDCard_ReadFinger"},
};

}  // namespace

const char* NameOf(uint32_t code) {
    for (const auto& n : kNames) {
        if (n.code == code) {
            return n.name;
        }
    }
    return nullptr;
}

}  // namespace lumarc::command
