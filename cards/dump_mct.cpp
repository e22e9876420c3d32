#include "dump_mct.h"

#include <algorithm>
#include <array>

#include "hex_text.h"
#include "input_file.h"

namespace cards {
namespace {

constexpr std::string_view kSectorTag = "+Sector:";
constexpr int kBlockBytes = 16;
constexpr int kKeyBBytes = 10;  // key B starts here in a trailer
constexpr int kAccessBytes = 6;

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One block line: each byte two hex digits, or "--" when not read.
struct BlockLine {
    std::array<std::uint8_t, kBlockBytes> bytes{};
    std::array<bool, kBlockBytes> known{};

    bool AllKnown(int first, int count) const {
        return std::all_of(known.begin() + first, known.begin() + first + count,
                           [](bool k) { return k; });
    }
    bool NoneKnown(int first, int count) const {
        return std::none_of(known.begin() + first, known.begin() + first + count,
                            [](bool k) { return k; });
    }
};

std::optional<BlockLine> ParseBlockLine(std::string_view line) {
    if (line.size() != 2 * kBlockBytes)
        return std::nullopt;
    BlockLine out;
    for (int i = 0; i < kBlockBytes; ++i) {
        const char hi = line[2 * i], lo = line[2 * i + 1];
        if (hi == '-' && lo == '-')
            continue;
        if (HexDigit(hi) < 0 || HexDigit(lo) < 0)
            return std::nullopt;
        out.bytes[i] = static_cast<std::uint8_t>(HexDigit(hi) << 4 | HexDigit(lo));
        out.known[i] = true;
    }
    return out;
}

struct SectorLines {
    int number = -1;
    int line = 0;                                   // of its "+Sector:" line
    std::vector<std::pair<int, BlockLine>> blocks;  // line number, block
};

bool IsComment(std::string_view line) {
    return line.empty() || line[0] == '*';
}

std::string At(int line) {
    return "line " + std::to_string(line) + ": ";
}

}  // namespace

bool LooksLikeMct(std::string_view text) {
    LineReader in(text);
    std::string_view line;
    while (in.Next(&line)) {
        line = Trim(line);
        if (!IsComment(line))
            return line.substr(0, kSectorTag.size()) == kSectorTag;
    }
    return false;
}

std::optional<CardDump> ParseMct(const std::string& text, CardType expected, std::string* error) {
    if (!IsMifareOne(expected)) {
        *error = std::string("a MIFARE Classic Tool dump holds a MIFARE One card, not a ") +
                 CardTypeTitle(expected);
        return std::nullopt;
    }
    std::vector<SectorLines> sectors;
    LineReader in(text);
    std::string_view raw;
    while (in.Next(&raw)) {
        const std::string_view line = Trim(raw);
        if (IsComment(line))
            continue;
        if (line.substr(0, kSectorTag.size()) == kSectorTag) {
            const std::string_view number = Trim(line.substr(kSectorTag.size()));
            const auto holding =
                number.empty() || number.size() > 2 ||
                        number.find_first_not_of("0123456789") != std::string_view::npos
                    ? std::nullopt
                    : SmallestMifareWithSector(std::stoi(std::string(number)));
            if (!holding) {
                *error =
                    At(in.Number()) + QuoteForMessage(line) + " does not name a sector 0 to 39";
                return std::nullopt;
            }
            const int sector = std::stoi(std::string(number));
            for (const SectorLines& s : sectors) {
                if (s.number == sector) {
                    *error = At(in.Number()) + "sector " + std::to_string(sector) +
                             " again (first on line " + std::to_string(s.line) + ")";
                    return std::nullopt;
                }
            }
            sectors.push_back({sector, in.Number(), {}});
            continue;
        }
        if (sectors.empty()) {
            *error = At(in.Number()) + QuoteForMessage(line) + " comes before any \"+Sector:\"";
            return std::nullopt;
        }
        auto block = ParseBlockLine(line);
        if (!block) {
            *error = At(in.Number()) + QuoteForMessage(line) +
                     " is not a block of 32 hex digits (\"--\" for a byte not read)";
            return std::nullopt;
        }
        SectorLines& s = sectors.back();
        if (static_cast<int>(s.blocks.size()) == BlocksInSector(s.number)) {
            *error = At(in.Number()) + "sector " + std::to_string(s.number) + " has only " +
                     std::to_string(BlocksInSector(s.number)) + " blocks";
            return std::nullopt;
        }
        s.blocks.push_back({in.Number(), *block});
    }
    if (sectors.empty()) {
        *error = "holds no \"+Sector:\" line";
        return std::nullopt;
    }
    int highest = 0;
    for (const SectorLines& s : sectors) {
        highest = std::max(highest, s.number);
        if (!s.blocks.empty() && static_cast<int>(s.blocks.size()) != BlocksInSector(s.number)) {
            *error = At(s.line) + "sector " + std::to_string(s.number) + " has " +
                     std::to_string(s.blocks.size()) + " blocks, not " +
                     std::to_string(BlocksInSector(s.number));
            return std::nullopt;
        }
    }
    const CardType type = *SmallestMifareWithSector(highest);
    CardDump dump;
    dump.Reset(type, BlockCountOf(type));
    for (const SectorLines& s : sectors) {
        for (int i = 0; i < static_cast<int>(s.blocks.size()); ++i) {
            const auto& [lineNumber, line] = s.blocks[i];
            const int block = FirstBlockOfSector(s.number) + i;
            std::copy(line.bytes.begin(), line.bytes.end(), dump.data.begin() + block * 16);
            if (!IsTrailerBlock(block)) {
                dump.known[block] = line.AllKnown(0, kBlockBytes);
                continue;
            }
            for (int first : {0, kKeyBBytes}) {
                if (!line.AllKnown(first, 6) && !line.NoneKnown(first, 6)) {
                    *error = At(lineNumber) + "key " + (first == 0 ? "A" : "B") + " of sector " +
                             std::to_string(s.number) +
                             " is partly dashes: a key is known whole or not at all";
                    return std::nullopt;
                }
                if (!line.AllKnown(first, 6))
                    continue;
                Key k{};
                std::copy_n(line.bytes.begin() + first, 6, k.begin());
                (first == 0 ? dump.keys[s.number].a : dump.keys[s.number].b) = k;
            }
            dump.known[block] = line.AllKnown(kAccessBytes, kKeyBBytes - kAccessBytes);
        }
    }
    return dump;
}

std::string SerializeMct(const CardDump& dump) {
    std::string out;
    const std::string unknownKey(12, '-');
    for (int s = 0; s < SectorCount(dump.type); ++s) {
        out += "+Sector: " + std::to_string(s) + "\n";
        for (int b = FirstBlockOfSector(s); b <= TrailerBlockOfSector(s); ++b) {
            const std::uint8_t* bytes = dump.data.data() + b * 16;
            if (!IsTrailerBlock(b)) {
                out += dump.known[b] ? ToHex(bytes, 16) : std::string(32, '-');
            } else {
                const SectorKeys& k = dump.keys[s];
                out += k.a ? ToHex(k.a->data(), 6) : unknownKey;
                out += dump.known[b] ? ToHex(bytes + kAccessBytes, kKeyBBytes - kAccessBytes)
                                     : std::string(8, '-');
                out += k.b ? ToHex(k.b->data(), 6) : unknownKey;
            }
            out += '\n';
        }
    }
    return out;
}

}  // namespace cards
