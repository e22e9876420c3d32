/*
 * Reads and writes card dumps as binary, text, JSON and MCT files, with a CardDump as the common
 * form between them. Reading goes from the path's extension to a size-limited read, then to the
 * parser of the format, and for MIFARE One files that carry no separate keys on to the trailers,
 * from which keys are taken. Writing first refuses a binary file that would hide unread blocks,
 * then serializes. Parsers call Reset before they store a block, since it sizes the arrays they
 * index, and they report faults through the error string with an empty result.
 */
#include "card_dump.h"

#include <algorithm>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "access_conditions.h"
#include "dump_mct.h"
#include "dump_proxmark.h"
#include "hex_text.h"
#include "input_file.h"
#include "private_file.h"

namespace cards {
namespace {

using json = nlohmann::json;

// The format nests three deep (the keys); anything far deeper is no dump.
constexpr int kMaxJsonDepth = 16;

// A line of dashes stands for a block that was not read.
bool IsUnknownLine(const std::string& line, int blockSize) {
    // The length must match too: 32 dashes for a 16-byte block, 8 for a 4-byte one. Any other run
    // of dashes goes on to the hex parser and is reported with its line number.
    return static_cast<int>(line.size()) == 2 * blockSize &&
           line.find_first_not_of('-') == std::string::npos;
}

bool AllZero(const std::uint8_t* bytes, int count) {
    return std::all_of(bytes, bytes + count, [](std::uint8_t b) { return b == 0; });
}

// Carriage returns count as blanks, so lines with Windows endings pass. A line of blanks only
// becomes empty, which ParseText skips.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Block count a file of the type may hold; for ISO15693 any count from 1 to 256.
bool BlockCountFits(CardType type, int blocks) {
    // Must come before the comparison below: BlockCountOf gives 0 for ISO15693, as that type has
    // no fixed size.
    if (type == CardType::Iso15693)
        return blocks >= 1 && blocks <= kMaxIso15693Blocks;
    return blocks == BlockCountOf(type);
}

// The rest of a sentence whose start, the path, is added by ReadDumpFile. `unit` is printed and
// also selects the wording: "bytes" gives sizes in bytes, anything else block counts.
std::string SizeFault(CardType type, std::size_t got, const char* unit) {
    std::ostringstream s;
    s << "holds " << got << " " << unit << ", a " << CardTypeTitle(type) << " dump needs ";
    if (type == CardType::Iso15693) {
        s << "1 to " << kMaxIso15693Blocks << " blocks of 4 bytes";
    } else if (IsMifareOne(type)) {
        s << (std::string(unit) == "bytes" ? "320 (Mini), 1024 (1K), 2048 (2K) or 4096 (4K) bytes"
                                           : "20 (Mini), 64 (1K), 128 (2K) or 256 (4K) blocks");
    } else if (type == CardType::Ultralight && std::string(unit) == "bytes") {
        s << BlockCountOf(type) * BlockSize(type) << " bytes, or "
          << kProxmarkUltralightHeaderBytes + BlockCountOf(type) * BlockSize(type)
          << " with the Proxmark3 header";
    } else {
        s << BlockCountOf(type) * (std::string(unit) == "bytes" ? BlockSize(type) : 1) << " "
          << unit;
    }
    return s.str();
}

// MIFARE One files say Mini, 1K, 2K or 4K by their size; the expected type only says "MIFARE
// One".
CardType MifareBySize(CardType expected, int blocks) {
    // With a 1K card expected, 256 blocks make the dump a 4K one. Callers run MifareSizeOk first,
    // so the fallback to the expected type is not reached from them.
    if (!IsMifareOne(expected))
        return expected;
    return MifareTypeOfBlocks(blocks).value_or(expected);
}

// Looser than BlockCountFits for MIFARE One: any size of the family passes, whichever member was
// expected.
bool MifareSizeOk(CardType expected, int blocks) {
    return IsMifareOne(expected) ? MifareTypeOfBlocks(blocks).has_value()
                                 : BlockCountFits(expected, blocks);
}

std::optional<CardDump> ParseBinary(std::string content, CardType expected, std::string* error) {
    const int size = BlockSize(expected);
    // The header has to go before the size check, which counts card bytes only.
    if (expected == CardType::Ultralight)
        content = WithoutProxmarkUltralightHeader(std::move(content));
    // The remainder is tested apart from the block count because the division rounds down: 1030
    // bytes would otherwise pass as 64 blocks, a 1K dump, and overrun its 1024 bytes in the copy
    // below.
    if (content.empty() || content.size() % size != 0 ||
        !MifareSizeOk(expected, static_cast<int>(content.size() / size))) {
        *error = SizeFault(expected, content.size(), "bytes");
        return std::nullopt;
    }
    CardDump dump;
    const int blocks = static_cast<int>(content.size() / size);
    dump.Reset(MifareBySize(expected, blocks), blocks);
    std::copy(content.begin(), content.end(), dump.data.begin());
    // A binary file has no mark for an unread block, so zeros count as read here.
    // UnknownBlocksFault guards the writing side for this reason.
    std::fill(dump.known.begin(), dump.known.end(), true);
    return dump;
}

std::optional<CardDump> ParseText(const std::string& content, CardType expected,
                                  std::string* error) {
    // Works in two passes, since the number of lines must be known before the card type and the
    // size of the arrays are. The first keeps each line's number in the file, because skipped
    // comments and blank lines would make the index of a block misleading in a message.
    const int size = BlockSize(expected);
    std::vector<std::string> lines;
    LineReader in(content);
    std::string_view raw;
    std::vector<int> lineNumbers;
    while (in.Next(&raw)) {
        std::string line = Trim(std::string(raw));
        if (line.empty() || line[0] == '#')
            continue;
        lines.push_back(line);
        lineNumbers.push_back(in.Number());
    }
    if (!MifareSizeOk(expected, static_cast<int>(lines.size()))) {
        *error = SizeFault(expected, lines.size(), "blocks");
        return std::nullopt;
    }
    CardDump dump;
    const int blocks = static_cast<int>(lines.size());
    dump.Reset(MifareBySize(expected, blocks), blocks);
    for (int i = 0; i < blocks; ++i) {
        // Reset left the block as zeros with `known` false, which is what an unread block looks
        // like.
        if (IsUnknownLine(lines[i], size))
            continue;
        auto bytes = ParseHex(lines[i]);
        // The exact length matters beyond the message: a longer line would spill into the next
        // block in the copy below.
        if (!bytes || static_cast<int>(bytes->size()) != size) {
            *error = "line " + std::to_string(lineNumbers[i]) + ": " + QuoteForMessage(lines[i]) +
                     " is not " + std::to_string(size) + " bytes of hex";
            return std::nullopt;
        }
        std::copy(bytes->begin(), bytes->end(), dump.data.begin() + i * size);
        dump.known[i] = true;
    }
    return dump;
}

// Hex of exactly `count` bytes (0: any length) from a JSON string field.
std::optional<Bytes> HexField(const json& value, const std::string& where, std::size_t count,
                              std::string* error) {
    // Asking the library for a string from another JSON type throws, so the type is tested first.
    if (!value.is_string()) {
        *error = where + " is not a hex string";
        return std::nullopt;
    }
    auto bytes = ParseHex(value.get<std::string>());
    if (!bytes || (count != 0 && bytes->size() != count)) {
        *error = where + " " + QuoteForMessage(value.get<std::string>()) + " is not " +
                 (count != 0 ? std::to_string(count) + " bytes of hex" : "hex");
        return std::nullopt;
    }
    return bytes;
}

// Refuses a misspelt field instead of dropping it silently, so "lockd" is an error and not a dump
// without locks. `where` is a prefix for the message, empty at the top level.
bool OnlyKnownFields(const json& object, const std::set<std::string>& known,
                     const std::string& where, std::string* error) {
    for (const auto& item : object.items()) {
        if (!known.count(item.key())) {
            *error = where + "unknown field " + QuoteForMessage(item.key());
            return false;
        }
    }
    return true;
}

// The library's document builder, with its nesting bounded and its faults kept with their place
// instead of thrown (a number overflow would otherwise escape as another kind of exception).
class BoundedJsonBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
  public:
    // The false turns off exceptions in the base class. sax_parse is a template over the builder's
    // type, so the methods below take effect by hiding the base's, without being virtual; they
    // must pass accepted events on or the tree is not built.
    explicit BoundedJsonBuilder(json& root) : json_sax_dom_parser(root, false) {}

