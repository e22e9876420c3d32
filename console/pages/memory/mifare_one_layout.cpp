/*
 * Supplies the fixed geometry and captions of a card page as constant tables, and hands each table
 * out as a read-only span. One table describes the page's controls; the other three describe the
 * cells, the drop-down lists and the ruling of the access grid inside its last frame. The grid
 * tables share one pixel coordinate system, so a cell, the list in its row and the lines around
 * them must be moved together. Code that uses the tables finds a control by its identifier, which
 * is why rows marked -1, having none of their own, suit only fixed texts and frames.
 */
#include "pages/memory/mifare_one_layout.h"

namespace memory {

namespace {

// clang-format off
const ControlSpec kLayout[] = {
    {kUid, Ctl::Edit, nullptr, 38, 12, 85, 14},
    {kSearchCard, Ctl::DefButton, QT_TRANSLATE_NOOP("CDlgMifareOne", "SearchCard"), 143, 12, 85, 14},
    {kCardInfo, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "MIFARE One"), 245, 16, 163, 8, style::NoWrap},
    {kContinueSearch, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "ContinueSearch"), 482, 7, 82, 14, style::Hidden},

    // Upper block group.
    {kUpperGroup, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block Operation"), 7, 31, 275, 160},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "KEY"), 19, 50, 18, 8},
    {kUpperKey, Ctl::Edit, nullptr, 38, 47, 85, 14},
    {kUpperKeyA, Ctl::Radio, QT_TRANSLATE_NOOP("CDlgMifareOne", "Key A"), 151, 49, 36, 10, style::Group},
    {kUpperKeyB, Ctl::Radio, QT_TRANSLATE_NOOP("CDlgMifareOne", "Key B"), 205, 49, 36, 10},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Sector"), 12, 75, 25, 8, style::Group},
    {kUpperSector, Ctl::DropList, nullptr, 38, 73, 85, 109},
    {kUpperReadSector, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "ReadSector"), 143, 72, 85, 14},
    {kUpperView, Ctl::DropList, nullptr, 231, 73, 46, 80},
    {kUpperBlockLabel0, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block0"), 12, 101, 25, 8},
    {kUpperRow0, Ctl::Edit, nullptr, 38, 98, 190, 14},
    {kUpperWrite0, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 98, 40, 14},
    {kUpperBlockLabel1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block1"), 12, 123, 25, 8},
    {kUpperRow1, Ctl::Edit, nullptr, 38, 120, 190, 14},
    {kUpperWrite1, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 120, 40, 14},
    {kUpperBlockLabel2, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block2"), 12, 145, 25, 8},
    {kUpperRow2, Ctl::Edit, nullptr, 38, 142, 190, 14},
    {kUpperWrite2, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 142, 40, 14},
    {kUpperBlockLabel3, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block3"), 12, 167, 25, 8},
    {kUpperTrailerKeyA, Ctl::Edit, nullptr, 38, 164, 67, 14},
    {kUpperTrailerAccess, Ctl::Edit, nullptr, 108, 164, 50, 14},
    {kUpperTrailerKeyB, Ctl::Edit, nullptr, 161, 164, 67, 14},
    {kUpperWrite3, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 164, 40, 14},

    // Lower block group.
    {kLowerGroup, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block Operation"), 7, 195, 275, 160},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "KEY"), 19, 215, 18, 8},
    {kLowerKey, Ctl::Edit, nullptr, 38, 212, 85, 14},
    {kLowerKeyA, Ctl::Radio, QT_TRANSLATE_NOOP("CDlgMifareOne", "Key A"), 151, 214, 36, 10, style::Group},
    {kLowerKeyB, Ctl::Radio, QT_TRANSLATE_NOOP("CDlgMifareOne", "Key B"), 205, 214, 36, 10},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Sector"), 12, 241, 25, 8, style::Group},
    {kLowerSector, Ctl::DropList, nullptr, 38, 239, 85, 113},
    {kLowerReadSector, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "ReadSector"), 143, 238, 85, 14},
    {kLowerView, Ctl::DropList, nullptr, 231, 239, 46, 80},
    {kLowerBlockLabel0, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block0"), 13, 266, 25, 8},
    {kLowerRow0, Ctl::Edit, nullptr, 38, 263, 190, 14},
    {kLowerWrite0, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 262, 40, 14},
    {kLowerBlockLabel1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block1"), 13, 288, 25, 8},
    {kLowerRow1, Ctl::Edit, nullptr, 38, 285, 190, 14},
    {kLowerWrite1, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 285, 40, 14},
    {kLowerBlockLabel2, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block2"), 13, 310, 25, 8},
    {kLowerRow2, Ctl::Edit, nullptr, 38, 307, 190, 14},
    {kLowerWrite2, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 307, 40, 14},
    {kLowerBlockLabel3, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block3"), 13, 332, 25, 8},
    {kLowerTrailerKeyA, Ctl::Edit, nullptr, 38, 329, 67, 14},
    {kLowerTrailerAccess, Ctl::Edit, nullptr, 108, 329, 50, 14},
    {kLowerTrailerKeyB, Ctl::Edit, nullptr, 161, 329, 67, 14},
    {kLowerWrite3, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Write"), 235, 329, 40, 14},

    // Value group.
    {kValueGroup, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgMifareOne", "Value Operation"), 289, 31, 275, 160},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "KEY"), 301, 50, 18, 8},
    {kValueKey, Ctl::Edit, nullptr, 322, 47, 85, 14},
    {kValueKeyA, Ctl::Radio, QT_TRANSLATE_NOOP("CDlgMifareOne", "Key A"), 429, 49, 36, 10, style::Group},
    {kValueKeyB, Ctl::Radio, QT_TRANSLATE_NOOP("CDlgMifareOne", "Key B"), 485, 49, 36, 10},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Sector"), 296, 75, 25, 8, style::Group},
    {kValueSector, Ctl::DropList, nullptr, 322, 73, 85, 99},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block"), 298, 97, 22, 8},
    {kValueBlock, Ctl::DropList, nullptr, 322, 95, 85, 101},
    {-1, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgMifareOne", "Backup"), 427, 69, 122, 57},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Block"), 436, 86, 22, 8},
    {kBackupTarget, Ctl::DropList, nullptr, 461, 84, 75, 101},
    {kBackup, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Backup"), 461, 104, 75, 14},
    {kDecimal, Ctl::CheckBox, QT_TRANSLATE_NOOP("CDlgMifareOne", "DEC"), 322, 124, 28, 10},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Value"), 298, 140, 22, 8},
    {kValue, Ctl::Edit, nullptr, 322, 137, 85, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("CDlgMifareOne", "Operate"), 428, 140, 30, 8},
    {kOperand, Ctl::Edit, nullptr, 461, 137, 85, 14},
    {kValueInit, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Initialize"), 303, 164, 55, 14},
    {kValueRead, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "ReadValue"), 364, 164, 55, 14},
    {kValueIncrease, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Increase"), 431, 164, 55, 14},
    {kValueDecrease, Ctl::Button, QT_TRANSLATE_NOOP("CDlgMifareOne", "Decrease"), 492, 164, 55, 14},

    // Access group; its grid is placed in pixels relative to the frame (CreateAccessGrid).
    {kAccessGroup, Ctl::GroupBox, QT_TRANSLATE_NOOP("CDlgMifareOne", "Access Conditions"), 289, 195, 275, 160},
};

// A null text marks a cell without a fixed caption; the headings carry theirs here. In the upper
// grid, rows start at y 55, 85 and 115 and columns at x 112, 202, 292 and 382. A cell 87 wide
// starting at 112 ends at 199, just short of the line at 200 in kGridLines. The lower grid has
// narrower columns, 62 apart and 59 wide, and each of its top headings covers a read and write
// pair: KEY A runs from 112 to 212, centred on the line at 162 that divides the pair beneath it.
constexpr GridCell kGridLabels[] = {
    {kAccessDataHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "C1 C2 C3"), 20, 30, 80, 20},
    {kReadHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "Read"), 112, 30, 87, 20},
    {kBlock0Read, nullptr, 112, 55, 87, 20},
    {kBlock1Read, nullptr, 112, 85, 87, 20},
    {kBlock2Read, nullptr, 112, 115, 87, 20},
    {kWriteHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "Write"), 202, 30, 87, 20},
    {kBlock0Write, nullptr, 202, 55, 87, 20},
    {kBlock1Write, nullptr, 202, 85, 87, 20},
    {kBlock2Write, nullptr, 202, 115, 87, 20},
    {kIncrementHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "Increment"), 292, 30, 87, 20},
    {kBlock0Increment, nullptr, 292, 55, 87, 20},
    {kBlock1Increment, nullptr, 292, 85, 87, 20},
    {kBlock2Increment, nullptr, 292, 115, 87, 20},
    {kDecrementHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "Decrement"), 382, 30, 87, 20},
    {kBlock0Decrement, nullptr, 382, 55, 87, 20},
    {kBlock1Decrement, nullptr, 382, 85, 87, 20},
    {kBlock2Decrement, nullptr, 382, 115, 87, 20},
    {kAccessTrailerHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "C1 C2 C3"), 24, 167, 60, 18},
    {kKeyAHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "KEY A"), 112, 167, 100, 18},
    {kBitsHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "Access bit"), 236, 167, 100, 18},
    {kKeyBHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "KEY B"), 360, 167, 100, 18},
    {kKeyAReadHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "Read"), 102, 192, 59, 18},
    {kKeyAWriteHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "Write"), 164, 192, 59, 18},
    {kBitsReadHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "Read"), 226, 192, 59, 18},
    {kBitsWriteHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "Write"), 288, 192, 59, 18},
    {kKeyBReadHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "Read"), 350, 192, 59, 18},
    {kKeyBWriteHeading, QT_TRANSLATE_NOOP("memory::AccessConditionsGrid", "Write"), 412, 192, 59, 18},
    {kKeyARead, nullptr, 102, 222, 59, 18},
    {kKeyAWrite, nullptr, 164, 222, 59, 18},
    {kBitsRead, nullptr, 226, 222, 59, 18},
    {kBitsWrite, nullptr, 288, 222, 59, 18},
    {kKeyBRead, nullptr, 350, 222, 59, 18},
    {kKeyBWrite, nullptr, 412, 222, 59, 18},
};

