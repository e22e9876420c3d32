/*
 * Support code for the command line tool: it turns reader status codes into Failure exceptions
 * with exit codes, lists and chooses readers, parses protocols, hex and APDU scripts, decodes
 * identity card text, and guards writes to sector trailers. Bad input and failed operations leave
 * through Failure, which carries the exit code and the message. The one piece of shared state is
 * the path of a port on which nothing has answered yet; NoteConnected sets it, and
 * NoteReaderAnswered or the next Check clears it.
 */
#include "cli_support.h"

#include <algorithm>
#include <iostream>
#include <cctype>
#include <utility>

#include "card_ops.h"
#include "hex_text.h"
#include "id_card_layout.h"
#include "input_file.h"
#include "lumarc.h"
#include "status_text.h"
#include "trailer_keys.h"

namespace lumarc_cli {

// Specific codes are tested before the range 0x1000 to 0x1007, so they keep their own exit codes.
// A status that matches nothing, such as 0x1008, counts as refused.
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

namespace {

// The port opened last, while nothing has answered on it yet.
std::string g_silentPort;

}  // namespace

// Call this after the connect's own status has been checked: a Check in between would use up the
// note.
void NoteConnected(const std::string& path) {
    g_silentPort = path;
}

// For callers that learn of an answer without going through Check; a later timeout is then
// reported as an ordinary one.
void NoteReaderAnswered() {
    g_silentPort.clear();
}

void Check(std::uint32_t status, const std::string& what) {
    // The note is taken and cleared whatever the status is, so only the first Check after
    // connecting can blame a silent port. A timeout after that means a reader that did answer
    // before.
    const std::string silentPort = std::exchange(g_silentPort, {});
    if (status == RF_ERR_TIMEOUT && !silentPort.empty())
        throw Failure(ExitForStatus(status), "no reader answered on " + silentPort + " (" + what +
                                                 ": " + cards::StatusLine(status) + ")");
    if (status != 0)
        throw Failure(ExitForStatus(status), what + ": " + cards::StatusLine(status));
}

// Refreshes the library's device table first; each entry keeps its index in that table, which
// ProbeReaders later connects by. A null path or name becomes an empty string.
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

// Every entry begins with a line break, so the result can be appended straight to a message. The
// name is left out when it only repeats the path.
std::string Listing(const std::vector<ReaderEntry>& readers) {
    std::string out;
    for (const ReaderEntry& r : readers)
        out += "\n  " + std::to_string(r.index) + "  " + r.kind + "  " + r.path +
               (r.name != r.path ? "  " + r.name : "");
    return out;
}

}  // namespace

// Marks a serial port silent when it cannot be opened or does not answer an information request;
// entries of other kinds are left as they are. It uses the library's single current connection, so
// run it before connecting for real work.
void ProbeReaders(std::vector<ReaderEntry>& readers, const std::string& mode) {
    for (ReaderEntry& r : readers) {
        if (r.kind != "serial")
            continue;
        std::uint8_t info[RF_DEV_INFO_SIZE];
        std::int32_t length = 0;
        // The information request is skipped when connecting fails, as || stops at the first true
        // operand.
        r.silent = RF_ConnectDev(r.index, mode.c_str(), RF_PROTOCOL_QM318) != RF_OK ||
                   RF_DevInfo(info, &length) != RF_OK;
        RF_DisconnectDev();
    }
}

