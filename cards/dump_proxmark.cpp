#include "dump_proxmark.h"

#include <algorithm>
#include <map>

#include "card_ops.h"
#include "hex_text.h"
#include "input_file.h"

namespace cards {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

constexpr int kUltralightPages = 16;
// The client wrote "mfcard" first, then "mfc v2" and "mfc v3" with the same blocks and keys.
const char* const kMifareFileTypes[] = {"mfcard", "mfc v2", "mfc v3"};
const char* const kIso15693FileTypes[] = {"15693 v4", "15693 v5"};

std::optional<CardType> FamilyOfFileType(const std::string& fileType) {
    for (const char* t : kMifareFileTypes)
        if (fileType == t)
            return CardType::Mifare1K;
    if (fileType == "mfu")
        return CardType::Ultralight;
    for (const char* t : kIso15693FileTypes)
        if (fileType == t)
            return CardType::Iso15693;
    return std::nullopt;
}

// The hex string `object[name]` of `count` bytes (0: any); false on a fault. Absent leaves *out.
bool HexMember(const json& object, const std::string& name, const std::string& where,
               std::size_t count, std::optional<Bytes>* out, std::string* error) {
    if (!object.contains(name))
        return true;
    const json& value = object[name];
    auto bytes = value.is_string() ? ParseHex(value.get<std::string>()) : std::nullopt;
    if (!bytes || (count != 0 && bytes->size() != count)) {
        *error = where + name + " " +
                 QuoteForMessage(value.is_string() ? value.get<std::string>() : value.dump()) +
                 " is not " + (count != 0 ? std::to_string(count) + " bytes of " : "") + "hex";
        return false;
    }
    *out = std::move(bytes);
    return true;
}

// "blocks": {"0": "hex", ...}: block number to its bytes, each `size` bytes.
bool ReadBlocks(const json& document, int size, std::map<int, Bytes>* blocks, std::string* error) {
    if (!document.contains("blocks") || !document["blocks"].is_object()) {
        *error = "no \"blocks\" object";
        return false;
    }
    for (const auto& item : document["blocks"].items()) {
        const std::string& name = item.key();
        if (name.empty() || name.size() > 3 ||
            name.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(name) >= kMaxIso15693Blocks) {
            *error = "\"blocks\" holds " + QuoteForMessage(name) + ", not a block number 0 to " +
                     std::to_string(kMaxIso15693Blocks - 1);
            return false;
        }
        std::optional<Bytes> bytes;
        if (!HexMember(document["blocks"], name, "block ", size, &bytes, error))
            return false;
        (*blocks)[std::stoi(name)] = *bytes;
    }
    return true;
}

// The size of a MIFARE One file: at least what its SAK says (TypeACardType; 08 at least 1K, as
// a 2K card may answer it), else the smallest that holds its highest block.
std::optional<CardType> MifareSizeOf(std::optional<std::uint8_t> sak, int highestBlock,
                                     std::string* error) {
    const std::optional<CardType> bySak = sak ? TypeACardType(*sak) : std::nullopt;
    CardType type = bySak && IsMifareOne(*bySak) ? *bySak : CardType::MifareMini;
    if (highestBlock >= 0) {
        const auto holding = SmallestMifareWithSector(SectorOfBlock(highestBlock));
        if (!holding) {
            *error = "block " + std::to_string(highestBlock) + " is beyond a MIFARE One 4K card";
            return std::nullopt;
        }
        if (sak == 0x09 && *holding != CardType::MifareMini) {
            *error = "block " + std::to_string(highestBlock) +
                     " is beyond the MIFARE One Mini its SAK 09 says";
            return std::nullopt;
        }
        if (SectorCount(*holding) > SectorCount(type))
            type = *holding;
    }
    return type;
}

bool ReadSectorKeys(const json& document, CardDump* dump, std::string* error) {
    const int sectors = SectorCount(dump->type);
    std::vector<bool> given(sectors, false);
    if (document.contains("SectorKeys")) {
        const json& all = document["SectorKeys"];
        if (!all.is_object()) {
            *error = "\"SectorKeys\" is not an object";
            return false;
        }
        for (const auto& item : all.items()) {
            const std::string& name = item.key();
            if (name.empty() || name.size() > 2 ||
                name.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(name) >= sectors || !item.value().is_object()) {
                *error = "\"SectorKeys\" holds " + QuoteForMessage(name) + ", not a sector of a " +
                         CardTypeTitle(dump->type);
                return false;
            }
            const int s = std::stoi(name);
            const std::string where = "sector " + name + " ";
            for (const char* slot : {"KeyA", "KeyB"}) {
                std::optional<Bytes> key;
                if (!HexMember(item.value(), slot, where, 6, &key, error))
                    return false;
                if (!key)
                    continue;
                Key k{};
                std::copy(key->begin(), key->end(), k.begin());
                (slot[3] == 'A' ? dump->keys[s].a : dump->keys[s].b) = k;
            }
            given[s] = true;
        }
    }
    // A file without the sector's entry still has its trailer.
    for (int s = 0; s < sectors; ++s) {
        const int trailer = TrailerBlockOfSector(s);
        if (!given[s] && dump->known[trailer])
            dump->keys[s] = KeysOfTrailer(&dump->data[trailer * 16]);
    }
    return true;
}

}  // namespace

