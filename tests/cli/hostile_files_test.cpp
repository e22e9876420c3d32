// Files from outside that are broken, huge, endless or not files at all: every one is refused
// as a file error naming the file (and the place in it), never read whole, never an abort.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "card_dump.h"
#include "card_ops.h"
#include "cli_support.h"
#include "hex_text.h"
#include "input_file.h"

namespace {

using cards::CardType;
using cards::DumpFormat;
using cards::Key;

class HostileFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumarc-hostile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // A file that claims `size` bytes without taking the disk space.
    std::string Sparse(const std::string& name, off_t size) {
        const std::string path = dir_ + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return path;
    }

    std::string dir_;
};

std::string Eml1K(const std::string& lineEnd) {
    std::string out;
    for (int i = 0; i < 64; ++i)
        out += cards::ToHex(std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(i))) + lineEnd;
    return out;
}

std::string UltralightJson(const std::string& blocksTail, const std::string& extra = "") {
    std::string blocks = "\"00000000\"";
    for (int i = 1; i < 16; ++i)
        blocks += ",\n \"00000000\"";
    return R"({"type": "ultralight", "blocks": [)" + blocks + blocksTail + "]" + extra + "}";
}

TEST_F(HostileFiles, JsonFaultsAreFileErrorsNamingThePlace) {
    std::string deep = R"({"type": "iso15693", "blocks": ["00000000"], "locked": )";
    deep += std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::string longHex(1 << 20, 'G');
    const struct {
        const char* name;
        std::string content;
        CardType expected;
        std::string fault;
    } cases[] = {
        {"number overflow", UltralightJson("", ", \"sak\": 1e999"), CardType::Ultralight,
         "line 16, column 26: not valid JSON: number overflow parsing \"1e999\""},
        {"cut short", "{\"type\":\n  \"ultra", CardType::Ultralight, "line 2, column"},
        {"deep nesting", deep, CardType::Iso15693, "nested deeper than 16 levels"},
        {"a block number past 32 bits",
         R"({"type": "iso15693", "blocks": ["00000000", "00000000"], "locked": [4294967297]})",
         CardType::Iso15693, "\"locked\" holds \"4294967297\", not a block of the dump"},
        {"a megabyte of bad hex", UltralightJson(", \"" + longHex + "\""), CardType::Ultralight,
         "holds 17 blocks"},
        {"a megabyte of bad hex in a block",
         R"({"type": "iso15693", "blocks": [")" + longHex + "\"]}", CardType::Iso15693,
         "block 0 \"" + std::string(60, 'G') + "\"... (cut from 1048576 bytes) is not 4 bytes"},
        {"a megabyte of JSON text", "{\"type\": \"" + longHex, CardType::Ultralight,
         "not valid JSON: syntax error while parsing value - invalid string: missing closing "
         "quote; last read: \"\\x22GGG"},
        {"a megabyte of digits",
         UltralightJson("", ", \"sak\": 1" + std::string(1 << 20, '0') + "e999"),
         CardType::Ultralight, "\"... (cut from 1048581 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(cards::ParseDump(c.content, DumpFormat::Json, c.expected, &error));
        EXPECT_NE(error.find(c.fault), std::string::npos) << error.substr(0, 300);
        EXPECT_LT(error.size(), 300u) << "a bad line is quoted cut";
    }
    std::string error;
    const std::string path = Write("overflow.json", UltralightJson("", ", \"afi\": -1e999"));
    EXPECT_FALSE(cards::ReadDumpFile(path, CardType::Ultralight, &error));
    EXPECT_EQ(error.rfind(path + ": line 16, column ", 0), 0u) << error;
}

TEST_F(HostileFiles, WhatIsNoRegularFileOrTooLargeIsNeverRead) {
    const std::string fifo = dir_ + "/fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir_ + "/folder.bin";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const struct {
        std::string path;
        const char* fault;
    } dumps[] = {
        {fifo, ": not a regular file (a FIFO)"},  // would block forever if opened to read
        {folder, ": not a regular file (a directory)"},
        {"/dev/zero", ": not a regular file (a device)"},
        {Sparse("huge.bin", 1LL << 30), ": 1073741824 bytes, more than the 4096 bytes a dump"},
        {Sparse("big.eml", 300 * 1024), ": 307200 bytes, more than the 262144 bytes a dump"},
    };
    for (const auto& c : dumps) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(cards::ReadDumpFile(c.path, CardType::Mifare1K, &error,
                                         cards::FormatFromPath(c.path).value_or(DumpFormat::Json)));
        EXPECT_EQ(error.rfind(c.path + c.fault, 0), 0u) << error;
    }
    std::vector<Key> keys;
    std::string error;
    EXPECT_FALSE(cards::LoadKeyDictionary(fifo, &keys, &error));
    EXPECT_EQ(error, fifo + ": not a regular file (a FIFO), never read as a key dictionary");
    const std::string big = Sparse("keys.dic", cards::kMaxKeyDictionaryBytes + 1);
    EXPECT_FALSE(cards::LoadKeyDictionary(big, &keys, &error));
    EXPECT_NE(error.find("bytes a key dictionary may hold"), std::string::npos) << error;
    try {
        lumarc_cli::LoadApduScript(folder);
        ADD_FAILURE() << "a directory read as a script";
    } catch (const lumarc_cli::Failure& f) {
        EXPECT_EQ(f.exit, lumarc_cli::kExitFile);
        EXPECT_EQ(std::string(f.what()), folder +
                                             ": not a regular file (a directory), never "
                                             "read as an APDU script");
    }
}