// Without a wish, a lone reader is taken and several are an error. Otherwise an index in the list
// wins, then an exact path or name.
ReaderEntry ChooseReader(const std::vector<ReaderEntry>& readers, const std::string& wanted) {
    if (readers.empty())
        throw Failure(kExitReader,
                      "no reader found (serial ports, HID readers, "
                      "LUMARC_SERIAL_PORTS and LUMARC_HID_SOCKETS)");
    if (wanted.empty()) {
        if (readers.size() == 1)
            return readers[0];
        throw Failure(
            kExitUsage,
            "more than one reader; choose one with --reader INDEX|PATH|NAME:" + Listing(readers));
    }
    // An empty string would pass this test too, but it has been dealt with above.
    const bool isIndex =
        std::all_of(wanted.begin(), wanted.end(), [](unsigned char c) { return std::isdigit(c); });
    if (isIndex) {
        // Digit by digit: an index too long for any integer is simply not in the list.
        std::size_t index = 0;
        for (char c : wanted) {
            index = index * 10 + static_cast<std::size_t>(c - '0');
            // Stopping as soon as the value leaves the list keeps it from overflowing. With three
            // readers, "12" stops at 12 and is rejected, while "002" still gives 2.
            if (index >= readers.size())
                break;
        }
        if (index < readers.size())
            return readers[index];
    }
    // Digits that are no valid index still get here, so a reader whose path or name is a number
    // can be found.
    for (const ReaderEntry& r : readers)
        if (r.path == wanted || r.name == wanted)
            return r;
    // An index out of range is a usage error; an unknown path or name is reported as a missing
    // reader.
    if (isIndex)
        throw Failure(kExitUsage, "--reader " + cards::QuoteForMessage(wanted) +
                                      " is no index of the readers:" + Listing(readers));
    throw Failure(kExitReader, "no reader " + cards::QuoteForMessage(wanted) +
                                   "; the readers are:" + Listing(readers));
}

// Upper and lower case are equal, and both the number and the name are accepted. Anything else
// gives nullopt, and the caller decides what to report.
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
    // Text that parses to no bytes is refused as well, so callers can count on at least one byte.
    if (!bytes || bytes->empty())
        throw Failure(kExitUsage, what + " " + cards::QuoteForMessage(text) + " is not hex bytes");
    return *bytes;
}

// Each line holds "reset" or an APDU in hex, optionally followed by = and the expected status
// word. From "00A4040000 = 9xxx # select" come five APDU bytes and the expectation "9XXX". The
// first bad line ends the parse with a Failure that names the file and line.
std::vector<ScriptLine> ParseApduScript(const std::string& text, const std::string& fileName) {
    std::vector<ScriptLine> out;
    cards::LineReader in(text);
    std::string_view line;
    while (in.Next(&line)) {
        // The comment is cut off first, so an = or the word reset inside it has no effect.
        if (auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        ScriptLine entry;
        entry.line = in.Number();
        // A separate copy, because lower-casing must not touch the script text that the line still
        // refers to.
        std::string word(line.substr(line.find_first_not_of(" \t")));
        while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back())))
            word.pop_back();
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (word == "reset") {
            entry.reset = true;
            out.push_back(entry);
            continue;
        }
        std::string_view apdu = line;
        const auto where = fileName + ": line " + std::to_string(entry.line) + ": ";
        if (auto eq = line.find('='); eq != std::string_view::npos) {
            apdu = line.substr(0, eq);
            std::string sw;
            // Blanks are dropped and letters raised, so "90 00" becomes "9000", the form
            // StatusWordMatches compares.
            for (char c : line.substr(eq + 1))
                if (!std::isspace(static_cast<unsigned char>(c)))
                    sw += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // X stands for any digit. A shorter word such as "90" is refused instead of being
            // matched in part.
            if (sw.size() != 4 || sw.find_first_not_of("0123456789ABCDEFX") != std::string::npos)
                throw Failure(kExitFile, where + "expected status word " +
                                             cards::QuoteForMessage(sw) + " is not 4 hex digits");
            entry.expected = sw;
        }
        // A CR left before a line end or a comment is blank space, as a tab would be.
        while (!apdu.empty() && (apdu.back() == '\r' || apdu.back() == ' ' || apdu.back() == '\t'))
            apdu.remove_suffix(1);
        auto bytes = cards::ParseHex(apdu);
        // Four bytes are the shortest command: class, instruction and two parameters.
        if (!bytes || bytes->size() < 4)
            throw Failure(kExitFile, where + "not an APDU of at least 4 hex bytes");
        if (bytes->size() > RF_APDU_BUFFER_SIZE)
            throw Failure(kExitFile, where + "APDU longer than 512 bytes");
        entry.apdu = *bytes;
        out.push_back(entry);
    }
    // True for an empty script as well as for one made of resets only.
    if (std::none_of(out.begin(), out.end(), [](const ScriptLine& l) { return !l.reset; }))
        throw Failure(kExitFile, fileName + ": holds no APDU");
    return out;
}