    bool start_object(std::size_t elements) {
        // The depth is tested first, and a false return ends the parse, so memory and recursion in
        // later handling of the tree stay bounded.
        return Deeper() && json_sax_dom_parser::start_object(elements);
    }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t elements) {
        return Deeper() && json_sax_dom_parser::start_array(elements);
    }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }
    // A template because the library passes different exception types: a syntax error and a number
    // out of range both arrive here.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& e) {
        position_ = position;
        reason_ = e.what();
        return false;
    }

    // Empty when the document was read whole.
    std::string Fault(const std::string& content) const {
        // Nesting is asked about first: stopping the parse that way records no reason, and the
        // test after this one would report no fault.
        if (tooDeep_)
            return "not valid JSON: arrays and objects nested deeper than " +
                   std::to_string(kMaxJsonDepth) + " levels";
        if (reason_.empty())
            return {};
        // "parse error at line 1, column 9: syntax error ...": the place is said below.
        std::string reason = JsonErrorForMessage(reason_);
        // The library's own place is cut off at the first colon and blank. Only a text starting
        // with "parse error" has one, so other reasons are kept whole.
        if (const auto at = reason.find(": ");
            reason.rfind("parse error", 0) == 0 && at != std::string::npos)
            reason.erase(0, at + 2);
        // The reported position can lie past the end of the content, so it is capped before it is
        // used as an offset.
        const std::size_t end = std::min(position_, content.size());
        const auto lineStart = content.rfind('\n', end == 0 ? 0 : end - 1);
        const long line = 1 + std::count(content.begin(), content.begin() + end, '\n');
        const std::size_t column =
            lineStart == std::string::npos || lineStart >= end ? end : end - lineStart - 1;
        return "line " + std::to_string(line) + ", column " + std::to_string(column) +
               ": not valid JSON: " + reason;
    }

  private:
    bool Deeper() {
        // Counts on entry; end_object and end_array count back. The 16th level is accepted, the
        // 17th ends the parse.
        if (++depth_ <= kMaxJsonDepth)
            return true;
        tooDeep_ = true;
        return false;
    }

    int depth_ = 0;
    bool tooDeep_ = false;
    std::size_t position_ = 0;
    std::string reason_;
};

