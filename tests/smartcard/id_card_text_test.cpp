/*
 * Feeds single code digits and hand-built UCS-2 blocks to the identity-card text decoder and
 * compares the strings it returns, without a reader or a page. PutField writes each field at its
 * byte offset into a zeroed block, and DecodeTextBlock turns that block into pairs of box id and
 * text. The last test calls Ucs2LeToText directly for cut, terminated and malformed text. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "pages/smartcard/id_card_text.h"

namespace {

using namespace idcard;

struct NationCase {
    const char* code;
    const char* text;
};

// Codes 01 to 58 each have a name; 00, anything above 58 and blanks give the text for unknown.
TEST(IdCardTables, NationByTwoDigitCode) {
    const NationCase cases[] = {
        {"01", "汉族"},   {"02", "蒙古族"}, {"10", "朝鲜族"},   {"29", "柯尔克孜族"},
        {"56", "基诺族"}, {"57", "其他"},   {"58", "外国血统"}, {"00", "未知"},
        {"59", "未知"},   {"99", "未知"},   {"  ", "未知"},
    };
    for (const NationCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(
            NationText(static_cast<std::uint8_t>(c.code[0]), static_cast<std::uint8_t>(c.code[1])),
            QString::fromUtf8(c.text));
    }
    // The list starts at index 0 with code 01, so entry 42 belongs to code 43.
    ASSERT_EQ(NationNames().size(), 58u);
    EXPECT_STREQ(NationNames()[42], "乌孜别克族");
}

// The digit is a character, not a number: '1' is known, while the character '0' and a zero byte
// both give unknown.
TEST(IdCardTables, SexByDigit) {
    const std::map<std::uint8_t, const char*> cases = {
        {'1', "男"}, {'2', "女"}, {'9', "未知"}, {'0', "未知"}, {0x00, "未知"}};
    for (const auto& [digit, text] : cases) {
        SCOPED_TRACE(digit);
        EXPECT_EQ(SexText(digit), QString::fromUtf8(text));
    }
}

// Writes text as UCS-2 little-endian into block at offset, blank-padded to width characters.
void PutField(std::array<std::uint8_t, kTextBlockSize>& block, std::size_t offset,
              std::size_t width, const QString& text) {
    // offset counts bytes but width counts characters, and each character takes two bytes. Text
    // longer than width is cut.
    for (std::size_t i = 0; i < width; ++i) {
        const char16_t c = i < static_cast<std::size_t>(text.size())
                               ? static_cast<char16_t>(text.at(static_cast<qsizetype>(i)).unicode())
                               : u' ';
        // Low byte first: 0x9F8D is stored as 8D 9F.
        block[offset + 2 * i] = static_cast<std::uint8_t>(c & 0xFF);
        block[offset + 2 * i + 1] = static_cast<std::uint8_t>(c >> 8);
    }
}

// Each offset is the previous one plus twice the previous width: the address at 52 with 35
// characters ends at 122, where the number begins. Only the last field leaves a gap, with bytes
// 242 to 247 staying zero.
TEST(IdCardText, EveryFieldOfTheBlockWithPaddingKept) {
    std::array<std::uint8_t, kTextBlockSize> block{};
    PutField(block, 0, 15, QStringLiteral("张伟"));
    PutField(block, 30, 1, QStringLiteral("2"));
    PutField(block, 32, 2, QStringLiteral("05"));
    PutField(block, 36, 8, QStringLiteral("19880412"));
    PutField(block, 52, 35, QStringLiteral("广东省广州市天河区体育东路100号"));
    PutField(block, 122, 18, QStringLiteral("440106198804120023"));
    PutField(block, 158, 15, QStringLiteral("广州市公安局天河分局"));
    PutField(block, 188, 16, QStringLiteral("2016030120360301"));
    PutField(block, 220, 9, QStringLiteral("H12345678"));
    PutField(block, 238, 2, QStringLiteral("01"));
    PutField(block, 248, 1, QStringLiteral("J"));

    // A box reported twice would collapse into one entry, so the size of 11 proves that there are
    // eleven different boxes.
    std::map<int, QString> boxes;
    for (const auto& [box, text] : DecodeTextBlock(block))
        boxes[box] = text;
    ASSERT_EQ(boxes.size(), 11u);
    EXPECT_EQ(boxes[kNameBox], QStringLiteral("张伟") + QString(13, u' '));
    EXPECT_EQ(boxes[kSexBox], QStringLiteral("女"));
    EXPECT_EQ(boxes[kNationBox], QStringLiteral("维吾尔族"));
    EXPECT_EQ(boxes[kBirthBox], QStringLiteral("19880412"));
    EXPECT_EQ(boxes[kAddressBox].size(), 35);
    EXPECT_TRUE(boxes[kAddressBox].startsWith(QStringLiteral("广东省广州市天河区体育东路100号 ")));
    EXPECT_EQ(boxes[kIdNumberBox], QStringLiteral("440106198804120023"));
    // Ten characters and five blanks make up the field width of 15.
    EXPECT_EQ(boxes[kAuthorityBox], QStringLiteral("广州市公安局天河分局     "));
    EXPECT_EQ(boxes[kValidityBox], QStringLiteral("2016030120360301"));
    EXPECT_EQ(boxes[kPassNumberBox], QStringLiteral("H12345678"));
    EXPECT_EQ(boxes[kIssueCountBox], QStringLiteral("01"));
    EXPECT_EQ(boxes[kCardTypeBox], QStringLiteral("J"));
}

TEST(IdCardText, ConversionKeepsWholeCharacters) {
    // A name of fifteen double-byte characters is shown whole.
    std::array<std::uint8_t, kTextBlockSize> block{};
    const QString longName = QString(15, QChar(0x9F8D));  // 龍
    PutField(block, 0, 15, longName);
    EXPECT_EQ(Ucs2LeToText(block.data(), 30, 30), longName);

    // The limit bounds what is read: never half a character.
    EXPECT_EQ(Ucs2LeToText(block.data(), 30, 5), QString(2, QChar(0x9F8D)));

    // A NUL ends the field early, as a terminated string would.
    const std::uint8_t withNul[] = {'A', 0, 0, 0, 'B', 0};
    EXPECT_EQ(Ucs2LeToText(withNul, 6, 6), QStringLiteral("A"));

    // A lone surrogate is no character: it becomes the replacement character.
    const std::uint8_t surrogate[] = {'A', 0, 0x00, 0xD8, 'B', 0};
    // 0xD800 needs a second half after it, but 'B' follows. Only the half itself is replaced, and
    // 'B' survives.
    EXPECT_EQ(Ucs2LeToText(surrogate, 6, 6), QStringLiteral("A\uFFFDB"));

    // A base letter and a combining accent are shown precomposed.
    const std::uint8_t combining[] = {'e', 0, 0x01, 0x03};
    // U+0065 and U+0301 are two units in the block but come out as the single character U+00E9.
    EXPECT_EQ(Ucs2LeToText(combining, 4, 4), QStringLiteral("\u00E9"));
}

}  // namespace