std::vector<ScriptLine> LoadApduScript(const std::string& path) {
    if (path == "-") {
        std::string text;
        char piece[4096];
        // The last piece is usually short, which makes read fail although bytes arrived; the count
        // keeps them. 5000 bytes come as 4096 and then 904, and the next count of 0 ends the loop.
        while (std::cin.read(piece, sizeof piece) || std::cin.gcount() > 0) {
            text.append(piece, static_cast<std::size_t>(std::cin.gcount()));
            // Checked after each piece, so endless input is cut off at most one piece beyond the
            // limit.
            if (text.size() > cards::kMaxApduScriptBytes)
                throw Failure(kExitFile, "standard input: an APDU script of more than " +
                                             std::to_string(cards::kMaxApduScriptBytes) +
                                             " bytes");
        }
        return ParseApduScript(text, "standard input");
    }
    std::string error;
    const auto text =
        cards::ReadInputFile(path, cards::kMaxApduScriptBytes, "an APDU script", &error);
    if (!text)
        throw Failure(kExitFile, error);
    return ParseApduScript(*text, path);
}

// An expectation must be empty, which accepts anything, or four characters as ParseApduScript
// makes them. "61XX" accepts 61 10 but not 90 00.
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
    // Two bytes form one character, low byte first; an odd byte at the end is ignored.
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
            // Three bytes carry 4, 6 and 6 bits: 0x674E becomes E6 9D 8E.
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // The length is given so that the zero character belongs to the set; trailing blanks and zeros
    // are both padding. A field of nothing else becomes empty.
    const auto end = out.find_last_not_of(std::string(" \0", 2));
    return end == std::string::npos ? std::string() : out.substr(0, end + 1);
}

}  // namespace

// The pointer carries no length, so the block must cover every field in kIdTextFields.
std::vector<IdField> DecodeIdText(const std::uint8_t* block) {
    std::vector<IdField> out;
    for (const cards::IdTextField& f : cards::kIdTextFields)
        out.push_back({f.name, Utf8FromUcs2(block + f.offset, f.bytes)});
    return out;
}

namespace {

// Lists the numbers as prose: 4, 5 and 6 give "blocks 4, 5 and 6". Callers leave out an empty
// list, which would give a bare "block ".
std::string Blocks(const std::vector<int>& blocks) {
    std::string out = blocks.size() > 1 ? "blocks " : "block ";
    for (std::size_t i = 0; i < blocks.size(); ++i)
        out += (i == 0 ? "" : i + 1 == blocks.size() ? " and " : ", ") + std::to_string(blocks[i]);
    return out;
}

// "Block 5 can never be read again; blocks 5 and 6 can never be written again."
std::string LostBlocksText(const cards::TrailerWriteAssessment& risk) {
    std::string out;
    if (!risk.unreadable.empty())
        out += Blocks(risk.unreadable) + " can never be read again";
    if (!risk.unwritable.empty())
        out += (out.empty() ? "" : "; ") + Blocks(risk.unwritable) + " can never be written again";
    if (!out.empty()) {
        // Either clause can come first, so the capital is set once the sentence is complete.
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
        out += ".";
    }
    return out;
}

}  // namespace

