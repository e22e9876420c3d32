// The field's dump formats read from files written by hand after each format's public
// description (tests/cards/data), and written back: Proxmark3 JSON, MIFARE Classic Tool text,
// .eml, the Proxmark3 Ultralight header, MIFARE Mini and 2K sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "card_dump.h"
#include "hex_text.h"
#include "input_file.h"

namespace {

using cards::Bytes;
using cards::CardDump;
using cards::CardType;
using cards::DumpFormat;
using cards::Key;

// Feeds dump files and dump texts built in memory to the readers, then checks the card that comes
// out or the exact text of the error. Round trips send a card through SerializeDump and ParseDump
// and compare what comes back with what went in. K and H turn hex into expected values, Block and
// Unknown pick out parts of a card, and PartlyRead builds the card with gaps that two of the tests
// start from. The tests share no changing state, so they can run in any order, but some need the
// files under LUMARC_CARDS_TEST_DATA.
const std::string kData = LUMARC_CARDS_TEST_DATA;

// The text must parse and give no more bytes than a Key holds: the result is dereferenced
// unchecked and the copy has no bound of its own. A shorter text would leave zeros at the end of
// the key.
Key K(const char* hex) {
    Key k{};
    auto b = cards::ParseHex(hex);
    std::copy(b->begin(), b->end(), k.begin());
    return k;
}

// For literals known to be valid hex only, since the parsed optional is dereferenced without a
// check.
Bytes H(const char* hex) {
    return *cards::ParseHex(hex);
}

// Copies one block out of the flat data. The block size follows the card type, so block 4 of an
// Ultralight, with pages of 4 bytes, is bytes 16 to 19, while on a MIFARE Classic card it is bytes
// 64 to 79.
Bytes Block(const CardDump& d, int block) {
    const int size = cards::BlockSize(d.type);
    return Bytes(d.data.begin() + block * size, d.data.begin() + (block + 1) * size);
}

// Block numbers come out in ascending order, so the result can be compared directly with a list
// written in that order.
std::vector<int> Unknown(const CardDump& d) {
    std::vector<int> out;
    for (int b = 0; b < d.BlockCount(); ++b)
        if (!d.known[b])
            out.push_back(b);
    return out;
}

// One file with the type the reader is asked for, which need not be the type it finds: the Mini
// files are asked for as 1K. The check runs twice, on the card read from the file and on the card
// read back after writing, so it may only test what survives the format.
struct HandWritten {
    const char* file;
    CardType expected;
    std::function<void(const CardDump&)> check;
};

// Each file read as its format says, then written in the same format and read again to the same
// card: nothing known is lost, nothing unknown becomes known.
TEST(DumpFormats, HandWrittenFilesReadAndRoundTrip) {
    const HandWritten files[] = {
        {"pm3_mini.json", CardType::Mifare1K,
         [](const CardDump& d) {
             EXPECT_EQ(d.type, CardType::MifareMini);
             EXPECT_EQ(d.BlockCount(), 20);
             // Block 9 lies in sector 2 (blocks 8 to 11), whose key A is still expected below: a
             // missing data block does not take the sector's keys with it.
             EXPECT_EQ(Unknown(d), std::vector<int>{9});
             EXPECT_EQ(d.uid, H("11223344"));
             EXPECT_EQ(d.atqa, H("0400"));
             EXPECT_EQ(d.sak, 0x09);
             EXPECT_EQ(Block(d, 8), H("4C756D617263206D696E692064756D70"));
             EXPECT_EQ(d.keys[2].a, K("A0A1A2A3A4A5"));
             EXPECT_FALSE(d.keys[2].b);  // left out of "SectorKeys"
             EXPECT_EQ(d.keys[4].b, K("FFFFFFFFFFFF"));
         }},
        {"pm3_mfu.json", CardType::Ultralight,
         [](const CardDump& d) {
             EXPECT_EQ(d.type, CardType::Ultralight);
             EXPECT_TRUE(Unknown(d).empty());
             EXPECT_EQ(d.uid, H("04112233445566"));
             EXPECT_EQ(Block(d, 4), H("0103A00C"));
         }},
        {"pm3_15693.json", CardType::Iso15693,
         [](const CardDump& d) {
             EXPECT_EQ(d.type, CardType::Iso15693);
             EXPECT_EQ(d.BlockCount(), 8);
             EXPECT_EQ(Unknown(d), std::vector<int>{3});
             // Lowest byte first: the E0 that begins an ISO 15693 UID stands last.
             EXPECT_EQ(d.uid, H("01020304050607E0"));
             EXPECT_EQ(d.afi, 0x07);
             // One flag for each block, with only block 6 locked. The outer parentheses keep the
             // commas of the list from splitting the macro's arguments.
             EXPECT_EQ(d.locked, (std::vector<bool>{0, 0, 0, 0, 0, 0, 1, 0}));
             EXPECT_EQ(Block(d, 7), H("88888888"));
         }},
        // A .txt in MIFARE Classic Tool's layout: 16 sectors, not 80 blocks of eml.
        {"mct_1k.txt", CardType::Mifare1K,
         [](const CardDump& d) {
             EXPECT_EQ(d.type, CardType::Mifare1K);
             // Sector 5 is blocks 20 to 23 and is missing whole, so its key A is expected to be
             // unknown too. Block 17 is a single gap inside sector 4.
             EXPECT_EQ(Unknown(d), (std::vector<int>{17, 20, 21, 22, 23}));
             EXPECT_EQ(d.uid, H("11223344"));
             // Block 11 is the trailer of sector 2 (2 * 4 + 3). It counts as known even though key
             // B in it is not, which is why keys are checked apart from the known flags.
             EXPECT_TRUE(d.known[11]);  // its access bytes were read
             EXPECT_EQ(d.keys[2].a, K("A0A1A2A3A4A5"));
             EXPECT_FALSE(d.keys[2].b);
             EXPECT_FALSE(d.keys[5].a);
             EXPECT_EQ(d.keys[6].a, K("000000000000"));  // a key given is known, zeros too
         }},
        {"mini.eml", CardType::Mifare1K,
         [](const CardDump& d) {
             EXPECT_EQ(d.type, CardType::MifareMini);
             EXPECT_TRUE(Unknown(d).empty());
             EXPECT_EQ(d.keys[2].a, K("A0A1A2A3A4A5"));
             EXPECT_FALSE(d.keys[2].b);  // hidden by its access bits, shown as zeros
         }},
    };
    for (const HandWritten& f : files) {
        SCOPED_TRACE(f.file);
        const std::string path = kData + "/" + f.file;
        std::string error;
        // The expected type is passed just as a caller would pass it; the checks then show whether
        // the file's own content decided the size.
        const auto dump = cards::ReadDumpFile(path, f.expected, &error);
        ASSERT_TRUE(dump) << error;
        f.check(*dump);

        // Written again as the format the file is in.
        const std::string content = *cards::ReadInputFile(path, 1 << 20, "a test file", &error);
        // The extension alone would pick the wrong writer: .json maps to Json and .txt to Text, as
        // FormatsByFileName shows. So the content is searched for a marker first, and mct_1k.txt
        // is written as Mct because it holds "+Sector:". The file name decides only when neither
        // marker is found, as for mini.eml.
        const DumpFormat format =
            content.find("\"FileType\"") != std::string::npos ? DumpFormat::ProxmarkJson
            : content.find("+Sector:") != std::string::npos   ? DumpFormat::Mct
                                                              : *cards::FormatFromPath(path);
        const std::string written = cards::SerializeDump(*dump, format);
        const auto back = cards::ParseDump(written, format, f.expected, &error);
        ASSERT_TRUE(back) << error << "\n" << written;
        f.check(*back);
        // The check above looks at chosen values only; from here the whole card is compared. The
        // data comparison includes the bytes behind unknown blocks, so both reads must fill those
        // alike.
        EXPECT_EQ(back->known, dump->known);
        EXPECT_EQ(back->data, dump->data);
        EXPECT_EQ(back->locked, dump->locked);
        // Keys need their own comparison because the data cannot tell a key that is not known from
        // one that is really zeros.
        for (std::size_t s = 0; s < dump->keys.size(); ++s) {
            EXPECT_EQ(back->keys[s].a, dump->keys[s].a) << "sector " << s;
            EXPECT_EQ(back->keys[s].b, dump->keys[s].b) << "sector " << s;
        }
    }
}

// A card of every size with a sector's keys unknown and a block not read.
CardDump PartlyRead(CardType type) {
    CardDump d;
    // Must come first: it sizes the data, flags and keys that the steps below index and fill.
    d.Reset(type, cards::BlockCountOf(type));
    // Multiplying by the odd number 7 gives a pattern that repeats only after 256 bytes, so blocks
    // near each other differ and a swapped or shifted block shows. Block 4, for example, starts at
    // byte 64 with 448 mod 256 = C0.
    for (std::size_t i = 0; i < d.data.size(); ++i)
        d.data[i] = static_cast<std::uint8_t>(i * 7);
    std::fill(d.known.begin(), d.known.end(), true);
    d.uid = H("01020304");
    d.atqa = H("0400");
    // As each card answers; a 2K card answers as a 1K card does.
    d.sak = type == CardType::MifareMini ? 0x09 : type == CardType::Mifare4K ? 0x18 : 0x08;
    // Trailers are laid over the pattern, which would otherwise leave arbitrary access bytes in
    // them. The trailer's place is asked for rather than computed as s * 4 + 3, because a 4K card
    // has sectors of 16 blocks from sector 32 on: that sector ends at block 143.
    for (int s = 0; s < cards::SectorCount(type); ++s) {
        const int t = cards::TrailerBlockOfSector(s);
        const Bytes trailer = H("FFFFFFFFFFFF7F078869000000000000");
        std::copy(trailer.begin(), trailer.end(), d.data.begin() + t * 16);
        // Only key A is set. Key B stays unknown, and the trailer above carries zeros in its
        // place.
        d.keys[s].a = K("FFFFFFFFFFFF");
    }
    // Block 5 is the second block of sector 1 in every size used here. Its 16 bytes are zeroed as
    // well as marked unknown, since the tests compare all data and a block that was not read comes
    // back as zeros.
    d.known[5] = false;
    std::fill(d.data.begin() + 5 * 16, d.data.begin() + 6 * 16, 0);
    return d;
}

TEST(DumpFormats, EverySizeInEveryFormat) {
    for (CardType type :
         {CardType::MifareMini, CardType::Mifare1K, CardType::Mifare2K, CardType::Mifare4K}) {
        for (DumpFormat format :
             {DumpFormat::Text, DumpFormat::Json, DumpFormat::ProxmarkJson, DumpFormat::Mct}) {
            SCOPED_TRACE(std::string(cards::CardTypeName(type)) + " format " +
                         std::to_string(static_cast<int>(format)));
            // Built afresh for each format, so no case depends on an earlier one.
            const CardDump d = PartlyRead(type);
            std::string error;
            const auto back = cards::ParseDump(cards::SerializeDump(d, format), format,
                                               CardType::Mifare1K, &error);
            ASSERT_TRUE(back) << error;
            // The parser is asked for a 1K card each time, so the right size has to come from the
            // content. The 2K card is the hard case for Proxmark3 JSON: its SAK is 08 like that of
            // a 1K, and only blocks above 63 tell them apart.
            EXPECT_EQ(back->type, type);
            EXPECT_EQ(back->known, d.known);
            EXPECT_EQ(back->data, d.data);
            // Sector 1 is the one with the missing block, so this also shows that the gap does not
            // disturb its keys.
            EXPECT_EQ(back->keys[1].a, K("FFFFFFFFFFFF"));
            EXPECT_FALSE(back->keys[1].b);
        }
        // Raw binary says the size by its length alone.
        CardDump full = PartlyRead(type);
        // Raw bytes have no mark for an unread block, so the zeros of block 5 are declared to be
        // data.
        full.known[5] = true;
        std::string error;
        const auto back = cards::ParseDump(cards::SerializeDump(full, DumpFormat::Binary),
                                           DumpFormat::Binary, CardType::Mifare1K, &error);
        ASSERT_TRUE(back) << error;
        // At 16 bytes a block the lengths are 320, 1024, 2048 and 4096 bytes, one for each type.
        EXPECT_EQ(back->type, type);
    }
    EXPECT_EQ(cards::BlockCountOf(CardType::MifareMini), 20);
    EXPECT_EQ(cards::BlockCountOf(CardType::Mifare2K), 128);
    EXPECT_EQ(cards::SectorCount(CardType::Mifare2K), 32);
}

// Each target tool gets blocks not read in the form it understands, never as zeros unless asked.
TEST(DumpFormats, UnknownBlocksAsEachTargetTakesThem) {
    const CardDump d = PartlyRead(CardType::MifareMini);
    const std::string pm3 = cards::SerializeDump(d, DumpFormat::ProxmarkJson);
    // The quote after the colon matters: a block's value is a string while a sector's entry under
    // "SectorKeys" is an object, so the pattern matches blocks only.
    EXPECT_EQ(pm3.find("\"5\": \""), std::string::npos) << "block 5 left out";
    // Guards the check before it: if the writer's spacing changed, block 5 would seem to be left
    // out merely because the pattern no longer matched, but this line would then fail.
    EXPECT_NE(pm3.find("\"4\": \""), std::string::npos);
    EXPECT_EQ(pm3.find("\"KeyB\""), std::string::npos) << "unknown keys left out";
    const std::string pm3Zeros = cards::SerializeDump(d, DumpFormat::ProxmarkJson, true);
    EXPECT_NE(pm3Zeros.find("\"5\": \"00000000000000000000000000000000\""), std::string::npos);

    const std::string eml = cards::SerializeDump(d, DumpFormat::Text);
    // 32 dashes are one block of 16 bytes; the line breaks on both sides demand a line of nothing
    // else.
    EXPECT_NE(eml.find("\n" + std::string(32, '-') + "\n"), std::string::npos);
    const std::string emlZeros = cards::SerializeDump(d, DumpFormat::Text, true);
    EXPECT_EQ(emlZeros.find('-'), std::string::npos);

    const std::string mct = cards::SerializeDump(d, DumpFormat::Mct);
    // Sector 1 starts at block 4, so its heading, block 4 and the dashes for block 5 must follow
    // each other in this order.
    EXPECT_NE(
        mct.find("+Sector: 1\n" + cards::ToHex(Block(d, 4)) + "\n" + std::string(32, '-') + "\n"),
        std::string::npos)
        << mct;
    // A trailer is masked by part: key A and the access bytes are written and only the 6 bytes of
    // key B become dashes.
    EXPECT_NE(mct.find("FFFFFFFFFFFF7F078869------------\n"), std::string::npos) << mct;

    // What each choice means to the other tools is said where it matters.
    EXPECT_NE(cards::UnknownBlocksNote(d, DumpFormat::Text, false).find("Proxmark3 client refuses"),
              std::string::npos);
    EXPECT_NE(cards::UnknownBlocksNote(d, DumpFormat::ProxmarkJson, false).find("first one left"),
              std::string::npos);
    EXPECT_NE(cards::UnknownBlocksNote(d, DumpFormat::Text, true).find("a restore from this file"),
              std::string::npos);
    // These two formats give no note, even though block 5 is unknown.
    EXPECT_EQ(cards::UnknownBlocksNote(d, DumpFormat::Mct, false), "");
    EXPECT_EQ(cards::UnknownBlocksNote(d, DumpFormat::Json, false), "");
    // Only the flag changes; the bytes of block 5 are still zeros and key B of each sector is
    // still unknown. The note must vanish all the same, since it depends on unknown blocks.
    CardDump full = d;
    full.known[5] = true;
    EXPECT_EQ(cards::UnknownBlocksNote(full, DumpFormat::Text, false), "");
}

// A dump from a file that carried no ATQA nor SAK keeps its size through a Proxmark3 file.
TEST(DumpFormats, ProxmarkJsonWithoutSakKeepsTheSize) {
    std::string error;
    const std::string eml = *cards::ReadInputFile(kData + "/mini.eml", 4096, "a test", &error);
    const auto mini = cards::ParseDump(eml, DumpFormat::Text, CardType::Mifare1K, &error);
    ASSERT_TRUE(mini) << error;
    // The card has no SAK to write, so the blocks are all that can carry its size. Block 19 is the
    // highest, which is the last block of a Mini.
    const std::string pm3 = cards::SerializeDump(*mini, DumpFormat::ProxmarkJson);
    EXPECT_EQ(pm3.find("\"SAK\""), std::string::npos) << "not known, not written";
    // Read as plain Json, the format a .json name gives, so the parser has to recognise the
    // Proxmark3 layout by itself.
    const auto back = cards::ParseDump(pm3, DumpFormat::Json, CardType::Mifare1K, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->type, CardType::MifareMini);
    EXPECT_EQ(back->data, mini->data);
}

// A Proxmark3 file's size: at least what its SAK says, else what its highest block needs.
TEST(DumpFormats, ProxmarkJsonSizeFromSakAndBlocks) {
    // Each file holds a single block. With SAK 08, block 70 is past the 1K card's last block 63,
    // so the size grows to 2K; with no SAK, block 200 is past the 2K card's 127 and needs a 4K. A
    // SAK of 09 does not grow this way: FaultsNameTheLine expects block 20 to be refused there.
    const struct {
        const char* sak;  // "" when the file gives none
        int block;
        CardType type;
    } cases[] = {
        {"09", 1, CardType::MifareMini}, {"08", 1, CardType::Mifare1K},
        {"88", 1, CardType::Mifare1K},   {"19", 1, CardType::Mifare2K},
        {"18", 1, CardType::Mifare4K},   {"", 1, CardType::MifareMini},
        {"08", 70, CardType::Mifare2K},  {"", 200, CardType::Mifare4K},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("SAK ") + c.sak + ", block " + std::to_string(c.block));
        // An empty SAK drops the whole "Card" object instead of writing an empty value.
        const std::string card =
            *c.sak ? std::string(R"("Card": {"SAK": ")") + c.sak + "\"}, " : "";
        const std::string file = R"({"FileType": "mfcard", )" + card + R"("blocks": {")" +
                                 std::to_string(c.block) +
                                 R"(": "00112233445566778899AABBCCDDEEFF"}})";
        std::string error;
        const auto dump = cards::ParseDump(file, DumpFormat::Json, CardType::Mifare1K, &error);
        ASSERT_TRUE(dump) << error;
        EXPECT_EQ(dump->type, c.type);
    }
}