// Parses the project's own JSON format and hands Proxmark3 files on. Each field's type is checked
// before its value is used, as the library throws on a mismatch.
std::optional<CardDump> ParseJson(const std::string& content, CardType expected,
                                  std::string* error) {
    json j;
    BoundedJsonBuilder builder(j);
    if (!json::sax_parse(content, &builder)) {
        *error = builder.Fault(content);
        // Covers a parse that failed without leaving a reason in the builder, so the caller does
        // not get an empty message.
        if (error->empty())
            *error = "not valid JSON";
        return std::nullopt;
    }
    if (!j.is_object()) {
        *error = "not a JSON object";
        return std::nullopt;
    }
    // The Proxmark3 client's files say what they hold in "FileType"; ours in "format".
    if (j.contains("FileType") && !j.contains("format"))
        return ProxmarkDumpFromJson(j, expected, error);
    // Comes after the Proxmark3 branch, whose files carry other fields and would be refused here.
    if (!OnlyKnownFields(
            j, {"format", "type", "uid", "atqa", "sak", "dsfid", "afi", "blocks", "keys", "locked"},
            "", error))
        return std::nullopt;
    // A missing "format" is accepted; only a different value is refused.
    if (j.contains("format") && j["format"] != "lumarc-dump-1") {
        *error = "\"format\" is not \"lumarc-dump-1\"";
        return std::nullopt;
    }
    if (!j.contains("type") || !j["type"].is_string()) {
        *error = "no \"type\"";
        return std::nullopt;
    }
    auto type = CardTypeFromName(j["type"].get<std::string>());
    if (!type) {
        *error = "unknown \"type\" " + QuoteForMessage(j["type"].get<std::string>());
        return std::nullopt;
    }
    // Within MIFARE One the file's own type wins over the expected one: a "mifare4k" file read for
    // a 1K card gives a 4K dump.
    if (*type != expected && !(IsMifareOne(*type) && IsMifareOne(expected))) {
        *error = std::string("holds a ") + CardTypeTitle(*type) + " dump, not a " +
                 CardTypeTitle(expected) + " dump";
        return std::nullopt;
    }
    if (!j.contains("blocks") || !j["blocks"].is_array()) {
        *error = "no \"blocks\" array";
        return std::nullopt;
    }
    const json& blocks = j["blocks"];
    const int count = static_cast<int>(blocks.size());
    // Judged by the stated type, not by size as in ParseBinary: a "mifare1k" file with 256 blocks
    // is refused and not taken for a 4K dump.
    if (!BlockCountFits(*type, count)) {
        *error = SizeFault(*type, blocks.size(), "blocks");
        return std::nullopt;
    }
    CardDump dump;
    dump.Reset(*type, count);
    const int size = BlockSize(*type);
    for (int i = 0; i < count; ++i) {
        // null stands for a block not read; it keeps its zeros and its false `known` flag.
        if (blocks[i].is_null())
            continue;
        auto bytes = HexField(blocks[i], "block " + std::to_string(i), size, error);
        if (!bytes)
            return std::nullopt;
        std::copy(bytes->begin(), bytes->end(), dump.data.begin() + i * size);
        dump.known[i] = true;
    }
    if (j.contains("uid")) {
        // Length 0 lets any length through, as UIDs differ in length between cards.
        auto uid = HexField(j["uid"], "\"uid\"", 0, error);
        if (!uid)
            return std::nullopt;
        dump.uid = *uid;
    }
    if (j.contains("atqa")) {
        auto atqa = HexField(j["atqa"], "\"atqa\"", 2, error);
        if (!atqa)
            return std::nullopt;
        dump.atqa = *atqa;
    }
    for (const char* name : {"sak", "dsfid", "afi"}) {
        if (!j.contains(name))
            continue;
        // One byte each, so the three share a loop. The conditional below yields the member
        // itself, not a copy, and the byte is assigned to it.
        auto byte = HexField(j[name], std::string("\"") + name + "\"", 1, error);
        if (!byte)
            return std::nullopt;
        (std::string(name) == "sak"     ? dump.sak
         : std::string(name) == "dsfid" ? dump.dsfid
                                        : dump.afi) = (*byte)[0];
    }
    if (j.contains("keys")) {
        const json& keys = j["keys"];
        // One entry per sector is required, even where no key is known, because the position in
        // the array is the sector number. The count also matches the size Reset gave dump.keys.
        if (!IsMifareOne(*type) || !keys.is_array() ||
            static_cast<int>(keys.size()) != SectorCount(*type)) {
            *error = "\"keys\" must be an array of " +
                     std::to_string(IsMifareOne(*type) ? SectorCount(*type) : 0) + " sectors";
            return std::nullopt;
        }
        for (int s = 0; s < SectorCount(*type); ++s) {
            const std::string where = "sector " + std::to_string(s) + " keys: ";
            if (!keys[s].is_object()) {
                *error = where + "not an object";
                return std::nullopt;
            }
            if (!OnlyKnownFields(keys[s], {"a", "b"}, where, error))
                return std::nullopt;
            for (const char* name : {"a", "b"}) {
                // An absent key and a null key both mean unknown and leave the slot empty, which
                // differs from a key of six zeros.
                if (!keys[s].contains(name) || keys[s][name].is_null())
                    continue;
                auto key = HexField(keys[s][name], where + name, 6, error);
                if (!key)
                    return std::nullopt;
                Key k{};
                std::copy(key->begin(), key->end(), k.begin());
                (name[0] == 'a' ? dump.keys[s].a : dump.keys[s].b) = k;
            }
        }
    }
    if (j.contains("locked")) {
        const json& locked = j["locked"];
        if (*type != CardType::Iso15693 || !locked.is_array()) {
            *error = "\"locked\" must be an array of ISO15693 block numbers";
            return std::nullopt;
        }
        // The range check keeps the index within dump.locked, which Reset sized to the block
        // count. A number listed twice just sets the same flag again.
        for (const json& b : locked) {
            // In its full width: 2^32 + 1 is no block 1.
            if (!b.is_number_integer() || b.get<std::int64_t>() < 0 ||
                b.get<std::int64_t>() >= count) {
                *error =
                    "\"locked\" holds " + QuoteForMessage(b.dump()) + ", not a block of the dump";
                return std::nullopt;
            }
            dump.locked[static_cast<std::size_t>(b.get<std::int64_t>())] = true;
        }
    }
    return dump;
}

