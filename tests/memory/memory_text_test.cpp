// The memory pages' Qt-free text rules: value radix texts and number parsing.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "memory_text.h"

using namespace memory;

// The decimal text reads the 32 bits as two's complement, so FFFFFFFF becomes -1 and 80000000 the
// smallest int32_t. The cast back to uint32_t keeps the bit pattern.
TEST(ValueText, RadixConversions) {
    EXPECT_EQ(FormatValueDec(0xFFFFFFFFu), "-1");
    EXPECT_EQ(FormatValueDec(0x0000000Au), "10");
    EXPECT_EQ(FormatValueDec(0x80000000u), "-2147483648");
    EXPECT_EQ(FormatValueHex(static_cast<uint32_t>(ParseSignedDecimal("-1"))), "FFFFFFFF");
    EXPECT_EQ(FormatValueHex(static_cast<uint32_t>(ParseSignedDecimal("10"))), "0000000A");
    // Operand text drops leading zeros while value text is padded to eight digits; zero still
    // needs one digit.
    EXPECT_EQ(FormatOperandHex(static_cast<uint32_t>(ParseSignedDecimal("255"))), "FF");
    EXPECT_EQ(FormatOperandHex(0), "0");
    EXPECT_EQ(FormatValueHex(0), "00000000");
}

// Leading blanks and one sign are accepted, reading stops at the first other character, and text
// without digits gives 0. A number beyond int32_t stops at the nearer limit instead of wrapping.
TEST(ValueText, SignedDecimalReading) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"  42", 42},
        {"\t-7xyz", -7},
        {"+15", 15},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"2147483647", std::numeric_limits<int32_t>::max()},
        {"2147483648", std::numeric_limits<int32_t>::max()},
        {"99999999999999999999", std::numeric_limits<int32_t>::max()},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"-99999999999999999999", std::numeric_limits<int32_t>::min()},
        {"12 34", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSignedDecimal(c.text), c.value);
    }
}

// Here the whole text must be a number, apart from blanks around it, and both bounds belong to the
// range.
TEST(MemoryText, NumberInRange) {
    EXPECT_EQ(ParseNumberInRange("3", 0, 15), 3);
    EXPECT_EQ(ParseNumberInRange(" 15 ", 0, 15), 15);
    EXPECT_EQ(ParseNumberInRange("0", 0, 15), 0);
    EXPECT_EQ(ParseNumberInRange("16", 0, 15), std::nullopt);
    EXPECT_EQ(ParseNumberInRange("-1", 0, 15), std::nullopt);
    EXPECT_EQ(ParseNumberInRange("", 0, 15), std::nullopt);
    EXPECT_EQ(ParseNumberInRange("3a", 0, 15), std::nullopt);
    EXPECT_EQ(ParseNumberInRange("99999999999", 0, 15), std::nullopt);
}

// A missing, short or non-hex setting falls back to twelve F digits.
TEST(MemoryText, DefaultKeySetting) {
    EXPECT_EQ(DefaultKeyText(nullptr), "FFFFFFFFFFFF");
    EXPECT_EQ(DefaultKeyText("a0a1a2a3a4a5"), "A0A1A2A3A4A5");
    EXPECT_EQ(DefaultKeyText("A0A1A2A3A4"), "FFFFFFFFFFFF");
    EXPECT_EQ(DefaultKeyText("A0A1A2A3A4G5"), "FFFFFFFFFFFF");
}