TEST_F(HostileFiles, CrlfAndAByteOrderMarkAreAcceptedEverywhere) {
    const std::string bom = "\xEF\xBB\xBF";
    std::string error;
    auto eml =
        cards::ReadDumpFile(Write("card.eml", bom + Eml1K("\r\n")), CardType::Mifare1K, &error);
    ASSERT_TRUE(eml) << error;
    EXPECT_EQ(eml->data[63 * 16], 63);
    auto json = cards::ParseDump(bom + UltralightJson("", "\r\n"), DumpFormat::Json,
                                 CardType::Ultralight, &error);
    EXPECT_TRUE(json) << error;

    std::vector<Key> keys;
    ASSERT_TRUE(cards::LoadKeyDictionary(
        Write("keys.dic", bom + "A0A1A2A3A4A5\r\n# comment\r\nFFFFFFFFFFFF\r\n"), &keys, &error))
        << error;
    EXPECT_EQ(keys.size(), 2u);

    const auto lines = lumarc_cli::LoadApduScript(
        Write("script.apdu", bom + "00A4040007F04C554D415243\r\n0084000008 = 9000\r\n"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].apdu.size(), 12u);
    EXPECT_EQ(lines[0].expected, "");
    EXPECT_EQ(lines[1].expected, "9000");
}

TEST_F(HostileFiles, BadLinesAreQuotedCutAndVisible) {
    const std::string huge(4 << 20, 'Z');
    std::vector<Key> keys;
    std::string error;
    std::vector<std::string> warnings;
    EXPECT_TRUE(
        cards::ParseKeyDictionary("FFFFFFFFFFFF\n" + huge + "\n", &keys, &error, &warnings));
    EXPECT_EQ(warnings, std::vector<std::string>{"line 2: \"" + std::string(60, 'Z') +
                                                 "\"... (cut from 4194304 bytes) is not a key of "
                                                 "12 hex digits, left out"});
    warnings.clear();
    EXPECT_FALSE(
        cards::ParseKeyDictionary("\xEF\xBB\xBF\xEF\xBB\xBF"
                                  "FFFFFFFFFFFF\n",
                                  &keys, &error, &warnings));
    EXPECT_EQ(warnings, std::vector<std::string>{"line 1: \"\\xEF\\xBB\\xBFFFFFFFFFFFFF\" is not a "
                                                 "key of 12 hex digits, left out"});

    std::string eml = Eml1K("\n");
    eml.replace(0, 32, std::string(200, '\x01'));
    EXPECT_FALSE(cards::ParseDump(eml, DumpFormat::Text, CardType::Mifare1K, &error));
    EXPECT_NE(error.find("line 1: \"\\x01\\x01"), std::string::npos) << error;
    EXPECT_NE(error.find("\"... (cut from 200 bytes)"), std::string::npos) << error;
    EXPECT_LT(error.size(), 350u) << error;  // 60 bytes quoted, four characters each

    try {
        lumarc_cli::ParseApduScript("00A40400 = " + huge + "\n", "s.apdu");
        ADD_FAILURE() << "a bad status word was taken";
    } catch (const lumarc_cli::Failure& f) {
        EXPECT_LT(std::string(f.what()).size(), 200u);
        EXPECT_EQ(std::string(f.what()).rfind("s.apdu: line 1: expected status word \"ZZZ", 0), 0u);
    }
}

TEST_F(HostileFiles, AKeyDictionaryKeepsTheFirstOfEachKeyInItsPlace) {
    // 150,000 keys, every tenth one a repeat of the key five lines before.
    std::string text;
    std::vector<Key> expected;
    for (std::uint32_t i = 0; i < 150000; ++i) {
        const std::uint32_t n = i % 10 == 9 ? i - 5 : i;
        const std::vector<std::uint8_t> bytes{0xA0,
                                              0x00,
                                              static_cast<std::uint8_t>(n >> 24),
                                              static_cast<std::uint8_t>(n >> 16),
                                              static_cast<std::uint8_t>(n >> 8),
                                              static_cast<std::uint8_t>(n)};
        text += cards::ToHex(bytes) + "\n";
        if (n == i)
            expected.push_back({bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]});
    }
    std::vector<Key> keys;
    std::string error;
    ASSERT_TRUE(cards::ParseKeyDictionary(text, &keys, &error)) << error;
    EXPECT_EQ(keys, expected);
}

TEST(ReaderChoice, AnIndexBeyondAnyIntegerIsAUsageError) {
    const std::vector<lumarc_cli::ReaderEntry> readers = {{0, "serial", "/dev/pts/7", "/dev/pts/7"},
                                                          {1, "hid", "/run/hid.sock", "Sim"}};
    EXPECT_EQ(lumarc_cli::ChooseReader(readers, "1").path, "/run/hid.sock");
    EXPECT_EQ(lumarc_cli::ChooseReader(readers, "Sim").index, 1u);
    for (const char* wanted : {"2", "99999999999999999999999", "18446744073709551617"}) {
        SCOPED_TRACE(wanted);
        try {
            lumarc_cli::ChooseReader(readers, wanted);
            ADD_FAILURE() << "a reader was chosen";
        } catch (const lumarc_cli::Failure& f) {
            EXPECT_EQ(f.exit, lumarc_cli::kExitUsage);
            EXPECT_NE(std::string(f.what()).find("is no index of the readers"), std::string::npos);
        }
    }
}

}  // namespace