// Writes what ParseJson reads back, including which blocks and keys are unknown. The field names
// must match its list of known fields, or the program would refuse its own files.
std::string SerializeJson(const CardDump& dump) {
    // Fields in the documented order, for people reading the file.
    nlohmann::ordered_json j;
    j["format"] = "lumarc-dump-1";
    j["type"] = CardTypeName(dump.type);
    j["uid"] = ToHex(dump.uid);
    const int size = BlockSize(dump.type);
    if (dump.type != CardType::Iso15693) {
        j["atqa"] = ToHex(dump.atqa);
        j["sak"] = ToHex(&dump.sak, 1);
    } else {
        j["dsfid"] = ToHex(&dump.dsfid, 1);
        j["afi"] = ToHex(&dump.afi, 1);
    }
    nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
    for (int i = 0; i < dump.BlockCount(); ++i) {
        // Unread blocks become null and not zeros, so this format needs no choice about unknown
        // blocks.
        if (dump.known[i])
            blocks.push_back(ToHex(dump.data.data() + i * size, size));
        else
            blocks.push_back(nullptr);
    }
    j["blocks"] = blocks;
    if (IsMifareOne(dump.type)) {
        nlohmann::ordered_json keys = nlohmann::ordered_json::array();
        for (const SectorKeys& k : dump.keys) {
            nlohmann::ordered_json entry;
            // Wrapping the hex in a JSON value gives both branches of the conditional one type; a
            // missing key is written as null.
            entry["a"] = k.a ? nlohmann::ordered_json(ToHex(k.a->data(), 6)) : nullptr;
            entry["b"] = k.b ? nlohmann::ordered_json(ToHex(k.b->data(), 6)) : nullptr;
            keys.push_back(entry);
        }
        j["keys"] = keys;
    }
    if (dump.type == CardType::Iso15693) {
        // Holds the numbers of the locked blocks, not a flag per block: locks on blocks 0 and 3
        // give [0, 3].
        nlohmann::ordered_json locked = nlohmann::ordered_json::array();
        for (int i = 0; i < dump.BlockCount(); ++i)
            if (dump.locked[i])
                locked.push_back(i);
        j["locked"] = locked;
    }
    return j.dump(2) + "\n";
}

}  // namespace

