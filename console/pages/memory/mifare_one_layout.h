// The controls of the MIFARE One page as data: the control table, and the cells, lists and
// lines of its access-conditions grid.
#pragma once

#include <span>

#include "shell/dialog_layout.h"

namespace memory {

// Control identifiers of the MIFARE One page.
enum MifareOneId : int {
    // Top strip.
    kUid = 1066,
    kSearchCard = 1026,
    kCardInfo = 1134,
    kContinueSearch = 1027,

    // Upper block group.
    kUpperGroup = 1062,
    kUpperKey = 1040,
    kUpperKeyA = 1036,
    kUpperKeyB = 1037,
    kUpperSector = 1034,
    kUpperReadSector = 1038,
    kUpperView = 2001,         // which blocks of a sixteen-block sector the rows show
    kUpperBlockLabel0 = 2003,  // the block number beside each row
    kUpperBlockLabel1 = 2004,
    kUpperBlockLabel2 = 2005,
    kUpperBlockLabel3 = 2006,
    kUpperRow0 = 1028,
    kUpperRow1 = 1029,
    kUpperRow2 = 1030,
    kUpperTrailerKeyA = 1031,
    kUpperTrailerAccess = 1032,
    kUpperTrailerKeyB = 1033,
    kUpperWrite0 = 1014,
    kUpperWrite1 = 1017,
    kUpperWrite2 = 1018,
    kUpperWrite3 = 1019,

    // Lower block group.
    kLowerGroup = 1063,
    kLowerKey = 1051,
    kLowerKeyA = 1049,
    kLowerKeyB = 1050,
    kLowerSector = 1046,
    kLowerReadSector = 1048,
    kLowerView = 2002,
    kLowerBlockLabel0 = 2007,
    kLowerBlockLabel1 = 2008,
    kLowerBlockLabel2 = 2009,
    kLowerBlockLabel3 = 2010,
    kLowerRow0 = 1039,
    kLowerRow1 = 1041,
    kLowerRow2 = 1042,
    kLowerTrailerKeyA = 1043,
    kLowerTrailerAccess = 1044,
    kLowerTrailerKeyB = 1045,
    kLowerWrite0 = 1015,
    kLowerWrite1 = 1020,
    kLowerWrite2 = 1021,
    kLowerWrite3 = 1022,

    // Value group.
    kValueGroup = 1064,
    kValueKey = 1056,
    kValueKeyA = 1054,
    kValueKeyB = 1055,
    kValueSector = 1057,
    kValueBlock = 1058,
    kDecimal = 1104,
    kValue = 1052,
    kOperand = 1053,
    kBackupTarget = 1106,
    kBackup = 1108,
    kValueInit = 1016,
    kValueRead = 1059,
    kValueIncrease = 1060,
    kValueDecrease = 1061,

    // Access group and its grid.
    kAccessGroup = 1065,
    kAccessDataHeading = 1102,
    kAccessTrailerHeading = 1103,
    kAccessList0 = 1067,
    kAccessList1 = 1068,
    kAccessList2 = 1069,
    kAccessTrailerList = 1070,
    kReadHeading = 1075,
    kWriteHeading = 1076,
    kIncrementHeading = 1081,
    kDecrementHeading = 1086,
    kBlock0Read = 1071,
    kBlock1Read = 1072,
    kBlock2Read = 1073,
    kBlock0Write = 1077,
    kBlock1Write = 1078,
    kBlock2Write = 1079,
    kBlock0Increment = 1082,
    kBlock1Increment = 1083,
    kBlock2Increment = 1084,
    kBlock0Decrement = 1087,
    kBlock1Decrement = 1088,
    kBlock2Decrement = 1089,
    kKeyAHeading = 1093,
    kBitsHeading = 1095,
    kKeyBHeading = 1094,
    kKeyAReadHeading = 1096,
    kKeyAWriteHeading = 1097,
    kBitsReadHeading = 1098,
    kBitsWriteHeading = 1099,
    kKeyBReadHeading = 1100,
    kKeyBWriteHeading = 1101,
    kKeyARead = 1074,
    kKeyAWrite = 1080,
    kBitsRead = 1085,
    kBitsWrite = 1090,
    kKeyBRead = 1091,
    kKeyBWrite = 1092,
};

// Size of the page in dialog units.
inline constexpr int kMifareOnePageWidth = 571;
inline constexpr int kMifareOnePageHeight = 362;

std::span<const ControlSpec> MifareOneLayout();

// A control of the access grid: left, top, width, height in pixels from the group box's corner.
struct GridCell {
    int id;
    const char* text;  // null for cells the grid fills
    int x, y, w, h;
};
std::span<const GridCell> AccessGridLabels();
// The four lists: data blocks 0-2, then the trailer.
std::span<const GridCell> AccessGridLists();

// Cells of data blocks 0-2: read, write, increment, decrement.
inline constexpr int kBlockCells[3][4] = {
    {kBlock0Read, kBlock0Write, kBlock0Increment, kBlock0Decrement},
    {kBlock1Read, kBlock1Write, kBlock1Increment, kBlock1Decrement},
    {kBlock2Read, kBlock2Write, kBlock2Increment, kBlock2Decrement}};
// Trailer cells: key A read/write, access bits read/write, key B read/write.
inline constexpr int kTrailerCells[6] = {kKeyARead,  kKeyAWrite, kBitsRead,
                                         kBitsWrite, kKeyBRead,  kKeyBWrite};

// A line of the grid, relative to the group box: from (x1, y1) to (x2, y2); a negative x counts
// from the right edge.
struct GridLine {
    int x1, y1, x2, y2;
};
std::span<const GridLine> AccessGridLines();

}  // namespace memory
