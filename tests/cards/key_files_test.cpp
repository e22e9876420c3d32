// Key files: a text dictionary with bad lines, the Proxmark3 binary key file, and the dictionary
// `mf keys --save-keys` writes.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <random>

#include "card_ops.h"
#include "hex_text.h"
#include "key_files.h"

namespace {

using cards::Key;

// Loads keys from text and binary files and checks the list, the warnings and the errors that come
// out, then writes a table of found keys and loads it again. The KeyFiles fixture gives each test
// a folder of its own for files it writes, while the dictionary with bad lines comes from the test
// data folder. LoadKeyDictionary takes a path and puts it in its messages; ParseKeyDictionary
// takes the text itself. In both, keys come back in the order they first appear.
const std::string kData = LUMARC_CARDS_TEST_DATA;

// Takes valid hex of at most one key's length; neither the parse result nor the copy is checked.
Key K(const char* hex) {
    Key k{};
    auto b = cards::ParseHex(hex);
    std::copy(b->begin(), b->end(), k.begin());
    return k;
}

namespace fs = std::filesystem;

class KeyFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // A new folder of this test's own (create_directory is false when it was there).
        std::random_device random;
        // A name already taken just leads to another draw, so the folder removed in TearDown is
        // one this test made. Other failures throw, so the loop does not spin on them.
        do
            folder_ = fs::temp_directory_path() / ("lumarc-keys-" + std::to_string(random()));
        while (!fs::create_directory(folder_));
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = Path(name);
        // Binary mode matters on Windows: the key 0A0B0C0D0E0F starts with a line feed byte, which
        // text mode would expand to two bytes and so spoil the file's length. The temporary stream
        // closes at the end of the statement, so the content is on file before the path is
        // returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Only forms the name; nothing is created.
    std::string Path(const std::string& name) { return (folder_ / name).string(); }

  private:
    fs::path folder_;
};

TEST_F(KeyFiles, BadLinesAreNamedAndTheRestLoads) {
    std::vector<Key> keys;
    std::vector<std::string> warnings;
    std::string error;
    const std::string path = kData + "/bad_line.dic";
    ASSERT_TRUE(cards::LoadKeyDictionary(path, &keys, &error, &warnings)) << error;
    EXPECT_EQ(keys, (std::vector<Key>{K("FFFFFFFFFFFF"), K("A0A1A2A3A4A5"), K("B0B1B2B3B4B5")}));
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  path + ": line 4: \"not a key at all\" is not a key of 12 hex digits, left out",
                  path + ": line 5: \"D3F7D3F7D3F\" is not a key of 12 hex digits, left out"}));

    // A long bad line is cut in the message; past the first lines only a count is given.
    std::string text = std::string(5000, 'Z') + "\n";
    // With the long line this makes 31 bad lines. The first 20 get a warning each and one last
    // warning counts the other 11, so 21 are expected.
    for (int i = 0; i < 30; ++i)
        text += "nope\n";
    text += "FFFFFFFFFFFF\n";
    // Drops the two warnings of the first load, so that the count below is of this text alone.
    warnings.clear();
    ASSERT_TRUE(cards::ParseKeyDictionary(text, &keys, &error, &warnings));
    ASSERT_EQ(warnings.size(), static_cast<std::size_t>(cards::kReportedBadKeyLines + 1));
    EXPECT_LT(warnings[0].size(), 140u);
    EXPECT_NE(warnings[0].find("(cut from 5000 bytes)"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings.back(), "11 more lines that are not keys left out");

    // With no key at all the call fails instead of only warning. The comment line is not counted,
    // hence "1 lines".
    EXPECT_FALSE(cards::ParseKeyDictionary("nope\n# only a comment\n", &keys, &error, &warnings));
    EXPECT_EQ(error, "holds no key: none of its 1 lines is a key of 12 hex digits");
}

TEST_F(KeyFiles, ProxmarkBinaryKeyFile) {
    // Key A of sectors 0-4, then key B of sectors 0-4 (a MIFARE Mini), as the client writes it.
    std::string file;
    for (const char* hex :
         {"FFFFFFFFFFFF", "A0A1A2A3A4A5", "FFFFFFFFFFFF", "FFFFFFFFFFFF", "0A0B0C0D0E0F",
          "FFFFFFFFFFFF", "B0B1B2B3B4B5", "FFFFFFFFFFFF", "FFFFFFFFFFFF", "000000000000"}) {
        const auto b = *cards::ParseHex(hex);
        file.append(b.begin(), b.end());
    }
    // Ten keys give five: FFFFFFFFFFFF stands six times in the file and is kept once, at its first
    // place. The key of zeros is a key like the others and stays.
    const std::vector<Key> want = {K("FFFFFFFFFFFF"), K("A0A1A2A3A4A5"), K("0A0B0C0D0E0F"),
                                   K("B0B1B2B3B4B5"), K("000000000000")};
    std::vector<Key> keys;
    std::string error;
    for (const char* name : {"hf-mf-11223344-key.bin", "keys.dump"}) {
        SCOPED_TRACE(name);  // named .bin, or told by its bytes
        ASSERT_TRUE(cards::LoadKeyDictionary(Write(name, file), &keys, &error)) << error;
        EXPECT_EQ(keys, want);
    }
    // 60 bytes are 5 sectors of 12; the added byte makes 61, which is no whole number of sectors.
    const std::string odd = Write("odd.bin", file + "\xFF");
    EXPECT_FALSE(cards::LoadKeyDictionary(odd, &keys, &error));
    EXPECT_EQ(error, odd +
                         ": holds 61 bytes, not a Proxmark3 key file (12 bytes a sector: key A "
                         "and key B)");
}

TEST_F(KeyFiles, SavedKeysReadBackAsADictionary) {
    std::vector<cards::SectorKeys> table(5);
    for (auto& s : table)
        s.a = s.b = K("FFFFFFFFFFFF");
    // Key A of sector 2 and key B of sector 4 now share a key, and key B of sector 2 is not found.
    // This covers a key used in both roles, a gap in a run of sectors and a missing key.
    table[2].a = K("A0A1A2A3A4A5");
    table[2].b.reset();
    table[4].b = K("A0A1A2A3A4A5");
    const std::string path = Path("found.keys");
    std::string error;
    ASSERT_TRUE(cards::WriteKeyDictionaryFile(path, table, "MIFARE One Mini 11223344", &error))
        << error;
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds; what remains must let the owner
    // alone read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the keys open the card";
#endif

    // Each distinct key is written once below a comment naming its sectors, with neighbours
    // joined: key A of 0, 1, 3 and 4 becomes "0-1, 3-4".
    EXPECT_EQ(cards::KeyDictionaryText(table, "MIFARE One Mini 11223344"),
              "# MIFARE One Mini 11223344: keys found by lumarc mf keys\n"
              "# key A of sectors 0-1, 3-4; key B of sectors 0-1, 3\n"
              "FFFFFFFFFFFF\n"
              "# key A of sector 2; key B of sector 4\n"
              "A0A1A2A3A4A5\n"
              "# not found: key B of sector 2\n");
    std::vector<Key> keys;
    std::vector<std::string> warnings;
    ASSERT_TRUE(cards::LoadKeyDictionary(path, &keys, &error, &warnings)) << error;
    // The comment lines, including the one for the key not found, must load without being taken
    // for bad keys.
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(keys, (std::vector<Key>{K("FFFFFFFFFFFF"), K("A0A1A2A3A4A5")}));
}

}  // namespace
