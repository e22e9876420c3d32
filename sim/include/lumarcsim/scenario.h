// Cards and reader settings the simulated reader starts with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumarcsim {

using Bytes = std::vector<std::uint8_t>;

enum class CardFamily {
    Mifare1K,    // MIFARE One 1K: 16 sectors of 4 blocks
    Mifare4K,    // MIFARE One 4K: 32 sectors of 4 blocks, then 8 sectors of 16 blocks
    MifareMini,  // MIFARE One Mini: 5 sectors of 4 blocks, SAK 09
    Mifare2K,    // MIFARE One 2K: 32 sectors of 4 blocks, SAK 08 as a 1K card answers
    Ultralight,  // 16 pages of 4 bytes
    TypeA4,      // ISO14443-4 Type A card with a small APDU application
    TypeB4,      // ISO14443-4 Type B card with the same application
    Iso15693,    // vicinity tag with 4-byte blocks
    IdCard,      // resident identity card, reached only through the identity-card commands
};

// Text fields of the identity card, UTF-8; each is stored as UCS-2 little-endian, blank-padded
// to its width in characters (name 15, sex 1, nation 2, birth 8, address 35, id number 18,
// authority 15, validity 16, pass number 9, issue count 2, card type 1).
struct IdCardText {
    std::string name;
    std::string sex;     // "1" male, "2" female
    std::string nation;  // two digits, "01" to "58"
    std::string birth;   // YYYYMMDD
    std::string address;
    std::string idNumber;
    std::string authority;
    std::string validity;  // start and end date, 16 digits
    std::string passNumber;
    std::string issueCount;
    std::string cardType;
};

struct CardSpec {
    std::string id;  // name used by the control interface and the API
    CardFamily family = CardFamily::Mifare1K;
    bool inField = true;

    Bytes uid;   // as the reader delivers it (ISO15693: least significant byte first)
    Bytes atqa;  // Type A, two bytes in the order sent on the air
    std::uint8_t sak = 0;

    // MIFARE One: whole card (320, 1024, 2048 or 4096 bytes); Ultralight: 64 bytes; ISO15693: the
    // blocks.
    Bytes memory;

    Bytes ats;   // TypeA4: the answer to select, length byte TL first
    Bytes atqb;  // TypeB4: 12 bytes, 0x50 first

    // APDU application of TypeA4/TypeB4 (and of the SAMs).
    Bytes aid;       // selectable by SELECT with P1 = 04
    Bytes fileData;  // transparent file 0001, READ BINARY / UPDATE BINARY

    // ISO15693
    std::uint8_t dsfid = 0;
    std::uint8_t afi = 0;
    std::uint8_t icReference = 0x01;
    std::vector<int> lockedBlocks;
    std::vector<int> failingBlocks;  // worn blocks: writing fails (0x13), locking fails (0x14)
    bool afiLocked = false;
    bool dsfidLocked = false;

    // Identity card
    IdCardText text;
    Bytes photo;        // encoded photo, at most 1024 bytes
    Bytes fingerprint;  // at most 1024 bytes
    Bytes serial;       // 8 bytes, answered to the serial-number command
};

struct SamSpec {
    bool present = true;
    Bytes atr;
    Bytes fileData;
};

struct Scenario {
    std::string readerInfo = "Lumarc Simulated Reader V1.0";
    std::array<std::uint8_t, 8> parameters{0x02, 0x00, 0x00, 0x0A, 0x14, 0x00, 0x00, 0x00};
    std::vector<CardSpec> cards;  // field order: the first Type A card answering wins anticollision
    std::array<SamSpec, 2> sams;
    int iso15693Blocks = 64;  // used by the default cards only
};

// One card of each family, both SAM slots filled.
Scenario DefaultScenario();

// Card builders with the standard memory layouts (manufacturer block, transport trailers
// FFFFFFFFFFFF / FF078069 / FFFFFFFFFFFF, Ultralight UID pages with their check bytes).
CardSpec MakeMifare(std::string id, CardFamily family, Bytes uid);
CardSpec MakeUltralight(std::string id, Bytes uid7);
CardSpec MakeTypeA4(std::string id, Bytes uid);
CardSpec MakeTypeB4(std::string id, Bytes pupi);
CardSpec MakeIso15693(std::string id, Bytes uid8, int blocks);
CardSpec MakeIdCard(std::string id);
// The residence-permit variant: pass number, issue count and card type "J" filled in.
CardSpec MakeResidencePermitCard(std::string id);

// Parses a scenario file's JSON text; relative file names (photoFile, fingerprintFile) are taken
// from baseDir. Returns nullopt and sets *error on any malformed or out-of-range entry.
std::optional<Scenario> ParseScenario(const std::string& jsonText, const std::string& baseDir,
                                      std::string* error);
std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error);

// UCS-2 little-endian text block of 256 bytes in the identity-card layout.
std::optional<Bytes> EncodeIdText(const IdCardText& text, std::string* error);

}  // namespace lumarcsim