// Takes the keys from 16 trailer bytes: key A in bytes 0 to 5, access bytes from 6, key B in 10 to
// 15. Cards return zeros for a key that may not be read, so zeros usually mean unknown and not a
// key.
SectorKeys KeysOfTrailer(const std::uint8_t* t) {
    SectorKeys keys;
    Key k{};
    if (!AllZero(t, 6)) {
        std::copy_n(t, 6, k.begin());
        keys.a = k;
    }
    // Zeros in key B's place are real when the access bits let key A read it. FF 07 80 is trailer
    // position 1, where key A may, so a zero key B is kept; 7F 07 88 is position 3, where none
    // may, so it stays unknown. Inconsistent bytes say nothing about rights, and then only a
    // nonzero key B is taken.
    const bool keyBShown = AccessBytesConsistent(t[6], t[7], t[8]) &&
                           KeyMayReadKeyB(DecodeAccessPositions(t[7], t[8])[3], KeySlot::A);
    if (keyBShown || !AllZero(t + 10, 6)) {
        std::copy_n(t + 10, 6, k.begin());
        keys.b = k;
    }
    return keys;
}

// These names are stored in JSON dumps and read back by CardTypeFromName, so changing one makes
// existing files unreadable. CardTypeTitle gives the wording for messages instead.
const char* CardTypeName(CardType type) {
    switch (type) {
        case CardType::Mifare1K:
            return "mifare1k";
        case CardType::Mifare4K:
            return "mifare4k";
        case CardType::Ultralight:
            return "ultralight";
        case CardType::Iso15693:
            return "iso15693";
        case CardType::MifareMini:
            return "mifaremini";
        case CardType::Mifare2K:
            return "mifare2k";
    }
    return "";
}

