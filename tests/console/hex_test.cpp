// Hex text conversions: the accepted forms, every failure, and what a failure leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "shell/hex.h"

namespace {

constexpr uint8_t kUntouched = 0xEE;
constexpr int32_t kCountBefore = -7;

struct BytesCase {
    const char* text;
    int result;
    std::vector<uint8_t> stored;  // destination bytes written (the rest stays untouched)
    int32_t count;                // count after the call
};

const BytesCase kBytesCases[] = {
    {"0a 1B\t2c", 0, {0x0A, 0x1B, 0x2C}, 3},
    {"00ff5A", 0, {0x00, 0xFF, 0x5A}, 3},
    {"\t 12 34 \t", 0, {0x12, 0x34}, 2},
    {"AA:BB:CC:DD", 0, {0xAA, 0xBB, 0xCC, 0xDD}, 4},  // ':' and '-' separate as blanks do
    {"aa-bb cc", 0, {0xAA, 0xBB, 0xCC}, 3},
    {"ABC", 1, {}, kCountBefore},  // odd: nothing stored
    {"   ", 1, {}, kCountBefore},  // empty after removing blanks
    {"::", 1, {}, kCountBefore},
    {"", 1, {}, kCountBefore},
    {"12G4", 1, {}, kCountBefore},  // a bad digit: nothing stored, not even the pairs before it
    {"1-23", 1, {}, kCountBefore},  // odd once the separator goes
    {"12345Z", 1, {}, kCountBefore},
    {"0x12", 1, {}, kCountBefore},        // 'X' is no digit
    {"12\n34", 1, {}, kCountBefore},      // a line break is no separator
    {"12\xC3\xA9", 1, {}, kCountBefore},  // a multi-byte character is never a digit
};

TEST(HexStrToBytes, TableOfTexts) {
    for (const BytesCase& c : kBytesCases) {
        SCOPED_TRACE(c.text);
        std::array<uint8_t, 8> dest;
        dest.fill(kUntouched);
        int32_t count = kCountBefore;
        EXPECT_EQ(HexStrToBytes(c.text, dest.data(), &count), c.result);
        EXPECT_EQ(count, c.count);
        for (std::size_t i = 0; i < dest.size(); ++i) {
            const uint8_t expected = i < c.stored.size() ? c.stored[i] : kUntouched;
            EXPECT_EQ(dest[i], expected) << "byte " << i;
        }

        // The capacity-checked form behaves the same while the text fits.
        std::array<uint8_t, 8> checked;
        checked.fill(kUntouched);
        int32_t checkedCount = kCountBefore;
        EXPECT_EQ(HexStrToBytes(c.text, checked.data(), checked.size(), &checkedCount), c.result);
        EXPECT_EQ(checked, dest);
        EXPECT_EQ(checkedCount, count);
    }
}

TEST(HexStrToBytes, CapacityRefusesTextThatDoesNotFit) {
    // One buffer of 4 bytes with a guard byte behind it.
    std::array<uint8_t, 5> buffer;
    buffer.fill(kUntouched);
    int32_t count = kCountBefore;
    EXPECT_EQ(HexStrToBytes("01 02 03 04 05", buffer.data(), 4, &count), 1);
    EXPECT_EQ(count, kCountBefore);
    for (uint8_t b : buffer) {
        EXPECT_EQ(b, kUntouched);
    }

    EXPECT_EQ(HexStrToBytes("01020304", buffer.data(), 4, &count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(buffer[3], 0x04);
    EXPECT_EQ(buffer[4], kUntouched);

    EXPECT_EQ(HexStrToBytes("01", buffer.data(), 0, &count), 1);
}

TEST(HexStrToBytes, QStringFormsTakeTheCapacityFromTheBuffer) {
    uint8_t key[6];
    int32_t count = 0;
    EXPECT_EQ(HexStrToBytes(QStringLiteral("ffffffffffff"), key, &count), 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(HexStrToBytes(QStringLiteral("ffffffffffff00"), std::span(key), &count), 1);
    EXPECT_EQ(HexStrToBytes(QString::fromUtf8("１２"), key, &count), 1);  // full-width digits
}

TEST(BytesToHexStr, FormatsUpperCaseWithoutSeparators) {
    const uint8_t bytes[] = {0x00, 0xFF, 0x5A, 0x0B, 0xC0};
    EXPECT_EQ(BytesToHexStr(bytes, 3), "00FF5A");
    EXPECT_EQ(BytesToHexStr(bytes, 5), "00FF5A0BC0");
    EXPECT_EQ(BytesToHexStr(bytes, 0), "");
    EXPECT_EQ(BytesToHexStr(nullptr, 16), "");
    EXPECT_EQ(BytesToHexQStr(bytes, 2), QStringLiteral("00FF"));
}

TEST(HexRoundTrip, EveryByteValue) {
    std::array<uint8_t, 256> all;
    for (int i = 0; i < 256; ++i) {
        all[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    }
    std::array<uint8_t, 256> back{};
    int32_t count = 0;
    ASSERT_EQ(HexStrToBytes(BytesToHexStr(all.data(), 256), back.data(), back.size(), &count), 0);
    EXPECT_EQ(count, 256);
    EXPECT_EQ(back, all);
}

struct UIntCase {
    const char* text;
    int result;
    uint32_t value;
};

const UIntCase kUIntCases[] = {
    {"ff", 1, 0xFF},
    {"FF", 1, 0xFF},
    {"", 1, 0},
    {"FFFFFFFF", 1, 0xFFFFFFFF},
    {"1A", 1, 0x1A},
    {"0000001A", 1, 0x1A},
    {"aBcD", 1, 0xABCD},
    {"1 2", 0, 0x100},  // stops at the blank; the 1 already sits at its place
    {"0x1A", 0, 0},     // a prefix is invalid
    {"-1", 0, 0},
    {"12G", 0, 0x120},
    {"G", 0, 0},
    {"223456788", 1, 0x2345678A},  // a ninth digit folds back onto the low bits
};

TEST(HexStrToUInt, TableOfTexts) {
    for (const UIntCase& c : kUIntCases) {
        SCOPED_TRACE(c.text);
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(HexStrToUInt(c.text, &value), c.result);
        EXPECT_EQ(value, c.value);
    }
}

}  // namespace
