// What several command groups share: finding a Type A card, and dump files in and out.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "card_dump.h"
#include "card_ops.h"
#include "lumarc.h"
#include "session.h"

namespace lumarc_cli::commands {

constexpr std::uint32_t kFindMode = 1;

// The card in the field, or a Failure.
TypeACardInfo FindCard(std::uint32_t mode = kFindMode);
std::string UidHex(const TypeACardInfo& info);

inline constexpr const char* kFormatHelp =
    "bin, eml, json (lumarc's), pm3 (Proxmark3 JSON) or mct (MIFARE Classic Tool); default: "
    "from the file name";
inline constexpr const char* kUnknownAsZerosHelp =
    "bin, eml, pm3: write blocks that were not read as zeros (the file then cannot tell them "
    "from read zeros, and a restore writes them)";

// --format: nullopt when empty (the file name decides), else a usage Failure when unknown.
std::optional<cards::DumpFormat> FormatArgument(const std::string& text);

// A dump goes to the file, or to stdout: JSON with --json, else one block a line. A dump that
// misses blocks goes into a binary file only with `unknownAsZeros`; into a text or Proxmark3
// file with a warning saying what the other tools make of it.
void SaveDump(const Session& session, const cards::CardDump& dump, const std::string& output,
              const std::string& format, bool unknownAsZeros = false);

// The output's format and folder, before the card is touched: a usage Failure for a format no
// file name or --format gives, a file Failure for a folder that cannot take the file.
void CheckDumpDestination(const std::string& output, const std::string& format);

// A file Failure when the folder of `output` cannot take a new file, or `output` is a folder.
void CheckOutputFolder(const std::string& output);

cards::CardDump LoadDump(const std::string& path, cards::CardType type, const std::string& format);

// Reads the card in the field with `read` and saves what it read as `output` in `format`;
// nothing is saved when the read fails. The destination is checked before the reader is opened.
int ReadAndSaveDump(
    Session& session,
    const std::function<cards::Outcome(cards::CardDump*, const cards::Control&)>& read,
    const std::string& output, const std::string& format, bool unknownAsZeros = false);

// A dump command's options (-o, --format) and its run: ReadAndSaveDump with `read`.
void DefineDumpCommand(CLI::App* command, Session& session,
                       std::function<cards::Outcome(cards::CardDump*, const cards::Control&)> read);

// The end of a restore: what became of every block (pages of an Ultralight), also when it
// stopped half-way, then the run's exit status. `what` names the dump in the closing line.
int FinishRestore(const Session& session, const cards::CardDump& dump,
                  const cards::Outcome& outcome, const cards::RestoreReport& report,
                  const std::string& what, bool dryRun = false);

}  // namespace lumarc_cli::commands