const char* CardTypeTitle(CardType type) {
    switch (type) {
        case CardType::Mifare1K:
            return "MIFARE One 1K";
        case CardType::Mifare4K:
            return "MIFARE One 4K";
        case CardType::Ultralight:
            return "Ultralight";
        case CardType::Iso15693:
            return "ISO15693";
        case CardType::MifareMini:
            return "MIFARE One Mini";
        case CardType::Mifare2K:
            return "MIFARE One 2K";
    }
    return "";
}

std::optional<CardType> CardTypeFromName(const std::string& name) {
    // A new card type must be added to this list as well as to CardTypeName, or its files can be
    // written but not read.
    for (CardType t : {CardType::Mifare1K, CardType::Mifare4K, CardType::Ultralight,
                       CardType::Iso15693, CardType::MifareMini, CardType::Mifare2K}) {
        if (name == CardTypeName(t))
            return t;
    }
    return std::nullopt;
}

int BlockSize(CardType type) {
    return IsMifareOne(type) ? 16 : 4;
}

int BlockCountOf(CardType type) {
    switch (type) {
        case CardType::Mifare1K:
            return 64;
        case CardType::Mifare4K:
            return 256;
        case CardType::Ultralight:
            return 16;
        // No fixed count: the file or card decides, and callers must treat 0 as "varies", as
        // BlockCountFits does.
        case CardType::Iso15693:
            return 0;
        case CardType::MifareMini:
        case CardType::Mifare2K:
            // The first block of the sector after the last one equals the total: 5 sectors of 4
            // blocks give 20 for Mini, 32 give 128 for 2K.
            return FirstBlockOfSector(SectorCount(type));
    }
    return 0;
}

// Sizes the arrays for the type and marks each block unread, with zeros as its bytes. 64 blocks of
// 1K make 1024 bytes. The UID, ATQA, SAK, DSFID and AFI are left as they were.
void CardDump::Reset(CardType cardType, int blocks) {
    type = cardType;
    data.assign(static_cast<std::size_t>(blocks) * BlockSize(cardType), 0);
    known.assign(blocks, false);
    keys.assign(SectorCount(cardType), SectorKeys{});
    // Only ISO15693 has lock flags here; for other types the array is empty and must not be
    // indexed by block.
    locked.assign(cardType == CardType::Iso15693 ? blocks : 0, false);
}