std::optional<CardDump> ProxmarkDumpFromJson(const json& document, CardType expected,
                                             std::string* error) {
    const json& fileTypeValue = document["FileType"];
    const std::string fileType = fileTypeValue.is_string() ? fileTypeValue.get<std::string>() : "";
    const auto family = FamilyOfFileType(fileType);
    if (!family) {
        *error = "Proxmark3 \"FileType\" " +
                 QuoteForMessage(fileType.empty() ? fileTypeValue.dump() : fileType) +
                 " is not a dump lumarc reads (mfcard, mfc v2, mfc v3, mfu, 15693 v4, 15693 v5)";
        return std::nullopt;
    }
    if (IsMifareOne(*family) != IsMifareOne(expected) ||
        (!IsMifareOne(expected) && *family != expected)) {
        *error = std::string("holds a ") + CardTypeTitle(*family) + " dump (\"FileType\" \"" +
                 fileType + "\"), not a " + CardTypeTitle(expected) + " dump";
        return std::nullopt;
    }
    const json empty = json::object();
    const json& card = document.contains("Card") ? document["Card"] : empty;
    if (!card.is_object()) {
        *error = "\"Card\" is not an object";
        return std::nullopt;
    }
    std::optional<Bytes> uid, atqa, sak, dsfid, afi, bytesPerPage, pagesCount, locks;
    const bool iso = *family == CardType::Iso15693;
    if (!HexMember(card, iso ? "uid" : "UID", "Card ", 0, &uid, error) ||
        !HexMember(card, "ATQA", "Card ", 2, &atqa, error) ||
        !HexMember(card, "SAK", "Card ", 1, &sak, error) ||
        !HexMember(card, "dsfid", "Card ", 1, &dsfid, error) ||
        !HexMember(card, "afi", "Card ", 1, &afi, error) ||
        !HexMember(card, "bytesperpage", "Card ", 1, &bytesPerPage, error) ||
        !HexMember(card, "pagescount", "Card ", 0, &pagesCount, error) ||
        !HexMember(card, "locks", "Card ", 0, &locks, error))
        return std::nullopt;
    if (iso && bytesPerPage && (*bytesPerPage)[0] != 4) {
        *error = "Card bytesperpage is " + std::to_string((*bytesPerPage)[0]) +
                 ": lumarc reads ISO15693 tags of 4-byte blocks";
        return std::nullopt;
    }
    const int size = IsMifareOne(*family) ? 16 : 4;
    std::map<int, Bytes> blocks;
    if (!ReadBlocks(document, size, &blocks, error))
        return std::nullopt;
    const int highest = blocks.empty() ? -1 : blocks.rbegin()->first;

    CardType type = *family;
    int count = BlockCountOf(type);
    if (IsMifareOne(type)) {
        const auto sized = MifareSizeOf(sak ? std::optional<std::uint8_t>((*sak)[0]) : std::nullopt,
                                        highest, error);
        if (!sized)
            return std::nullopt;
        type = *sized;
        count = BlockCountOf(type);
    } else if (iso) {
        count = highest + 1;
        if (pagesCount && !pagesCount->empty() && pagesCount->size() <= 2)
            count = (*pagesCount)[0] | (pagesCount->size() == 2 ? (*pagesCount)[1] << 8 : 0);
        if (count < 1 || count > kMaxIso15693Blocks || highest >= count) {
            *error = "holds " + std::to_string(std::max(count, highest + 1)) +
                     " blocks, an ISO15693 dump needs 1 to " + std::to_string(kMaxIso15693Blocks);
            return std::nullopt;
        }
    } else if (highest >= kUltralightPages) {
        *error = "holds page " + std::to_string(highest) + ", an Ultralight dump has pages 0 to " +
                 std::to_string(kUltralightPages - 1);
        return std::nullopt;
    }

    CardDump dump;
    dump.Reset(type, count);
    for (const auto& [block, bytes] : blocks) {
        std::copy(bytes.begin(), bytes.end(), dump.data.begin() + block * size);
        dump.known[block] = true;
    }
    if (uid)
        dump.uid = *uid;
    if (atqa)
        dump.atqa = *atqa;
    if (sak)
        dump.sak = (*sak)[0];
    if (dsfid)
        dump.dsfid = (*dsfid)[0];
    if (afi)
        dump.afi = (*afi)[0];
    if (iso && locks) {
        for (int b = 0; b < count && b < static_cast<int>(locks->size()); ++b)
            dump.locked[b] = (*locks)[b] != 0;
    }
    if (IsMifareOne(type) && !ReadSectorKeys(document, &dump, error))
        return std::nullopt;
    return dump;
}

