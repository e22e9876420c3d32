// Pieces of the command-line tool that need no argument parser: exit statuses, failures as
// exceptions, choosing and opening the reader, APDU scripts and identity-card text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "access_conditions.h"
#include "card_dump.h"

namespace lumarc_cli {

// Exit statuses, one per failure class (documented in the man page).
enum Exit : int {
    kExitOk = 0,
    kExitRefused = 1,  // the reader or the card refused, or the card is not the one needed
    kExitUsage = 2,    // bad arguments
    kExitNoCard = 3,   // no card answered
    kExitReader = 4,   // no reader, the reader cannot be opened, or the link failed
    kExitFile = 5,     // a file cannot be read or written, or is not what it should be
    kExitPartial = 6,  // done, but parts left out (sectors no key opens, locked blocks)
    kExitCheck = 7,    // an APDU script's expected status word differed
    kExitCancelled = 130,
};

// A failure that ends the program: `message` goes to stderr after "lumarc: ".
struct Failure : std::runtime_error {
    Failure(int exitStatus, const std::string& message)
        : std::runtime_error(message), exit(exitStatus) {}
    int exit;
};

// Exit status for a library or card-operation status.
int ExitForStatus(std::uint32_t status);

// Throws a Failure "what: 0x00FF: Not find any Card!" when status is not 0. A time-out on the
// first exchange after NoteConnected says that no reader answered on that port instead.
void Check(std::uint32_t status, const std::string& what);

// The port just opened: until an exchange gets an answer, silence is blamed on the port (an
// on-board UART with no reader behind it), not on a card.
void NoteConnected(const std::string& path);
// An exchange that did not go through Check got an answer from the reader.
void NoteReaderAnswered();

struct ReaderEntry {
    std::uint32_t index;
    std::string kind;  // "serial" or "hid"
    std::string path;
    std::string name;
    bool silent = false;  // a serial port on which no reader answered (ProbeReaders)
};

// Scans and lists the readers.
std::vector<ReaderEntry> ListReaders();

// Asks each serial port of `readers` for the reader's information (line setting `mode`) and
// marks those where nothing answered as silent: an on-board UART is listed like a reader.
void ProbeReaders(std::vector<ReaderEntry>& readers, const std::string& mode);

// The reader `wanted` names (an index, a path or a name), or the only reader when it is empty.
// Throws a Failure listing the readers when there is none, several, or no match (a usage
// Failure for an index beyond the list, however long).
ReaderEntry ChooseReader(const std::vector<ReaderEntry>& readers, const std::string& wanted);

// "1", "qm318", "2", "id", "id-reader" (any case); nullopt otherwise.
std::optional<int> ParseProtocol(const std::string& text);

// Hex bytes of a command-line argument, or a usage Failure naming `what`.
std::vector<std::uint8_t> HexArgument(const std::string& text, const std::string& what);

// One line of an APDU script: "APDU [= SW]", '#' comments. Expected digits may be 'X' (any).
struct ScriptLine {
    int line = 0;
    std::vector<std::uint8_t> apdu;
    std::string expected;  // 4 upper-case hex digits or X, empty when none
    bool reset = false;    // a "reset" line: activate the card again, no APDU
};
// LF or CRLF lines, an optional UTF-8 BOM. Throws a file Failure naming the file and the line.
std::vector<ScriptLine> ParseApduScript(const std::string& text, const std::string& fileName);
// Reads the script file (a regular file of at most cards::kMaxApduScriptBytes; "-" standard
// input, as much) and parses it.
std::vector<ScriptLine> LoadApduScript(const std::string& path);
bool StatusWordMatches(const std::string& expected, std::uint8_t sw1, std::uint8_t sw2);

// Fields of the identity card's 256-byte UCS-2 text block, as UTF-8 with the padding removed.
struct IdField {
    const char* name;
    std::string value;
};
std::vector<IdField> DecodeIdText(const std::uint8_t* block256);

// The English text of an irreversible trailer write: what becomes permanent, and where.
std::string TrailerRiskText(const cards::TrailerWriteAssessment& risk);

// Throws a refusal naming what would be lost when writing `block16` to trailer block `block`
// is irreversible and `allowLock` is not given.
void CheckTrailerWrite(const std::uint8_t* block16, int block, bool allowLock);

// The trailer to write for the 16 bytes the operator typed, given the trailer the card returned
// (`cardTrailer16`, read with the key that authenticated) and that key: a key typed as the card's
// placeholder for a hidden key becomes the authenticating key of the same slot; a key that stays
// unknown throws a refusal naming it. Notes on keys taken from the authentication go to `notes`.
std::array<std::uint8_t, 16> TrailerToWrite(const std::uint8_t* typed16,
                                            const std::uint8_t* cardTrailer16, int block,
                                            cards::KeySlot authSlot, const cards::Key& authKey,
                                            std::vector<std::string>* notes);

}  // namespace lumarc_cli
