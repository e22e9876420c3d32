// The simulated identity cards: a text block in the card's layout and a photo WltRS decodes.

#include <WltRS.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "lumarcsim/scenario.h"

namespace fs = std::filesystem;

namespace {

// The UCS-2 little-endian characters of a field.
std::u16string Field(const lumarcsim::Bytes& block, std::size_t offset, std::size_t chars) {
    std::u16string s;
    for (std::size_t i = 0; i < chars; ++i) {
        // The offset counts bytes and the length characters, so character i lies at offset + 2 *
        // i, low byte first: 31 00 is u'1'. A field running past the block throws.
        s.push_back(
            static_cast<char16_t>(block.at(offset + 2 * i) | (block.at(offset + 2 * i + 1) << 8)));
    }
    return s;
}

// A card and the exact text of its fields, padding blanks included, because each field is compared
// over its full width.
struct Expected {
    const char* what;
    lumarcsim::CardSpec card;
    std::u16string name, sex, nation, idNumber, passNumber, issueCount, cardType;
};

TEST(SimIdCard, TextBlocksFollowTheCardLayout) {
    const Expected cards[] = {
        {"resident card", lumarcsim::MakeIdCard("id"), u"李明             ", u"1", u"01",
         u"110101199001010015", u"         ", u"  ", u" "},
        {"residence permit", lumarcsim::MakeResidencePermitCard("permit"), u"陈家豪            ",
         u"1", u"  ", u"810000199508070037", u"H60382915", u"01", u"J"},
    };
    // Offsets are in bytes and lengths in characters: the 15 characters of the name end at byte
    // 30, where the sex begins.
    for (const Expected& e : cards) {
        SCOPED_TRACE(e.what);
        std::string error;
        const auto block = lumarcsim::EncodeIdText(e.card.text, &error);
        ASSERT_TRUE(block.has_value()) << error;
        ASSERT_EQ(block->size(), 256u);
        EXPECT_EQ(Field(*block, 0, 15), e.name);
        EXPECT_EQ(Field(*block, 30, 1), e.sex);
        EXPECT_EQ(Field(*block, 32, 2), e.nation);
        EXPECT_EQ(Field(*block, 122, 18), e.idNumber);
        EXPECT_EQ(Field(*block, 220, 9), e.passNumber);
        EXPECT_EQ(Field(*block, 238, 2), e.issueCount);
        EXPECT_EQ(Field(*block, 248, 1), e.cardType);
        // Dates are digits; the address is padded with blanks to its 35 characters.
        for (char16_t c : Field(*block, 36, 8) + Field(*block, 188, 16)) {
            EXPECT_TRUE(c >= u'0' && c <= u'9');
        }
        EXPECT_EQ(Field(*block, 52, 35).back(), u' ');
    }
}

TEST(SimIdCard, PortraitIsAPhotoTheDecoderTakes) {
    const lumarcsim::Bytes photo = lumarcsim::MakeIdCard("id").photo;
    ASSERT_LE(photo.size(), static_cast<std::size_t>(WLT_MAX_BYTES));
    // Both cards carry the same photo, so decoding it once below covers both.
    EXPECT_EQ(lumarcsim::MakeResidencePermitCard("permit").photo, photo);

    std::string tmpl = (fs::path(::testing::TempDir()) / "simphotoXXXXXX").string();
    // mkdtemp writes the final name into the string, so the path is taken from it only afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    {
        // The inner scope closes the stream, so the whole photo is in the file before GetBmp opens
        // it.
        std::ofstream out(dir / "id.wlt", std::ios::binary);
        out.write(reinterpret_cast<const char*>(photo.data()),
                  static_cast<std::streamsize>(photo.size()));
    }
    EXPECT_EQ(GetBmp((dir / "id.wlt").c_str(), WLT_MODE_BMP_FILE), WLT_OK);
    EXPECT_TRUE(fs::is_regular_file(dir / "id.bmp"));
    fs::remove_all(dir);
}

}  // namespace