std::string SerializeProxmarkJson(const CardDump& dump, bool unknownAsZeros) {
    const int size = BlockSize(dump.type);
    ojson j;
    j["Created"] = "lumarc";
    ojson card = ojson::object();
    if (IsMifareOne(dump.type)) {
        j["FileType"] = "mfcard";
        // A dump from a file without them (binary, text) does not know ATQA and SAK.
        if (!dump.uid.empty())
            card["UID"] = ToHex(dump.uid);
        if (!dump.atqa.empty()) {
            card["ATQA"] = ToHex(dump.atqa);
            card["SAK"] = ToHex(&dump.sak, 1);
        }
    } else if (dump.type == CardType::Ultralight) {
        j["FileType"] = "mfu";
        if (!dump.uid.empty())
            card["UID"] = ToHex(dump.uid);
    } else {
        // Version 4 counts pages in one byte, version 5 in two.
        const int count = dump.BlockCount();
        j["FileType"] = count > 255 ? "15693 v5" : "15693 v4";
        card["uid"] = ToHex(dump.uid);
        card["dsfid"] = ToHex(&dump.dsfid, 1);
        card["afi"] = ToHex(&dump.afi, 1);
        card["bytesperpage"] = "04";
        const std::uint8_t pages[2] = {static_cast<std::uint8_t>(count & 0xFF),
                                       static_cast<std::uint8_t>(count >> 8)};
        card["pagescount"] = ToHex(pages, count > 255 ? 2 : 1);
        Bytes locks(count, 0);
        for (int b = 0; b < count; ++b)
            locks[b] = dump.locked[b] ? 1 : 0;
        card["locks"] = ToHex(locks);
    }
    j["Card"] = card;
    ojson blocks = ojson::object();
    for (int i = 0; i < dump.BlockCount(); ++i)
        if (dump.known[i] || unknownAsZeros)
            blocks[std::to_string(i)] = ToHex(dump.data.data() + i * size, size);
    j["blocks"] = blocks;
    if (IsMifareOne(dump.type)) {
        ojson keys = ojson::object();
        for (int s = 0; s < SectorCount(dump.type); ++s) {
            ojson entry = ojson::object();
            if (dump.keys[s].a)
                entry["KeyA"] = ToHex(dump.keys[s].a->data(), 6);
            if (dump.keys[s].b)
                entry["KeyB"] = ToHex(dump.keys[s].b->data(), 6);
            const int trailer = TrailerBlockOfSector(s);
            if (dump.known[trailer])
                entry["AccessConditions"] = ToHex(dump.data.data() + trailer * 16 + 6, 4);
            keys[std::to_string(s)] = entry;
        }
        j["SectorKeys"] = keys;
    }
    return j.dump(2) + "\n";
}

std::string WithoutProxmarkUltralightHeader(std::string content) {
    const std::size_t plain = static_cast<std::size_t>(kUltralightPages) * 4;
    if (content.size() == kProxmarkUltralightHeaderBytes + plain)
        content.erase(0, kProxmarkUltralightHeaderBytes);
    return content;
}

}  // namespace cards
