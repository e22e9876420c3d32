// Hex text of card bytes as operators and dump files write it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "hex_text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ParseHex, AcceptedAndRefusedTexts) {
    struct Case {
        const char* text;
        std::optional<Bytes> bytes;
    } cases[] = {
        {"A0a1B2", Bytes{0xA0, 0xA1, 0xB2}},
        {"", Bytes{}},
        // Separators as keys are printed by the field's tools.
        {"A0 A1\tA2", Bytes{0xA0, 0xA1, 0xA2}},
        {"A0:A1:A2:A3:A4:A5", Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}},
        {"ff-07-80-69", Bytes{0xFF, 0x07, 0x80, 0x69}},
        {"00 11-22:33", Bytes{0x00, 0x11, 0x22, 0x33}},
        // Refused: an odd count, a prefix, any other character.
        {"A0A", std::nullopt},
        {"0xA0", std::nullopt},
        {"A0G1", std::nullopt},
        {"A0.A1", std::nullopt},
        {"A0;A1", std::nullopt},
        {"A0\nA1", std::nullopt},
        {"A0\xC3\xA9", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cards::ParseHex(c.text), c.bytes);
    }
}

TEST(ToHex, UpperCaseWithoutSeparators) {
    EXPECT_EQ(cards::ToHex(Bytes{0x00, 0x0F, 0xA0, 0xFF}), "000FA0FF");
    EXPECT_EQ(cards::ToHex(Bytes{}), "");
}

}  // namespace