TEST(DumpFormats, ProxmarkUltralightBinaryHeader) {
    // The filler is not zero, so any header byte taken for card memory would make the comparison
    // with the pages fail.
    std::string file(56, '\x5A');  // version, signature, counters: not card memory
    // 16 pages of 4 bytes, 64 in all, which makes 120 with the header. The first and last bytes
    // are not zero, so a shift or a cut at either end shows.
    const Bytes pages =
        H("041122BF3344556644480000E1100600"
          "0103A00C340300FE0000000000000000"
          "00000000000000000000000000000000"
          "000000000000000000000000000000AA");
    file.append(pages.begin(), pages.end());
    std::string error;
    auto d = cards::ParseDump(file, DumpFormat::Binary, CardType::Ultralight, &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->data, pages);

    // One byte more gives 121, which matches neither accepted length.
    file.push_back('\0');
    EXPECT_FALSE(cards::ParseDump(file, DumpFormat::Binary, CardType::Ultralight, &error));
    EXPECT_EQ(
        error,
        "holds 121 bytes, a Ultralight dump needs 64 bytes, or 120 with the Proxmark3 header");
}

// A text that must be refused, with the whole message expected. The name serves only to tell the
// cases apart in a failure report.
struct Fault {
    const char* name;
    std::string content;
    DumpFormat format;
    CardType expected;
    std::string error;
};

