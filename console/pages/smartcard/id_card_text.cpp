/*
 * Turns the raw text block of an identity card into the strings for the page's boxes.
 * DecodeTextBlock walks the layout table, sends the UCS-2 fields through Ucs2LeToText and adds sex
 * and nation, which the card stores as codes, through SexText and NationText. Nothing here keeps
 * state or reports an error: a code out of range becomes one fixed text, and half a surrogate pair
 * a replacement character.
 */
#include "id_card_text.h"

#include <algorithm>

namespace idcard {
namespace {

// A name's place is its code minus one, so the order must stay: "01" is index 0, "58" is index 57.
const char* const kNations[] = {
    "汉族",     "蒙古族",   "回族",       "藏族",     "维吾尔族",   "苗族",   "彝族",     "壮族",
    "布依族",   "朝鲜族",   "满族",       "侗族",     "瑶族",       "白族",   "土家族",   "哈尼族",
    "哈萨克族", "傣族",     "黎族",       "傈僳族",   "佤族",       "畲族",   "高山族",   "拉祜族",
    "水族",     "东乡族",   "纳西族",     "景颇族",   "柯尔克孜族", "土族",   "达斡尔族", "仫佬族",
    "羌族",     "布朗族",   "撒拉族",     "毛南族",   "仡佬族",     "锡伯族", "阿昌族",   "普米族",
    "塔吉克族", "怒族",     "乌孜别克族", "俄罗斯族", "鄂温克族",   "德昂族", "保安族",   "裕固族",
    "京族",     "塔塔尔族", "独龙族",     "鄂伦春族", "赫哲族",     "门巴族", "珞巴族",   "基诺族",
    "其他",     "外国血统",
};
static_assert(std::size(kNations) == 58);

const char* const kUnknown = "未知";

}  // namespace

QString SexText(std::uint8_t low) {
    switch (low) {
        case 0x31:
            return QStringLiteral("男");
        case 0x32:
            return QStringLiteral("女");
        default:
            return QString::fromUtf8(kUnknown);
    }
}

// 529 takes off the ASCII zeros (10 * 48 + 48) and one more for the zero-based index: "12" gives
// 490 + 50 - 529 = 11. "00" gives -1 and so the unknown text.
QString NationText(std::uint8_t first, std::uint8_t second) {
    // Two ASCII digits "01" to "58" give 0 to 57.
    const int index = 10 * first + second - 529;
    if (index < 0 || index >= static_cast<int>(std::size(kNations))) {
        return QString::fromUtf8(kUnknown);
    }
    return QString::fromUtf8(kNations[index]);
}

std::span<const char* const> NationNames() {
    return kNations;
}

QString Ucs2LeToText(const std::uint8_t* field, std::size_t bytes, std::size_t limit) {
    // Halving drops an odd last byte, so no unit reads past the field.
    const std::size_t units = std::min(bytes, limit) / 2;
    auto unitAt = [field](std::size_t i) {
        return static_cast<char16_t>(field[2 * i] | (static_cast<unsigned>(field[2 * i + 1]) << 8));
    };
    std::u16string text;
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = unitAt(i);
        if (unit == 0) {
            break;
        }
        // A pair counts only if its second half is inside the field too; ++i then skips that half.
        if (QChar::isHighSurrogate(unit) && i + 1 < units && QChar::isLowSurrogate(unitAt(i + 1))) {
            text.push_back(unit);
            text.push_back(unitAt(++i));
        } else if (QChar::isSurrogate(unit)) {
            text.push_back(u'\uFFFD');  // half a character is no character
        } else {
            text.push_back(unit);
        }
    }
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()))
        .normalized(QString::NormalizationForm_C);
}

std::vector<std::pair<int, QString>> DecodeTextBlock(
    std::span<const std::uint8_t, kTextBlockSize> block) {
    std::vector<std::pair<int, QString>> boxes;
    for (const TextField& f : kTextFields) {
        boxes.emplace_back(f.box, Ucs2LeToText(block.data() + f.offset, f.bytes, f.limit));
        if (f.box == kNameBox) {
            // Sex and nation sit between the name and the birth date, as on the card.
            boxes.emplace_back(kSexBox, SexText(block[kSexOffset]));
            // Each character takes two bytes, so the second digit's low byte is at offset + 2.
            boxes.emplace_back(kNationBox,
                               NationText(block[kNationOffset], block[kNationOffset + 2]));
        }
    }
    return boxes;
}

}  // namespace idcard
