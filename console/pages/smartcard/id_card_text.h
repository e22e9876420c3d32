// The identity card's text block: its layout, the sex and nation tables and the conversion of
// its UCS-2 fields into display text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <QString>

#include "id_card_layout.h"

namespace idcard {

inline constexpr std::size_t kTextBlockSize = cards::kIdTextBlockSize;
inline constexpr std::size_t kPhotoSize = 1024;

// Control identifiers of the page's boxes.
inline constexpr int kNameBox = 1155;
inline constexpr int kSexBox = 1156;
inline constexpr int kNationBox = 1154;
inline constexpr int kBirthBox = 1159;
inline constexpr int kAddressBox = 1161;
inline constexpr int kIdNumberBox = 1162;
inline constexpr int kAuthorityBox = 1163;
inline constexpr int kValidityBox = 1164;
inline constexpr int kPassNumberBox = 1165;
inline constexpr int kIssueCountBox = 1166;
inline constexpr int kCardTypeBox = 1167;

// A UCS-2 little-endian field of the text block, blank-padded by the card.
struct TextField {
    int box;
    std::size_t offset;
    std::size_t bytes;
    std::size_t limit;  // bytes of the field the conversion may read
};

constexpr TextField FieldIn(int box, const cards::IdTextField& field) {
    return {box, field.offset, field.bytes, field.bytes};
}

inline constexpr TextField kTextFields[] = {
    FieldIn(kNameBox, cards::kIdName),
    FieldIn(kBirthBox, cards::kIdBirth),
    FieldIn(kAddressBox, cards::kIdAddress),
    FieldIn(kIdNumberBox, cards::kIdNumber),
    FieldIn(kAuthorityBox, cards::kIdAuthority),
    FieldIn(kValidityBox, cards::kIdValidity),
    FieldIn(kPassNumberBox, cards::kIdPassNumber),
    FieldIn(kIssueCountBox, cards::kIdIssueCount),
    FieldIn(kCardTypeBox, cards::kIdCardType),
};
inline constexpr std::size_t kSexOffset = cards::kIdSex.offset;
inline constexpr std::size_t kNationOffset = cards::kIdNation.offset;

// "男" for the digit 1, "女" for 2, "未知" for anything else (low byte of the sex character).
QString SexText(std::uint8_t low);

// The nation name for the low bytes of the two nation characters ("01" to "58"), else "未知".
QString NationText(std::uint8_t first, std::uint8_t second);

// The 58 nation names in code order.
std::span<const char* const> NationNames();

// UCS-2 little-endian to text: whole characters up to the first NUL or the end of the field,
// reading no more than `limit` bytes; padding is kept and composite characters precomposed.
QString Ucs2LeToText(const std::uint8_t* field, std::size_t bytes, std::size_t limit);

// The text of every box, in the order the page fills them.
std::vector<std::pair<int, QString>> DecodeTextBlock(
    std::span<const std::uint8_t, kTextBlockSize> block);

}  // namespace idcard