// The first three lists use the same y values as the block rows of kGridLabels, 55, 85 and 115, so
// each list stands in line with the conditions of its block. They end at x 100, left of the line
// at 110. The trailer list ends at x 90, left of the line at 100, and its y of 208 puts it roughly
// midway between the rules at 185 and 245, beside both the Read/Write headings and the cells below
// them.
constexpr GridCell kGridLists[] = {
    {kAccessList0, nullptr, 20, 55, 80, 20},
    {kAccessList1, nullptr, 20, 85, 80, 20},
    {kAccessList2, nullptr, 20, 115, 80, 20},
    {kAccessTrailerList, nullptr, 15, 208, 75, 20},
};

// Each entry is a start point and an end point. A negative x has to be counted from the right edge
// of the frame: 15 to -15 leaves the same margin on both sides, whatever the frame's width. The
// rule at y 215 starts at x 100 instead of 10, because the trailer list occupies y 208 to 228 in
// the first column and would be crossed by it. The verticals at 162, 286 and 410 start at y 185,
// not 160, so that they do not cut through the headings that span two columns.
constexpr GridLine kGridLines[] = {
    {15, 50, -15, 50},    {15, 80, -15, 80},    {15, 110, -15, 110},  {110, 25, 110, 140},
    {200, 25, 200, 140},  {290, 25, 290, 140},  {380, 25, 380, 140},  {10, 185, -10, 185},
    {100, 215, -10, 215}, {100, 160, 100, 245}, {224, 160, 224, 245}, {348, 160, 348, 245},
    {162, 185, 162, 245}, {286, 185, 286, 245}, {410, 185, 410, 245},
    // Outer frames of the two grids.
    {15, 25, -15, 25},    {15, 140, -15, 140},  {15, 25, 15, 140},    {-15, 25, -15, 140},
    {10, 160, -10, 160},  {10, 245, -10, 245},  {10, 160, 10, 245},   {-10, 160, -10, 245},
};
// clang-format on

}  // namespace

// The span takes its length from the array, so a new row needs no count changed elsewhere. In the
// block groups the fourth row is split into three boxes that together keep the width of a data
// row: 38 to 105, 108 to 158 and 161 to 228, against 38 to 228 for a single box 190 wide. In each
// key choice, style::Group stands on the Key A radio and on the Sector text after Key B, enclosing
// the two radios; a row inserted between them would fall inside that group.
std::span<const ControlSpec> MifareOneLayout() {
    return kLayout;
}

// The cells run column by column in the upper grid but row by row in the lower one. Code that
// fills the null cells should therefore go by identifier, not by position in the span.
std::span<const GridCell> AccessGridLabels() {
    return kGridLabels;
}

// Gives place and size only. The choices a list offers are not part of the table, and its null
// text leaves nothing to translate.
std::span<const GridCell> AccessGridLists() {
    return kGridLists;
}

// Lines have no identifiers, so they can only be walked as a set. The array has static storage, as
// do the other tables, and a caller may keep the span for as long as the program runs.
std::span<const GridLine> AccessGridLines() {
    return kGridLines;
}

}  // namespace memory