// Explains a risky trailer in words for the user, and returns an empty string when there is no
// risk.
std::string TrailerRiskText(const cards::TrailerWriteAssessment& risk) {
    const std::string bits = cards::AccessListEntryText(risk.trailerPosition);
    const std::string bytes = cards::ToHex(risk.accessBytes.data(), risk.accessBytes.size());
    const std::string sector = std::to_string(risk.sector);
    const std::string lost = LostBlocksText(risk);
    switch (risk.risk) {
        case cards::TrailerWriteRisk::None:
            return {};
        case cards::TrailerWriteRisk::SectorLost:
            return "The access bytes " + bytes +
                   " are not a valid encoding: the inverted bits do not match the plain bits.\n"
                   "The card will block sector " +
                   sector +
                   " for good: all its blocks, key A and key B included, can never be read or "
                   "written again.";
        case cards::TrailerWriteRisk::TrailerFrozen:
            // Here the trailer itself is frozen; blocks lost on top of that are added on a line of
            // their own only if there are some.
            return "Trailer access bits C1 C2 C3 = " + bits + " make the trailer of sector " +
                   sector +
                   " unwritable for good: key A, the access bits and key B can never be changed "
                   "again, so the access conditions of all its blocks stay as written." +
                   (lost.empty() ? "" : "\n" + lost);
        case cards::TrailerWriteRisk::BlocksLost:
            return "The access bytes " + bytes + " (trailer C1 C2 C3 = " + bits +
                   ") can never be changed again in sector " + sector + ".\n" + lost;
    }
    return {};
}

// Call this before the write: it throws when the 16 bytes would do lasting harm, unless the user
// has allowed that.
void CheckTrailerWrite(const std::uint8_t* block16, int block, bool allowLock) {
    const auto risk = cards::AssessTrailerWrite(block16, cards::SectorOfBlock(block));
    if (risk.Irreversible() && !allowLock)
        throw Failure(kExitRefused, TrailerRiskText(risk) +
                                        "\nNot written; add --allow-lock to write it anyway.");
}

// Builds the 16 bytes to write from what the user typed and what the card showed when read. A
// trailer read from a card can hold a placeholder instead of a hidden key, and writing that back
// would replace the real key. A key that stays unknown therefore stops the write.
std::array<std::uint8_t, 16> TrailerToWrite(const std::uint8_t* typed16,
                                            const std::uint8_t* cardTrailer16, int block,
                                            cards::KeySlot authSlot, const cards::Key& authKey,
                                            std::vector<std::string>* notes) {
    const cards::TrailerReadBack placeholders = cards::PlaceholdersOf(cardTrailer16, authSlot);
    cards::Key typedA{}, typedB{};
    // Key A fills bytes 0 to 5 and key B bytes 10 to 15; the four bytes between them reach
    // ComposeTrailer through typed16.
    std::copy_n(typed16, 6, typedA.begin());
    std::copy_n(typed16 + 10, 6, typedB.begin());
    const cards::ResolvedTrailerKeys keys =
        cards::ResolveTrailerKeys({typedA, placeholders.keyA}, {typedB, placeholders.keyB},
                                  cards::Authentication{authSlot, authKey});
    const std::string where = "trailer block " + std::to_string(block) + " not written: ";
    const std::string typed = " is what the card shows in place of a key it hides";
    if (!keys.a.Known())
        throw Failure(kExitRefused, where + "key A unknown (" + cards::ToHex(typedA.data(), 6) +
                                        typed + "); give key A, or authenticate with key A");
    if (!keys.b.Known())
        throw Failure(kExitRefused, where + "key B unknown (" + cards::ToHex(typedB.data(), 6) +
                                        typed + "); give key B, or authenticate with key B");
    // The user is told when a key was filled in from the authentication and not taken from the
    // typed bytes.
    for (const auto& [key, name] : {std::pair{&keys.a, "key A"}, std::pair{&keys.b, "key B"}})
        if (key->origin == cards::KeyOrigin::Authenticated)
            notes->push_back(std::string(name) + " kept as the key that authenticated (" +
                             cards::ToHex(key->key.data(), 6) + ")");
    return cards::ComposeTrailer(keys, typed16);
}

}  // namespace lumarc_cli
