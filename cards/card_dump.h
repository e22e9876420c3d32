// A card's memory as read from it, and the three dump file formats: raw binary (.bin, .mfd),
// text (.eml, one block a line in hex) and JSON (docs/dump-formats.md).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mifare_geometry.h"

namespace cards {

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 6>;

enum class CardType { Mifare1K, Mifare4K, Ultralight, Iso15693, MifareMini, Mifare2K };

// "mifare1k", "mifare4k", "ultralight", "iso15693", "mifaremini", "mifare2k": the names of the
// JSON format and the tool.
const char* CardTypeName(CardType type);
std::optional<CardType> CardTypeFromName(const std::string& name);
// "MIFARE One 1K" and so on, for messages.
const char* CardTypeTitle(CardType type);

// Bytes per block: 16 for MIFARE One, 4 (a page or a block) for the others.
int BlockSize(CardType type);

struct SectorKeys {
    std::optional<Key> a;
    std::optional<Key> b;
};

struct CardDump {
    CardType type = CardType::Mifare1K;
    Bytes uid;
    Bytes atqa;  // Type A cards: 2 bytes as the reader gives them
    std::uint8_t sak = 0;
    Bytes data;                    // every block in order; blocks not read are zero
    std::vector<bool> known;       // per block: read from the card (or given by the file)
    std::vector<SectorKeys> keys;  // MIFARE One: per sector
    // ISO15693
    std::uint8_t dsfid = 0;
    std::uint8_t afi = 0;
    std::vector<bool> locked;  // per block

    int BlockCount() const { return static_cast<int>(known.size()); }
    // Sizes data, known, keys and locked for `blocks` blocks of the type, all unknown.
    void Reset(CardType cardType, int blocks);
};

// 64, 256, 16, 20 (Mini), 128 (2K); 0 for ISO15693 (depends on the tag)
int BlockCountOf(CardType type);

// The most blocks an ISO15693 tag can have: a block number is one byte.
inline constexpr int kMaxIso15693Blocks = 256;

// The keys a trailer's 16 bytes show, where a card shows zeros for a key it hides (key A always):
// six zero bytes in a hidden key's place are no key; a key B the access bits let key A read is
// shown as it is, zeros included. For files that carry keys only in the trailers.
SectorKeys KeysOfTrailer(const std::uint8_t* trailer);

// Json is ours (lumarc-dump-1); ProxmarkJson the Proxmark3 client's; Mct the text of MIFARE
// Classic Tool. docs/dump-formats.md says which tool reads which.
enum class DumpFormat { Binary, Text, Json, ProxmarkJson, Mct };

// From the file name's extension: .bin/.mfd/.dump binary, .eml/.txt text, .json JSON, .mct MIFARE
// Classic Tool. Reading tells a .txt of MIFARE Classic Tool and a Proxmark3 .json by their
// content (see ParseDump).
std::optional<DumpFormat> FormatFromPath(const std::string& path);
// The fault of a file name that gives no dump format.
std::string UnknownFormatText(const std::string& path);

// The file's bytes for `dump`. Blocks not read: zeros in binary (see UnknownBlocksFault); dashes
// in text and MIFARE Classic Tool files, left out of a Proxmark3 JSON, null in ours; zeros in
// text and Proxmark3 JSON too with `unknownAsZeros`.
std::string SerializeDump(const CardDump& dump, DumpFormat format, bool unknownAsZeros = false);

// What a file of `format` with `dump`'s unknown blocks means to the other tools that read it
// (the Proxmark3 client refuses a text dump with dashes, and stops loading its JSON at the first
// block left out). Empty when nothing is unknown or the format keeps "unknown" for every reader.
std::string UnknownBlocksNote(const CardDump& dump, DumpFormat format, bool unknownAsZeros);

// Raw binary has no room for "unknown": a dump that misses blocks is written as binary only when
// the caller asks for zeros in their place (`unknownAsZeros`). Empty when `dump` may be written
// as `format`; else why not, naming the sectors (or blocks) missing and the formats that fit.
std::string UnknownBlocksFault(const CardDump& dump, DumpFormat format, bool unknownAsZeros);

// Reads a dump of the `expected` card type from text already loaded. Text that is a MIFARE
// Classic Tool dump (a "+Sector:" line) is read as one, and JSON with a "FileType" field as the
// Proxmark3 client's. On a fault returns nullopt
// with *error naming the fault (the caller adds the file name).
std::optional<CardDump> ParseDump(const std::string& content, DumpFormat format, CardType expected,
                                  std::string* error);

// File versions; *error then starts with the file name. Writing refuses what UnknownBlocksFault
// refuses.
bool WriteDumpFile(const std::string& path, const CardDump& dump, std::string* error,
                   std::optional<DumpFormat> format = std::nullopt, bool unknownAsZeros = false);
std::optional<CardDump> ReadDumpFile(const std::string& path, CardType expected, std::string* error,
                                     std::optional<DumpFormat> format = std::nullopt);

}  // namespace cards