std::optional<DumpFormat> FormatFromPath(const std::string& path) {
    const std::string ext = ExtensionOf(path);
    if (ext == "bin" || ext == "mfd" || ext == "dump")
        return DumpFormat::Binary;
    if (ext == "eml" || ext == "txt")
        return DumpFormat::Text;
    // ProxmarkJson is not chosen from a path. When reading this makes no difference, since
    // ParseJson tells the two kinds apart by content; when writing, the caller has to ask for it.
    if (ext == "json")
        return DumpFormat::Json;
    if (ext == "mct")
        return DumpFormat::Mct;
    return std::nullopt;
}

std::string SerializeDump(const CardDump& dump, DumpFormat format, bool unknownAsZeros) {
    switch (format) {
        case DumpFormat::Binary:
            // The `known` flags are not consulted, so unread blocks come out as the zeros Reset
            // put there. WriteDumpFile checks UnknownBlocksFault before it gets here.
            return std::string(dump.data.begin(), dump.data.end());
        case DumpFormat::Text: {
            const int size = BlockSize(dump.type);
            std::string out;
            for (int i = 0; i < dump.BlockCount(); ++i) {
                // The condition covers both terms: a block is written as hex if it was read or if
                // zeros were asked for, otherwise as two dashes per byte.
                out += dump.known[i] || unknownAsZeros ? ToHex(dump.data.data() + i * size, size)
                                                       : std::string(2 * size, '-');
                out += '\n';
            }
            return out;
        }
        case DumpFormat::Json:
            return SerializeJson(dump);
        case DumpFormat::ProxmarkJson:
            return SerializeProxmarkJson(dump, unknownAsZeros);
        case DumpFormat::Mct:
            return SerializeMct(dump);
    }
    return {};
}

// Advice for a file that can be written but may surprise its reader, empty when nothing is
// missing. UnknownBlocksFault is the counterpart that stops the write.
std::string UnknownBlocksNote(const CardDump& dump, DumpFormat format, bool unknownAsZeros) {
    if (std::all_of(dump.known.begin(), dump.known.end(), [](bool k) { return k; }))
        return {};
    // Asked first, because with zeros requested the dashes and omissions described below do not
    // occur.
    if (unknownAsZeros && (format == DumpFormat::Text || format == DumpFormat::ProxmarkJson))
        return "blocks not read are written as zeros: a restore from this file writes them";
    if (format == DumpFormat::Text)
        return "blocks not read are lines of dashes: lumarc reads them as unknown, the Proxmark3 "
               "client refuses the file (--unknown-as-zeros writes zeros, which a restore "
               "writes)";
    if (format == DumpFormat::ProxmarkJson)
        return "blocks not read are left out: lumarc reads them as unknown, the Proxmark3 client "
               "loads the blocks before the first one left out (--unknown-as-zeros writes "
               "zeros, which a restore writes)";
    return {};
}

std::optional<CardDump> ParseDump(const std::string& content, DumpFormat format, CardType expected,
                                  std::string* error) {
    // Returns before the steps below, so for the project's own JSON the UID and keys are what its
    // fields say and nothing is derived from the blocks.
    if (format == DumpFormat::Json || format == DumpFormat::ProxmarkJson)
        return ParseJson(content, expected, error);
    // MIFARE Classic Tool files give the keys themselves; the others only show trailers.
    const bool mct =
        format == DumpFormat::Mct || (format == DumpFormat::Text && LooksLikeMct(content));
    auto dump = mct                            ? ParseMct(content, expected, error)
                : format == DumpFormat::Binary ? ParseBinary(content, expected, error)
                                               : ParseText(content, expected, error);
    if (dump && IsMifareOne(dump->type)) {
        // A four-byte UID is the manufacturer block's first bytes when its check byte fits.
        const std::uint8_t* m = dump->data.data();
        // The fifth byte must be the XOR of the first four: DE AD BE EF needs 22. Five zeros would
        // satisfy that as well, so they are ruled out separately.
        if (dump->known[0] && !AllZero(m, 5) && (m[0] ^ m[1] ^ m[2] ^ m[3]) == m[4])
            dump->uid.assign(m, m + 4);
        // Skipped for MCT files, whose parser has already filled in the keys. An unread trailer is
        // passed over, so its keys stay unknown. The trailer of sector 0 is block 3, at byte 48.
        for (int s = 0; s < SectorCount(dump->type) && !mct; ++s)
            if (dump->known[TrailerBlockOfSector(s)])
                dump->keys[s] = KeysOfTrailer(&dump->data[TrailerBlockOfSector(s) * 16]);
    }
    return dump;
}

