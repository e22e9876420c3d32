// The identity card's 256-byte text block: where each field lies. Every field is UCS-2
// little-endian, padded with blanks by the card.
#pragma once

#include <cstddef>

namespace cards {

inline constexpr std::size_t kIdTextBlockSize = 256;

struct IdTextField {
    const char* name;  // as the tool's output names it
    std::size_t offset;
    std::size_t bytes;
};

// Characters: name 15, sex 1, nation 2, birth 8, address 35, id number 18, authority 15,
// validity 16, pass number 9, issue count 2, 3 reserved, card type 1.
inline constexpr IdTextField kIdName{"name", 0, 30};
inline constexpr IdTextField kIdSex{"sex", 30, 2};
inline constexpr IdTextField kIdNation{"nation", 32, 4};
inline constexpr IdTextField kIdBirth{"birth", 36, 16};
inline constexpr IdTextField kIdAddress{"address", 52, 70};
inline constexpr IdTextField kIdNumber{"id_number", 122, 36};
inline constexpr IdTextField kIdAuthority{"authority", 158, 30};
inline constexpr IdTextField kIdValidity{"validity", 188, 32};
inline constexpr IdTextField kIdPassNumber{"pass_number", 220, 18};
inline constexpr IdTextField kIdIssueCount{"issue_count", 238, 4};
inline constexpr IdTextField kIdCardType{"card_type", 248, 2};

// In the order of the block.
inline constexpr IdTextField kIdTextFields[] = {
    kIdName,      kIdSex,      kIdNation,     kIdBirth,      kIdAddress,  kIdNumber,
    kIdAuthority, kIdValidity, kIdPassNumber, kIdIssueCount, kIdCardType,
};

}  // namespace cards