TEST(DumpFormats, FaultsNameTheLine) {
    // Both pieces end in a line break, so each counts as exactly one line in the numbers expected
    // below.
    const std::string trailer = "FFFFFFFFFFFFFF078069FFFFFFFFFFFF\n";
    const std::string zeros = "00000000000000000000000000000000\n";
    const Fault faults[] = {
        {"mct block before a sector", "*c\n" + zeros, DumpFormat::Mct, CardType::Mifare1K,
         "line 2: \"00000000000000000000000000000000\" comes before any \"+Sector:\""},
        {"mct sector 40", "+Sector: 40\n", DumpFormat::Mct, CardType::Mifare1K,
         "line 1: \"+Sector: 40\" does not name a sector 0 to 39"},
        {"mct sector twice", "+Sector: 0\n+Sector: 0\n", DumpFormat::Mct, CardType::Mifare1K,
         "line 2: sector 0 again (first on line 1)"},
        {"mct short sector", "+Sector: 0\n" + zeros + zeros + trailer, DumpFormat::Mct,
         CardType::Mifare1K, "line 1: sector 0 has 3 blocks, not 4"},
        {"mct bad digit", "+Sector: 0\n0000000000000000000000000000000G\n", DumpFormat::Mct,
         CardType::Mifare1K,
         "line 2: \"0000000000000000000000000000000G\" is not a block of 32 hex digits (\"--\" "
         "for a byte not read)"},
        {"mct key partly dashes",
         "+Sector: 0\n" + zeros + zeros + zeros + "FFFFFF------FF078069FFFFFFFFFFFF\n",
         DumpFormat::Mct, CardType::Mifare1K,
         "line 5: key A of sector 0 is partly dashes: a key is known whole or not at all"},
        {"mct for an ultralight", "+Sector: 0\n", DumpFormat::Mct, CardType::Ultralight,
         "a MIFARE Classic Tool dump holds a MIFARE One card, not a Ultralight"},
        {"pm3 file type", R"({"FileType": "hitag", "blocks": {}})", DumpFormat::Json,
         CardType::Mifare1K,
         "Proxmark3 \"FileType\" \"hitag\" is not a dump lumarc reads (mfcard, mfc v2, mfc v3, "
         "mfu, 15693 v4, 15693 v5)"},
        {"pm3 other card", R"({"FileType": "mfu", "blocks": {}})", DumpFormat::Json,
         CardType::Mifare1K,
         "holds a Ultralight dump (\"FileType\" \"mfu\"), not a MIFARE One 1K dump"},
        {"pm3 block name", R"({"FileType": "mfcard", "blocks": {"x": "00"}})", DumpFormat::Json,
         CardType::Mifare1K, "\"blocks\" holds \"x\", not a block number 0 to 255"},
        {"pm3 block size", R"({"FileType": "mfcard", "blocks": {"0": "0011"}})", DumpFormat::Json,
         CardType::Mifare1K, "block 0 \"0011\" is not 16 bytes of hex"},
        {"pm3 ultralight page 16", R"({"FileType": "mfu", "blocks": {"16": "00000000"}})",
         DumpFormat::Json, CardType::Ultralight,
         "holds page 16, an Ultralight dump has pages 0 to 15"},
        {"pm3 key", R"({"FileType": "mfcard", "blocks": {}, "SectorKeys": {"0": {"KeyA": "FF"}}})",
         DumpFormat::Json, CardType::Mifare1K, "sector 0 KeyA \"FF\" is not 6 bytes of hex"},
        {"pm3 mini beyond its sak",
         R"({"FileType": "mfcard", "Card": {"SAK": "09"}, "blocks": {"20": "00000000000000000000000000000000"}})",
         DumpFormat::Json, CardType::Mifare1K,
         "block 20 is beyond the MIFARE One Mini its SAK 09 says"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        // A new string for each case, so a message left by an earlier one cannot pass for this
        // one.
        std::string error;
        EXPECT_FALSE(cards::ParseDump(f.content, f.format, f.expected, &error));
        EXPECT_EQ(error, f.error);
    }
}

TEST(DumpFormats, FormatsByFileName) {
    EXPECT_EQ(cards::FormatFromPath("card.mct"), DumpFormat::Mct);
    // MIFARE Classic Tool files may also be named .txt; the name gives Text, and reading
    // mct_1k.txt above depends on the content being looked at.
    EXPECT_EQ(cards::FormatFromPath("card.txt"), DumpFormat::Text);
    EXPECT_EQ(cards::FormatFromPath("card.json"), DumpFormat::Json);
    // Our own JSON stays ours when it carries "format".
    std::string error;
    EXPECT_FALSE(cards::ParseDump(R"({"format": "lumarc-dump-1", "FileType": "mfcard"})",
                                  DumpFormat::Json, CardType::Mifare1K, &error));
    // The message shows which reader ran: the one for our own JSON refuses "FileType" as a field
    // it does not know, while the Proxmark3 one needs it.
    EXPECT_EQ(error, "unknown field \"FileType\"");
}

}  // namespace