// Names what is missing when a binary file would pass unread blocks off as zeros; empty when the
// format can mark them or the caller asked for zeros.
std::string UnknownBlocksFault(const CardDump& dump, DumpFormat format, bool unknownAsZeros) {
    if (format != DumpFormat::Binary || unknownAsZeros)
        return {};
    // Sectors for MIFARE One, blocks (pages) for the others.
    std::vector<int> missing;
    for (int b = 0; b < dump.BlockCount(); ++b) {
        if (dump.known[b])
            continue;
        const int unit = IsMifareOne(dump.type) ? SectorOfBlock(b) : b;
        // Blocks come in rising order, so comparing with the last entry is enough to list a sector
        // once: missing blocks 4, 5 and 7 give just sector 1.
        if (missing.empty() || missing.back() != unit)
            missing.push_back(unit);
    }
    if (missing.empty())
        return {};
    std::string list;
    for (int m : missing)
        list += (list.empty() ? "" : ", ") + std::to_string(m);
    const char* unit = IsMifareOne(dump.type)              ? "sector"
                       : dump.type == CardType::Ultralight ? "page"
                                                           : "block";
    return std::string("the dump misses ") + unit + (missing.size() > 1 ? "s " : " ") + list +
           ", and a binary file would hold zeros in their place: write .json or .eml, which "
           "mark them unknown, or ask for zeros explicitly";
}

std::string UnknownFormatText(const std::string& path) {
    return path + ": unknown dump format (use .bin, .mfd, .eml, .json or .mct)";
}

bool WriteDumpFile(const std::string& path, const CardDump& dump, std::string* error,
                   std::optional<DumpFormat> format, bool unknownAsZeros) {
    // A format given by the caller wins over the extension, which is then not looked at.
    if (!format)
        format = FormatFromPath(path);
    if (!format) {
        *error = UnknownFormatText(path);
        return false;
    }
    // Comes before the file is touched, so a refused dump leaves a file already at that path as it
    // was.
    if (std::string fault = UnknownBlocksFault(dump, *format, unknownAsZeros); !fault.empty()) {
        *error = path + ": " + fault;
        return false;
    }
    // The dump holds the card's keys: the owner's eyes only.
    return WritePrivateFile(path, SerializeDump(dump, *format, unknownAsZeros), error);
}

std::optional<CardDump> ReadDumpFile(const std::string& path, CardType expected, std::string* error,
                                     std::optional<DumpFormat> format) {
    if (!format)
        format = FormatFromPath(path);
    if (!format) {
        *error = UnknownFormatText(path);
        return std::nullopt;
    }
    // The size limit depends on the format, as text spells each byte with at least two characters.
    const auto content =
        ReadInputFile(path, *format == DumpFormat::Binary ? kMaxBinaryDumpBytes : kMaxTextDumpBytes,
                      "a dump", error);
    if (!content)
        return std::nullopt;
    // Parsers know nothing of the path, so their fault is collected apart and gets the path in
    // front here.
    std::string fault;
    auto dump = ParseDump(*content, *format, expected, &fault);
    if (!dump)
        *error = path + ": " + fault;
    return dump;
}

}  // namespace cards
