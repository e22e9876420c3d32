#include "cli_support.h"

#include <algorithm>
#include <cctype>

#include "card_ops.h"
#include "hex_text.h"
#include "input_file.h"
#include "lumarc.h"
#include "status_text.h"

namespace lumarc_cli {

int ExitForStatus(std::uint32_t status) {
    if (status == 0)
        return kExitOk;
    if (status == RF_NO_CARD)
        return kExitNoCard;
    if (status == cards::kStatusCancelled)
        return kExitCancelled;
    if (status >= 0x1000 && status <= 0x1007)
        return kExitReader;
    return kExitRefused;
}

void Check(std::uint32_t status, const std::string& what) {
    if (status != 0)
        throw Failure(ExitForStatus(status), what + ": " + cards::StatusLine(status));
}

std::vector<ReaderEntry> ListReaders() {
    RF_RefreshDev();
    std::vector<ReaderEntry> out;
    for (std::uint32_t i = 0; i < RF_GetDevCount(); ++i) {
        const char* path = RF_GetDevPath(i);
        const char* name = RF_GetDevName(i);
        out.push_back({i, RF_GetDevType(i) == RF_DEV_HID ? "hid" : "serial",
                       path != nullptr ? path : "", name != nullptr ? name : ""});
    }
    return out;
}

namespace {

std::string Listing(const std::vector<ReaderEntry>& readers) {
    std::string out;
    for (const ReaderEntry& r : readers)
        out += "\n  " + std::to_string(r.index) + "  " + r.kind + "  " + r.path +
               (r.name != r.path ? "  " + r.name : "");
    return out;
}

}  // namespace

ReaderEntry ChooseReader(const std::vector<ReaderEntry>& readers, const std::string& wanted) {
    if (readers.empty())
        throw Failure(kExitReader,
                      "no reader found (serial ports, HID readers, "
                      "LUMARC_SERIAL_PORTS and LUMARC_HID_SOCKETS)");
    if (wanted.empty()) {
        if (readers.size() == 1)
            return readers[0];
        throw Failure(
            kExitReader,
            "more than one reader; choose one with --reader INDEX|PATH|NAME:" + Listing(readers));
    }
    const bool isIndex =
        std::all_of(wanted.begin(), wanted.end(), [](unsigned char c) { return std::isdigit(c); });
    if (isIndex) {
        // Digit by digit: an index too long for any integer is simply not in the list.
        std::size_t index = 0;
        for (char c : wanted) {
            index = index * 10 + static_cast<std::size_t>(c - '0');
            if (index >= readers.size())
                break;
        }
        if (index < readers.size())
            return readers[index];
    }
    for (const ReaderEntry& r : readers)
        if (r.path == wanted || r.name == wanted)
            return r;
    if (isIndex)
        throw Failure(kExitUsage, "--reader " + cards::QuoteForMessage(wanted) +
                                      " is no index of the readers:" + Listing(readers));
    throw Failure(kExitReader, "no reader " + cards::QuoteForMessage(wanted) +
                                   "; the readers are:" + Listing(readers));
}

std::optional<int> ParseProtocol(const std::string& text) {
    std::string t = text;
    std::transform(t.begin(), t.end(), t.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (t == "1" || t == "qm318")
        return RF_PROTOCOL_QM318;
    if (t == "2" || t == "id" || t == "id-reader")
        return RF_PROTOCOL_ID_READER;
    return std::nullopt;
}

std::vector<std::uint8_t> HexArgument(const std::string& text, const std::string& what) {
    auto bytes = cards::ParseHex(text);
    if (!bytes || bytes->empty())
        throw Failure(kExitUsage, what + " \"" + text + "\" is not hex bytes");
    return *bytes;
}

std::vector<ScriptLine> ParseApduScript(const std::string& text, const std::string& fileName) {
    std::vector<ScriptLine> out;
    cards::LineReader in(text);
    std::string_view line;
    while (in.Next(&line)) {
        if (auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        ScriptLine entry;
        entry.line = in.Number();
        std::string_view apdu = line;
        const auto where = fileName + ": line " + std::to_string(entry.line) + ": ";
        if (auto eq = line.find('='); eq != std::string_view::npos) {
            apdu = line.substr(0, eq);
            std::string sw;
            for (char c : line.substr(eq + 1))
                if (!std::isspace(static_cast<unsigned char>(c)))
                    sw += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (sw.size() != 4 || sw.find_first_not_of("0123456789ABCDEFX") != std::string::npos)
                throw Failure(kExitFile, where + "expected status word " +
                                             cards::QuoteForMessage(sw) + " is not 4 hex digits");
            entry.expected = sw;
        }
        // A CR left before a line end or a comment is blank space, as a tab would be.
        while (!apdu.empty() && (apdu.back() == '\r' || apdu.back() == ' ' || apdu.back() == '\t'))
            apdu.remove_suffix(1);
        auto bytes = cards::ParseHex(apdu);
        if (!bytes || bytes->size() < 4)
            throw Failure(kExitFile, where + "not an APDU of at least 4 hex bytes");
        if (bytes->size() > RF_APDU_BUFFER_SIZE)
            throw Failure(kExitFile, where + "APDU longer than 512 bytes");
        entry.apdu = *bytes;
        out.push_back(entry);
    }
    if (out.empty())
        throw Failure(kExitFile, fileName + ": holds no APDU");
    return out;
}

std::vector<ScriptLine> LoadApduScript(const std::string& path) {
    std::string error;
    const auto text =
        cards::ReadInputFile(path, cards::kMaxApduScriptBytes, "an APDU script", &error);
    if (!text)
        throw Failure(kExitFile, error);
    return ParseApduScript(*text, path);
}

bool StatusWordMatches(const std::string& expected, std::uint8_t sw1, std::uint8_t sw2) {
    if (expected.empty())
        return true;
    const std::string got = cards::ToHex(std::vector<std::uint8_t>{sw1, sw2});
    for (int i = 0; i < 4; ++i)
        if (expected[i] != 'X' && expected[i] != got[i])
            return false;
    return true;
}

namespace {

std::string Utf8FromUcs2(const std::uint8_t* p, std::size_t bytes) {
    std::string out;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const unsigned c = p[i] | p[i + 1] << 8;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xE000) {
            out += "\xEF\xBF\xBD";  // a lone surrogate half has no character
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    const auto end = out.find_last_not_of(std::string(" \0", 2));
    return end == std::string::npos ? std::string() : out.substr(0, end + 1);
}

}  // namespace

std::vector<IdField> DecodeIdText(const std::uint8_t* block) {
    struct Layout {
        const char* name;
        std::size_t offset, bytes;
    };
    // Characters: name 15, sex 1, nation 2, birth 8, address 35, id number 18, authority 15,
    // validity 16, pass number 9, issue count 2, 3 reserved, card type 1.
    static const Layout layout[] = {
        {"name", 0, 30},         {"sex", 30, 2},        {"nation", 32, 4},
        {"birth", 36, 16},       {"address", 52, 70},   {"id_number", 122, 36},
        {"authority", 158, 30},  {"validity", 188, 32}, {"pass_number", 220, 18},
        {"issue_count", 238, 4}, {"card_type", 248, 2},
    };
    std::vector<IdField> out;
    for (const Layout& l : layout)
        out.push_back({l.name, Utf8FromUcs2(block + l.offset, l.bytes)});
    return out;
}

}  // namespace lumarc_cli
