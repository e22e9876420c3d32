/*
 * Builds the simulated cards, SAM slots and reader settings the simulator runs with, either from
 * built-in defaults or from JSON laid over those defaults. LoadScenarioFile reads a bounded file
 * and hands its text to ParseScenario, which starts from DefaultScenario and replaces what the
 * JSON names. For each listed card ParseCard first has a Make function build a complete card, then
 * applies the JSON fields on top, so the order of its steps decides which value wins. Helpers
 * report bad input by throwing ParseError, which ParseScenario turns into nullopt and a message.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engine.h"
#include "lumarcsim/scenario.h"
#include "message_text.h"

namespace lumarcsim {

namespace {

using nlohmann::json;

// A sector trailer in its on-card layout: key A in bytes 0-5, access bytes in 6-9, key B in 10-15.
// ParseCard overwrites the three parts at these same offsets.
const std::uint8_t kTransportTrailer[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                            0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// ATQA bits 8-7 (first byte on the air) give the UID size: single, double or triple
// (ISO/IEC 14443-3, ATQA coding).
std::uint8_t UidSizeBits(std::size_t uidLength) {
    // The result is OR-ed into the first ATQA byte, so the low six bits stay free for the caller.
    // A length other than 7 or 10 counts as single size.
    return uidLength == 10 ? 0x80 : uidLength == 7 ? 0x40 : 0x00;
}

// Fills n bytes with a repeatable pattern in which neighbours differ by 7. As 256 * 7 is a
// multiple of 256, the bytes would repeat every 256 without the i >> 8 term; with seed 0x30, byte
// 0 is 0x30, byte 1 is 0x37 and byte 256 is 0x31.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

// Decodes UTF-8 into UCS-2 code units; false for malformed input or characters beyond the BMP.
bool Utf8ToUcs2(const std::string& s, std::u16string* out) {
    out->clear();
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp;
        std::size_t n;
        // The lead byte gives the sequence length and the top bits of the character. Four-byte
        // leads (F0 and up) and stray continuation bytes fall to the last branch and fail, which
        // is what keeps characters within one 16-bit unit.
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else
            return false;
        // A sequence cut off by the end of the string must fail here, before the loop below reads
        // its continuation bytes.
        if (i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E6 9D 8E starts as 0x6, becomes 0x19D and ends
            // as 0x674E.
            cp = cp << 6 | (cc & 0x3F);
        }
        // Rejects overlong forms, such as C0 80 for U+0000, and the surrogate range D800-DFFF,
        // which holds no characters. Each accepted character thus gives exactly one unit, so the
        // size of the output is a character count.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (cp >= 0xD800 && cp < 0xE000))
            return false;
        out->push_back(static_cast<char16_t>(cp));
        i += n;
    }
    return true;
}

// Pairs hex digits into bytes, high digit first. Blanks, colons and hyphens are skipped wherever
// they stand, even between the two digits of a byte, so "12:3 4" gives 12 34. Empty text succeeds
// with no bytes. After a false return *out may hold the bytes read so far.
bool ParseHex(const std::string& text, Bytes* out) {
    out->clear();
    // Holds the high digit while its partner is awaited; -1 means none is waiting.
    int pending = -1;
    for (char ch : text) {
        if (ch == ' ' || ch == ':' || ch == '-')
            continue;
        int v;
        if (ch >= '0' && ch <= '9')
            v = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            v = ch - 'A' + 10;
        else
            return false;
        if (pending < 0) {
            pending = v;
        } else {
            out->push_back(static_cast<std::uint8_t>(pending << 4 | v));
            pending = -1;
        }
    }
    // A digit left over means an odd number of digits.
    return pending < 0;
}

// Carries a finished message from any depth of the parsing helpers up to ParseScenario, which
// catches it. Code that calls these helpers from elsewhere would have to catch it too.
struct ParseError {
    std::string what;
};

Bytes HexField(const json& j, const char* key, const std::string& where) {
    // A missing key makes at() throw a json exception rather than a ParseError. Callers test
    // contains() first where the key is optional.
    if (!j.at(key).is_string())
        throw ParseError{where + ": \"" + key + "\" must be a hex string"};
    Bytes b;
    if (!ParseHex(j.at(key).get<std::string>(), &b))
        throw ParseError{where + ": \"" + key + "\" is not valid hex"};
    return b;
}

// Reads at most `limit` bytes of a file; nullopt with *error when it cannot be read or holds
// more. Only regular files: a device or a FIFO could feed bytes for ever or block the open.
std::optional<Bytes> ReadBounded(const std::string& path, std::size_t limit, std::string* error) {
    // O_NONBLOCK lets the open of a FIFO return at once, so that the type check below can refuse
    // it. O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The type is checked on the open descriptor, not on the path, so the file that is checked is
    // the one that is read even if the path changes in between.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = path + " is not a regular file";
        return std::nullopt;
    }
    Bytes out;
    std::uint8_t buf[8192];
    for (;;) {
        // A read may return fewer bytes than asked, so the loop runs until 0 marks the end of the
        // file. A read interrupted by a signal is simply repeated.
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        // Tested before the bytes are appended, so out does not grow past limit. A file of exactly
        // limit bytes passes.
        if (out.size() + static_cast<std::size_t>(n) > limit) {
            ::close(fd);
            *error = path + " holds more than " + std::to_string(limit) + " bytes";
            return std::nullopt;
        }
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

Bytes ReadFileField(const json& j, const char* key, const std::string& baseDir, std::size_t limit,
                    const std::string& where);

// A JSON integer checked in its full width (signed or unsigned 64 bits) before narrowing.
std::int64_t IntValue(const json& v, std::int64_t lo, std::int64_t hi, const std::string& what) {
    // Numbers written with a fraction or exponent, such as 1.0, are floating point to the JSON
    // library and are refused.
    if (!v.is_number_integer())
        throw ParseError{what + " must be an integer"};
    bool inRange;
    std::int64_t value = 0;
    // The library keeps non-negative integers as unsigned 64-bit values. Read as signed,
    // 18446744073709551615 would become -1 and could pass a range that allows negatives. The test
    // hi >= 0 comes first because a negative hi cast to unsigned would be a huge bound.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        inRange =
            hi >= 0 && u <= static_cast<std::uint64_t>(hi) && static_cast<std::int64_t>(u) >= lo;
        value = inRange ? static_cast<std::int64_t>(u) : 0;
    } else {
        value = v.get<std::int64_t>();
        inRange = value >= lo && value <= hi;
    }
    if (!inRange)
        throw ParseError{what + " is out of range (" + std::to_string(lo) + " to " +
                         std::to_string(hi) + ")"};
    return value;
}

int IntField(const json& j, const char* key, int lo, int hi, const std::string& where) {
    // The narrowing cast loses nothing, since the value has been held between two int bounds.
    return static_cast<int>(IntValue(j.at(key), lo, hi, where + ": \"" + key + "\""));
}

bool BoolField(const json& j, const char* key, const std::string& where) {
    if (!j.at(key).is_boolean())
        throw ParseError{where + ": \"" + key + "\" must be true or false"};
    return j.at(key).get<bool>();
}

std::string StringField(const json& j, const char* key, const std::string& where) {
    if (!j.at(key).is_string())
        throw ParseError{where + ": \"" + key + "\" must be a string"};
    return j.at(key).get<std::string>();
}

// A list of block numbers, each on the tag.
std::vector<int> BlockList(const json& j, const char* key, int blocks, const std::string& where) {
    if (!j.at(key).is_array())
        throw ParseError{where + ": \"" + key + "\" must be a list"};
    std::vector<int> out;
    for (const auto& b : j.at(key)) {
        // The offending entry is quoted as compact JSON because it may be of any type, even an
        // object. Order and duplicates are kept as given.
        out.push_back(static_cast<int>(
            IntValue(b, 0, blocks - 1,
                     where + ": \"" + key + "\" block " + cards::QuoteForMessage(b.dump(-1)))));
    }
    return out;
}

// Makes relative names count from the base directory. Absolute names stay as they are, an empty
// name stays empty, and with an empty base a relative name is left to the process's working
// directory.
std::string Resolve(const std::string& baseDir, const std::string& name) {
    if (name.empty() || name[0] == '/' || baseDir.empty())
        return name;
    return baseDir + "/" + name;
}

Bytes ReadFileField(const json& j, const char* key, const std::string& baseDir, std::size_t limit,
                    const std::string& where) {
    // ReadBounded reports through a string; it is wrapped here in a ParseError that names the card
    // and the key.
    std::string error;
    auto bytes = ReadBounded(Resolve(baseDir, StringField(j, key, where)), limit, &error);
    if (!bytes)
        throw ParseError{where + ": \"" + key + "\": " + error};
    return *bytes;
}

// "blocks"/"pages": an object mapping a decimal index to hex of `unit` bytes.
void ApplyUnits(const json& j, const char* key, std::size_t unit, Bytes* memory,
                const std::string& where) {
    // An absent key leaves the memory as it is. Entries that are present overwrite whole units in
    // place and do not resize the memory.
    if (!j.contains(key))
        return;
    if (!j.at(key).is_object())
        throw ParseError{where + ": \"" + key + "\" must be an object"};
    for (auto it = j.at(key).begin(); it != j.at(key).end(); ++it) {
        // Decimal digits only (no sign, no blanks), compared against the card before any
        // arithmetic, so no index can wrap.
        const std::string& text = it.key();
        const std::size_t units = memory->size() / unit;
        if (text.empty() ||
            !std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            throw ParseError{where + ": \"" + key + "\" index " + cards::QuoteForMessage(text) +
                             " is not a number"};
        // The index starts as one past the last unit, so a text of ten or more digits fails the
        // range test without being converted. Up to nine digits fit an unsigned long even where
        // that has 32 bits.
        std::size_t index = units;  // too many digits: past any card
        if (text.size() <= 9)
            index = static_cast<std::size_t>(std::stoul(text));
        if (index >= units)
            throw ParseError{where + ": \"" + key + "\" index " + cards::QuoteForMessage(text) +
                             " is not on the card (0 to " + std::to_string(units - 1) + ")"};
        Bytes b;
        if (!it->is_string() || !ParseHex(it->get<std::string>(), &b) || b.size() != unit)
            throw ParseError{where + ": \"" + key + "\" entry " + text + " needs " +
                             std::to_string(unit) + " hex bytes"};
        // Both the index and the length of b have been checked, so the copy stays inside the
        // memory: index 2 with 16-byte units fills bytes 32 to 47.
        std::copy(b.begin(), b.end(), memory->begin() + static_cast<long>(index * unit));
    }
}

// Builds one card from its JSON object, throwing ParseError on the first problem. The index serves
// messages until the id is known; from then on they name the card by its id.
CardSpec ParseCard(const json& j, const std::string& baseDir, int index) {
    std::string where = "card " + std::to_string(index);
    if (!j.is_object())
        throw ParseError{where + ": must be an object"};
    for (auto it = j.begin(); it != j.end(); ++it) {
        // One list serves all card types. It catches misspelt keys, but a key that the card's type
        // has no use for passes here and has no effect. A new field must be added here as well as
        // in its branch below.
        static const char* known[] = {"id",          "type",         "inField",
                                      "uid",         "atqa",         "sak",
                                      "memory",      "blocks",       "pages",
                                      "keyA",        "keyB",         "access",
                                      "ats",         "atqb",         "aid",
                                      "file",        "blockCount",   "dsfid",
                                      "afi",         "lockedBlocks", "afiLocked",
                                      "dsfidLocked", "text",         "photo",
                                      "photoFile",   "fingerprint",  "fingerprintFile",
                                      "serial",      "icReference",  "failingBlocks"};
        if (std::find(std::begin(known), std::end(known), it.key()) == std::end(known))
            throw ParseError{where + ": unknown key " + cards::QuoteForMessage(it.key())};
    }
    // contains() must come first: j is const, and operator[] on a const object needs the key to
    // exist.
    if (!j.contains("id") || !j["id"].is_string() || j["id"].get<std::string>().empty())
        throw ParseError{where + ": needs a non-empty \"id\""};
    std::string id = j["id"].get<std::string>();
    where = "card " + cards::QuoteForMessage(id);
    if (!j.contains("type") || !j["type"].is_string())
        throw ParseError{where + ": needs a \"type\""};
    std::string type = j["type"].get<std::string>();
    // Takes the given UID if its length is one of sizes, else throws; without a "uid" the default
    // is returned unchecked.
    auto uidOr = [&](Bytes def, std::vector<std::size_t> sizes) {
        if (!j.contains("uid"))
            return def;
        Bytes u = HexField(j, "uid", where);
        if (std::find(sizes.begin(), sizes.end(), u.size()) == sizes.end()) {
            std::string allowed;
            for (std::size_t n : sizes)
                allowed += (allowed.empty() ? "" : " or ") + std::to_string(n);
            throw ParseError{where + ": \"uid\" needs " + allowed + " bytes"};
        }
        return u;
    };
    // ISO/IEC 14443-3 anticollision: the cascade tag 0x88 opens a further cascade level, so it
    // may not be the first byte a single-size UID sends, nor uid3 of a double-size one.
    auto typeAUid = [&](Bytes def) {
        // The cascade test below also runs on the default, which passes it with first byte 12 or
        // 04.
        Bytes u = uidOr(std::move(def), {4, 7, 10});
        if ((u.size() == 4 && u[0] == 0x88) || (u.size() == 7 && u[3] == 0x88))
            throw ParseError{where + ": \"uid\" " + std::string(u.size() == 4 ? "uid0" : "uid3") +
                             " is the cascade tag 88, which ISO/IEC 14443-3 forbids there"};
        return u;
    };
    CardSpec c;
    if (type == "mifare1k" || type == "mifare4k" || type == "mifaremini" || type == "mifare2k") {
        const CardFamily f = type == "mifare1k"     ? CardFamily::Mifare1K
                             : type == "mifare4k"   ? CardFamily::Mifare4K
                             : type == "mifaremini" ? CardFamily::MifareMini
                                                    : CardFamily::Mifare2K;
        // The UID goes into the Make call rather than being patched in later, because the ATQA and
        // the manufacturer block are derived from it.
        c = MakeMifare(id, f, typeAUid({0x12, 0x34, 0x56, 0x78}));
        // A given memory replaces the whole image, manufacturer block and trailers included. It is
        // taken before the keys and blocks below, so those still apply on top of it.
        if (j.contains("memory")) {
            Bytes m = HexField(j, "memory", where);
            if (m.size() != c.memory.size())
                throw ParseError{where + ": \"memory\" must hold the whole card"};
            c.memory = m;
        }
        // Empty stands for "not given". That is unambiguous because a key that is present with no
        // bytes fails its length test.
        Bytes keyA, keyB, access;
        if (j.contains("keyA") && (keyA = HexField(j, "keyA", where)).size() != 6)
            throw ParseError{where + ": \"keyA\" needs 6 bytes"};
        if (j.contains("keyB") && (keyB = HexField(j, "keyB", where)).size() != 6)
            throw ParseError{where + ": \"keyB\" needs 6 bytes"};
        if (j.contains("access") && (access = HexField(j, "access", where)).size() != 4)
            throw ParseError{where + ": \"access\" needs 4 bytes"};
        // Loops over sectors up to the one that holds the last block, since a 4K card has sectors
        // of two sizes and the count cannot be had by dividing. Each part that was given goes into
        // every trailer; the others keep their bytes.
        for (int s = 0; s <= M1SectorOf(M1Blocks(f) - 1); ++s) {
            std::uint8_t* t = &c.memory[static_cast<std::size_t>(M1TrailerOf(s)) * 16];
            if (!keyA.empty())
                std::copy(keyA.begin(), keyA.end(), t);
            if (!access.empty())
                std::copy(access.begin(), access.end(), t + 6);
            if (!keyB.empty())
                std::copy(keyB.begin(), keyB.end(), t + 10);
        }
        // Runs last so that a single block can override both the memory image and the keys set for
        // all sectors.
        ApplyUnits(j, "blocks", 16, &c.memory, where);
    } else if (type == "ultralight") {
        c = MakeUltralight(id, uidOr({0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}, {7}));
        if (j.contains("memory")) {
            Bytes m = HexField(j, "memory", where);
            // Sixteen pages of four bytes, the size MakeUltralight allocates.
            if (m.size() != 64)
                throw ParseError{where + ": \"memory\" needs 64 bytes"};
            c.memory = m;
        }
        ApplyUnits(j, "pages", 4, &c.memory, where);
    } else if (type == "typeA4") {
        c = MakeTypeA4(id, typeAUid({0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
        if (j.contains("ats"))
            c.ats = HexField(j, "ats", where);
        // The first ATS byte is its length and counts itself, as in the default of five bytes
        // starting 05. The empty test must come first, as it guards the access to byte 0.
        if (c.ats.empty() || c.ats[0] != c.ats.size())
            throw ParseError{where + ": \"ats\" must start with its length byte"};
    } else if (type == "typeB4") {
        c = MakeTypeB4(id, {0x11, 0x22, 0x33, 0x44});
        if (j.contains("atqb"))
            c.atqb = HexField(j, "atqb", where);
        // The twelve bytes are 50, the four-byte PUPI, four bytes of application data and three of
        // protocol info.
        if (c.atqb.size() != 12 || c.atqb[0] != 0x50)
            throw ParseError{where + ": \"atqb\" needs 12 bytes starting 50"};
    } else if (type == "iso15693") {
        // Settled before the card is made, because the count fixes the memory size and is the
        // bound for the block lists below.
        int blocks = j.contains("blockCount") ? IntField(j, "blockCount", 1, 256, where) : 64;
        c = MakeIso15693(id, uidOr({0x78, 0x56, 0x34, 0x12, 0x00, 0x01, 0x04, 0xE0}, {8}), blocks);
        ApplyUnits(j, "blocks", 4, &c.memory, where);
        if (j.contains("dsfid"))
            c.dsfid = static_cast<std::uint8_t>(IntField(j, "dsfid", 0, 255, where));
        if (j.contains("afi"))
            c.afi = static_cast<std::uint8_t>(IntField(j, "afi", 0, 255, where));
        if (j.contains("icReference"))
            c.icReference = static_cast<std::uint8_t>(IntField(j, "icReference", 0, 255, where));
        if (j.contains("lockedBlocks"))
            c.lockedBlocks = BlockList(j, "lockedBlocks", blocks, where);
        if (j.contains("failingBlocks"))
            c.failingBlocks = BlockList(j, "failingBlocks", blocks, where);
        if (j.contains("afiLocked"))
            c.afiLocked = BoolField(j, "afiLocked", where);
        if (j.contains("dsfidLocked"))
            c.dsfidLocked = BoolField(j, "dsfidLocked", where);
    } else if (type == "idcard") {
        c = MakeIdCard(id);
        if (j.contains("text")) {
            const json& t = j["text"];
            if (!t.is_object())
                throw ParseError{where + ": \"text\" must be an object"};
            // Maps JSON names to the strings of this card's text. Fields that the JSON leaves out
            // keep the sample values from MakeIdCard.
            std::pair<const char*, std::string*> fields[] = {{"name", &c.text.name},
                                                             {"sex", &c.text.sex},
                                                             {"nation", &c.text.nation},
                                                             {"birth", &c.text.birth},
                                                             {"address", &c.text.address},
                                                             {"idNumber", &c.text.idNumber},
                                                             {"authority", &c.text.authority},
                                                             {"validity", &c.text.validity},
                                                             {"passNumber", &c.text.passNumber},
                                                             {"issueCount", &c.text.issueCount},
                                                             {"cardType", &c.text.cardType}};
            for (auto it = t.begin(); it != t.end(); ++it) {
                auto f = std::find_if(std::begin(fields), std::end(fields),
                                      [&](const auto& p) { return it.key() == p.first; });
                if (f == std::end(fields) || !it->is_string())
                    throw ParseError{where + ": bad text field " +
                                     cards::QuoteForMessage(it.key())};
                *f->second = it->get<std::string>();
            }
            std::string err;
            // The encoded bytes are dropped; the call serves to refuse text that is too long or
            // not encodable now, with the card named in the message.
            if (!EncodeIdText(c.text, &err))
                throw ParseError{where + ": " + err};
        }
        if (j.contains("photo"))
            c.photo = HexField(j, "photo", where);
        // A file is read after the inline hex, so it wins if both are given. The same holds for
        // the fingerprint.
        if (j.contains("photoFile"))
            c.photo = ReadFileField(j, "photoFile", baseDir, 1024, where);
        if (j.contains("fingerprint"))
            c.fingerprint = HexField(j, "fingerprint", where);
        if (j.contains("fingerprintFile"))
            c.fingerprint = ReadFileField(j, "fingerprintFile", baseDir, 1024, where);
        // Hex given inline has had no size check so far, while the file form was already bounded
        // by ReadBounded. Shorter data is accepted and is not padded.
        if (c.photo.size() > 1024)
            throw ParseError{where + ": the photo holds more than 1024 bytes"};
        if (c.fingerprint.size() > 1024)
            throw ParseError{where + ": the fingerprint holds more than 1024 bytes"};
        if (j.contains("serial") && (c.serial = HexField(j, "serial", where)).size() != 8)
            throw ParseError{where + ": \"serial\" needs 8 bytes"};
    } else {
        throw ParseError{where + ": unknown type " + cards::QuoteForMessage(type)};
    }
    // These fields apply to every type and come after the branches so that they override what the
    // Make functions derived. They do not touch the memory, so a Mifare manufacturer block keeps
    // the SAK and ATQA it was built with.
    if (j.contains("atqa") && (c.atqa = HexField(j, "atqa", where)).size() != 2)
        throw ParseError{where + ": \"atqa\" needs 2 bytes"};
    // Given as a JSON integer, unlike "atqa", which is a hex string: SAK 20 hex is written 32.
    if (j.contains("sak"))
        c.sak = static_cast<std::uint8_t>(IntField(j, "sak", 0, 255, where));
    if (j.contains("aid"))
        c.aid = HexField(j, "aid", where);
    if (j.contains("file"))
        c.fileData = HexField(j, "file", where);
    if (j.contains("inField")) {
        if (!j["inField"].is_boolean())
            throw ParseError{where + ": \"inField\" must be true or false"};
        c.inField = BoolField(j, "inField", where);
    }
    return c;
}

}  // namespace

// Builds a blank card in transport state: zeroed data blocks, a manufacturer block derived from
// the UID, and the default trailer in each sector. The UID must have 4, 7 or 10 bytes for size
// bits and block layout to fit.
CardSpec MakeMifare(std::string id, CardFamily family, Bytes uid) {
    CardSpec c;
    c.id = std::move(id);
    c.family = family;
    c.uid = std::move(uid);
    bool big = family == CardFamily::Mifare4K;
    // The size bits join the type bits in the byte sent first: a 4-byte UID on a 1K card gives 04
    // 00, a 7-byte UID on a 4K card gives 42 00.
    c.atqa = {static_cast<std::uint8_t>(UidSizeBits(c.uid.size()) | (big ? 0x02 : 0x04)), 0x00};
    // SAK per the datasheets: a 2K card answers 08 as a 1K card does.
    c.sak = big ? 0x18 : family == CardFamily::MifareMini ? 0x09 : 0x08;
    c.memory.assign(static_cast<std::size_t>(M1Blocks(family)) * 16, 0x00);
    // Manufacturer block: UID, check byte for 4-byte UIDs, SAK, ATQA, maker data.
    std::copy(c.uid.begin(), c.uid.end(), c.memory.begin());
    // pos walks through block 0 behind the UID. For UID 12 34 56 78 the check byte is 08, then
    // follow 08 (SAK), 04 00 (ATQA) and the filler 68 to 6F. Even a 10-byte UID leaves room, as
    // its filler starts at byte 13.
    std::size_t pos = c.uid.size();
    if (c.uid.size() == 4)
        c.memory[pos++] = c.uid[0] ^ c.uid[1] ^ c.uid[2] ^ c.uid[3];
    c.memory[pos++] = c.sak;
    c.memory[pos++] = c.atqa[0];
    c.memory[pos++] = c.atqa[1];
    for (std::size_t i = pos; i < 16; ++i)
        c.memory[i] = static_cast<std::uint8_t>(0x60 + i);
    for (int s = 0; s <= M1SectorOf(M1Blocks(family) - 1); ++s) {
        std::copy(std::begin(kTransportTrailer), std::end(kTransportTrailer),
                  c.memory.begin() + M1TrailerOf(s) * 16);
    }
    return c;
}

// Needs exactly seven UID bytes, which the layout below reads without a check. The 64 bytes are 16
// pages of four.
CardSpec MakeUltralight(std::string id, Bytes uid7) {
    CardSpec c;
    c.id = std::move(id);
    c.family = CardFamily::Ultralight;
    c.uid = std::move(uid7);
    c.atqa = {0x44, 0x00};
    c.sak = 0x00;
    c.memory.assign(64, 0x00);
    // Refers to the stored copy, since uid7 has been moved from.
    const Bytes& u = c.uid;
    // Pages 0 to 2: three UID bytes with their check byte, four UID bytes, then the second check
    // byte, an internal byte and two clear lock bytes. The first check byte includes the cascade
    // tag 88, as it is sent in anticollision. For UID 04 A1 B2 C3 D4 E5 F6 the check bytes are 9F
    // and 04.
    std::uint8_t page[12] = {
        u[0], u[1], u[2], static_cast<std::uint8_t>(0x88 ^ u[0] ^ u[1] ^ u[2]), u[3],
        u[4], u[5], u[6], static_cast<std::uint8_t>(u[3] ^ u[4] ^ u[5] ^ u[6]), 0x48,
        0x00, 0x00};
    std::copy(std::begin(page), std::end(page), c.memory.begin());
    return c;
}

CardSpec MakeTypeA4(std::string id, Bytes uid) {
    CardSpec c;
    c.id = std::move(id);
    c.family = CardFamily::TypeA4;
    c.uid = std::move(uid);
    c.atqa = {static_cast<std::uint8_t>(UidSizeBits(c.uid.size()) | 0x04), 0x03};
    // In ISO/IEC 14443-3 this SAK bit announces ISO/IEC 14443-4 support, which is why the card
    // also carries an ATS.
    c.sak = 0x20;
    c.ats = {0x05, 0x78, 0x80, 0x70, 0x02};
    c.aid = {0xF0, 0x4C, 0x55, 0x4D, 0x41, 0x52, 0x43};
    c.fileData = Pattern(64, 0x10);
    return c;
}

// Expects four bytes: they become both the UID and bytes 1 to 4 of the ATQB, and another length
// would break the twelve-byte ATQB that ParseCard insists on.
CardSpec MakeTypeB4(std::string id, Bytes pupi) {
    CardSpec c;
    c.id = std::move(id);
    c.family = CardFamily::TypeB4;
    c.uid = pupi;
    c.atqb = {0x50};
    c.atqb.insert(c.atqb.end(), pupi.begin(), pupi.end());
    Bytes rest{0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0x71};  // application data, protocol info
    c.atqb.insert(c.atqb.end(), rest.begin(), rest.end());
    c.aid = {0xF0, 0x4C, 0x55, 0x4D, 0x41, 0x52, 0x43};
    c.fileData = Pattern(64, 0x20);
    return c;
}

// The UID is in transmission order, least significant byte first, so its fixed E0 comes last.
// Memory is patterned, not blank, so blocks can be told apart: block 0 starts with 30, block 1
// with 4C.
CardSpec MakeIso15693(std::string id, Bytes uid8, int blocks) {
    CardSpec c;
    c.id = std::move(id);
    c.family = CardFamily::Iso15693;
    c.uid = std::move(uid8);
    c.memory = Pattern(static_cast<std::size_t>(blocks) * 4, 0x30);
    return c;
}

CardSpec MakeIdCard(std::string id) {
    CardSpec c;
    c.id = std::move(id);
    c.family = CardFamily::IdCard;
    // The values are positional and must follow the member order of IdCardText.
    c.text = IdCardText{"李明",
                        "1",
                        "01",
                        "19900101",
                        "北京市东城区景山前街4号院3号楼2单元501室",
                        "110101199001010015",
                        "北京市公安局东城分局",
                        "2020010120400101",
                        "",
                        "",
                        ""};
#ifdef LUMARCSIM_DEFAULT_PHOTO
    // The included file supplies the elements of the array, so it has to be a plain list of byte
    // values.
    static const std::uint8_t kPortrait[] = {
#include "default_photo.inc"
    };
    c.photo.assign(std::begin(kPortrait), std::end(kPortrait));
#else
    c.photo = Pattern(1024, 0x57);  // stand-in of the right length; scenarios take a real one
#endif
    c.fingerprint = Pattern(1024, 0x46);
    c.serial = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    return c;
}

// Starts from MakeIdCard and swaps the text and the serial; photo and fingerprint stay the same as
// on that card.
CardSpec MakeResidencePermitCard(std::string id) {
    CardSpec c = MakeIdCard(std::move(id));
    // A Hong Kong resident's permit: no nation, the travel permit's number, card type "J".
    c.text = IdCardText{"陈家豪",
                        "1",
                        "",
                        "19950807",
                        "广东省深圳市福田区福华三路88号",
                        "810000199508070037",
                        "深圳市公安局福田分局",
                        "2023061520280615",
                        "H60382915",
                        "01",
                        "J"};
    c.serial = {0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98};
    return c;
}

// One card of each of seven kinds plus two SAMs. ParseScenario builds on this result, so a change
// here also changes scenarios that leave those parts out.
Scenario DefaultScenario() {
    Scenario s;
    s.cards.push_back(MakeMifare("m1k", CardFamily::Mifare1K, {0x12, 0x34, 0x56, 0x78}));
    s.cards.push_back(MakeUltralight("ul", {0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}));
    s.cards.push_back(MakeMifare("m4k", CardFamily::Mifare4K, {0x9A, 0x8B, 0x7C, 0x6D}));
    s.cards.push_back(MakeTypeA4("cpu-a", {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    s.cards.push_back(MakeTypeB4("cpu-b", {0x11, 0x22, 0x33, 0x44}));
    s.cards.push_back(
        MakeIso15693("vicc", {0x78, 0x56, 0x34, 0x12, 0x00, 0x01, 0x04, 0xE0}, s.iso15693Blocks));
    s.cards.push_back(MakeIdCard("idcard"));
    // By ISO/IEC 7816-3 the second byte, 68, announces two interface bytes (00 00) and eight
    // historical bytes, twelve in all. The last byte differs between the slots so that they can be
    // told apart.
    s.sams[0].atr = {0x3B, 0x68, 0x00, 0x00, 0x4C, 0x55, 0x4D, 0x41, 0x52, 0x43, 0x53, 0x31};
    s.sams[1].atr = {0x3B, 0x68, 0x00, 0x00, 0x4C, 0x55, 0x4D, 0x41, 0x52, 0x43, 0x53, 0x32};
    s.sams[0].fileData = Pattern(32, 0x41);
    s.sams[1].fileData = Pattern(32, 0x42);
    return s;
}

// Lays the text out as fixed-width UCS-2 fields, low byte first. The widths add up to 128
// characters, so the result is 256 bytes. A field that is too long or not encodable gives nullopt,
// with a message if error is not null.
std::optional<Bytes> EncodeIdText(const IdCardText& t, std::string* error) {
    struct Field {
        const char* name;
        const std::string* value;
        std::size_t width;  // characters
    };
    static const char* reserved = "";
    std::string blank3 = reserved;
    // The order of this table is the order in the record, with no separators: name takes bytes
    // 0-29, sex 30-31, nation 32-35, and birth starts at 36. Changing a width shifts each field
    // after it.
    const Field fields[] = {
        {"name", &t.name, 15},
        {"sex", &t.sex, 1},
        {"nation", &t.nation, 2},
        {"birth", &t.birth, 8},
        {"address", &t.address, 35},
        {"idNumber", &t.idNumber, 18},
        {"authority", &t.authority, 15},
        {"validity", &t.validity, 16},
        {"passNumber", &t.passNumber, 9},
        {"issueCount", &t.issueCount, 2},
        {"reserved", &blank3, 3},
        {"cardType", &t.cardType, 1},
        {"reserved", &blank3, 3},
    };
    Bytes out;
    for (const auto& f : fields) {
        std::u16string u;
        if (!Utf8ToUcs2(*f.value, &u)) {
            if (error)
                *error =
                    std::string("text field ") + f.name + " is not UTF-8 within the basic plane";
            return std::nullopt;
        }
        if (u.size() > f.width) {
            if (error)
                *error = std::string("text field ") + f.name + " is longer than " +
                         std::to_string(f.width) + " characters";
            return std::nullopt;
        }
        // Short fields are filled with spaces on the right; an empty one becomes all spaces.
        u.resize(f.width, u' ');
        for (char16_t ch : u) {
            // U+674E goes out as 4E 67.
            out.push_back(static_cast<std::uint8_t>(ch & 0xFF));
            out.push_back(static_cast<std::uint8_t>(ch >> 8));
        }
    }
    return out;
}

// Returns a complete scenario or nullopt, with no partial result; error may be null. Relative file
// names inside the cards are resolved against baseDir.
std::optional<Scenario> ParseScenario(const std::string& text, const std::string& baseDir,
                                      std::string* error) {
    // A scenario nests four levels deep (file, cards, card, its blocks); far deeper nesting is
    // no scenario, and whatever walks it recursively (error messages quote values) would run
    // out of stack.
    constexpr int kMaxDepth = 16;
    // The parser passes depth 0 for the outermost object or array, so sixteen levels pass and the
    // seventeenth throws. The exception leaves json::parse in mid-parse and reaches the handler
    // below. Returning true keeps each parsed value.
    const json::parser_callback_t boundDepth = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start ||
             event == json::parse_event_t::array_start) &&
            depth >= kMaxDepth)
            throw ParseError{"nested deeper than " + std::to_string(kMaxDepth) + " levels"};
        return true;
    };
    try {
        json j = json::parse(text, boundDepth);
        if (!j.is_object())
            throw ParseError{"the scenario must be a JSON object"};
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() != "reader" && it.key() != "cards" && it.key() != "sams")
                throw ParseError{"unknown key " + cards::QuoteForMessage(it.key())};
        }
        // Sections that the JSON leaves out keep these defaults.
        Scenario s = DefaultScenario();
        if (j.contains("cards")) {
            if (!j["cards"].is_array())
                throw ParseError{"\"cards\" must be a list"};
            // A given list replaces the default cards rather than adding to them, so an empty list
            // gives a scenario without cards.
            s.cards.clear();
            int i = 0;
            for (const auto& cj : j["cards"]) {
                CardSpec c = ParseCard(cj, baseDir, i++);
                for (const auto& other : s.cards) {
                    // Ids must be unique within a scenario; each new card is compared with the
                    // ones already accepted.
                    if (other.id == c.id)
                        throw ParseError{"two cards are named " + cards::QuoteForMessage(c.id)};
                }
                s.cards.push_back(std::move(c));
            }
        }
        if (j.contains("reader")) {
            const json& r = j["reader"];
            if (!r.is_object())
                throw ParseError{"\"reader\" must be an object"};
            if (r.contains("info"))
                s.readerInfo = StringField(r, "info", "reader");
            if (r.contains("parameters")) {
                Bytes p = HexField(r, "parameters", "reader");
                if (p.size() != 8)
                    throw ParseError{"reader: \"parameters\" needs 8 bytes"};
                std::copy(p.begin(), p.end(), s.parameters.begin());
            }
        }
        if (j.contains("sams")) {
            if (!j["sams"].is_array() || j["sams"].size() > 2)
                throw ParseError{"\"sams\" must be a list of at most two slots"};
            // The position in the list is the slot. Null empties a slot, while an object changes
            // just the fields it names. With [null], slot 1 is absent and slot 2 keeps its
            // default.
            for (std::size_t i = 0; i < j["sams"].size(); ++i) {
                const json& sj = j["sams"][i];
                std::string where = "sam " + std::to_string(i + 1);
                if (sj.is_null()) {
                    s.sams[i].present = false;
                    continue;
                }
                if (!sj.is_object())
                    throw ParseError{where + ": must be an object or null"};
                if (sj.contains("present"))
                    s.sams[i].present = BoolField(sj, "present", where);
                if (sj.contains("atr"))
                    s.sams[i].atr = HexField(sj, "atr", where);
                if (sj.contains("file"))
                    s.sams[i].fileData = HexField(sj, "file", where);
            }
        }
        return s;
    } catch (const ParseError& e) {
        if (error)
            *error = e.what;
    } catch (const json::exception& e) {
        // Reached for malformed JSON text and for the library's own type and lookup errors, such
        // as those at() throws.
        if (error)
            *error = cards::JsonErrorForMessage(e.what());
    }
    return std::nullopt;
}

std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error) {
    // A scenario of forty 4K cards given as whole memories stays far below this bound.
    constexpr std::size_t kScenarioLimit = 4 << 20;
    std::string readError;
    auto text = ReadBounded(path, kScenarioLimit, &readError);
    if (!text) {
        if (error)
            *error = readError;
        return std::nullopt;
    }
    // Finds the directory of the scenario file: "a/b.json" gives "a" and "b.json" gives ".". For
    // "/b.json" the slash itself is kept, because an empty directory would make Resolve fall back
    // to the working directory.
    std::string dir = ".";
    if (auto slash = path.rfind('/'); slash != std::string::npos)
        dir = path.substr(0, slash == 0 ? 1 : slash);
    return ParseScenario(std::string(text->begin(), text->end()), dir, error);
}

}  // namespace lumarcsim
