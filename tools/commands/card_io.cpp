/*
 * Moves card dumps between a card, a file and stdout, and ends restores, for the commands that
 * share these steps. A dump run goes through CheckDumpDestination, Session::Connect, the caller's
 * read function and SaveDump in that order, so a bad format or folder is told before the reader is
 * opened. Failures in arguments and files are thrown as Failure with an exit status, while the
 * Outcome of a card operation goes to Finish, whose result is returned. When an operation stops
 * early, the blocks it did reach are worked out from dump.known or from the RestoreReport.
 */
#include "card_io.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "cli_support.h"
#include "hex_text.h"
#include "input_file.h"
#include "message_text.h"
#include "output.h"
#include "platform.h"

namespace lumarc_cli::commands {

namespace {

// What a dump's numbers count: an Ultralight's are pages.
std::string UnitOf(const cards::CardDump& dump) {
    return dump.type == cards::CardType::Ultralight ? "page" : "block";
}

// Blocks of the card a restore that stopped never came to: neither written, left out nor failed.
std::vector<int> NotReached(const cards::RestoreReport& report, const cards::CardDump& dump) {
    // One flag for each block of the dump. The report's block numbers index it unchecked, so the
    // report must come from a restore of this same dump. With 4 blocks, written {0, 1} and failed
    // {2}, the result is {3}.
    std::vector<bool> told(dump.known.size(), false);
    for (int b : report.written)
        told[b] = true;
    for (const auto* list : {&report.skipped, &report.failed})
        for (const auto& e : *list)
            told[e.block] = true;
    std::vector<int> out;
    for (std::size_t b = 0; b < told.size(); ++b)
        if (!told[b])
            out.push_back(static_cast<int>(b));
    return out;
}

// `stopped`: the restore ended early (interrupt, card or reader gone); the blocks it never came
// to are named too.
void PrintRestoreReport(const Session& session, cards::RestoreReport report,
                        const cards::CardDump& dump, bool dryRun, bool stopped) {
    // The report is taken by value, so this sort leaves the caller's list in the order of writing.
    std::sort(report.written.begin(), report.written.end());
    const std::vector<int> notReached = stopped ? NotReached(report, dump) : std::vector<int>{};
    // A dump without a UID has nothing to compare, so it counts as not different.
    const bool uidDiffers = !dump.uid.empty() && dump.uid != report.cardUid;
    const std::string unit = UnitOf(dump);
    if (session.Json()) {
        // The unit is also the JSON key: an Ultralight entry has "page" and any other card's has
        // "block".
        auto entries = [&unit](const std::vector<cards::RestoreReport::Entry>& list) {
            json out = json::array();
            for (const auto& e : list)
                out.push_back({{unit, e.block}, {"reason", e.reason}});
            return out;
        };
        // Empty lists are still emitted as arrays. A dry run renames "written" to "toWrite", so a
        // script cannot take a plan for a finished write.
        Emit({{"dryRun", dryRun},
              {"cardUid", cards::ToHex(report.cardUid)},
              {"dumpUid", cards::ToHex(dump.uid)},
              {"uidDiffers", uidDiffers},
              {dryRun ? "toWrite" : "written", report.written},
              {"skipped", entries(report.skipped)},
              {"failed", entries(report.failed)},
              {"notReached", notReached}});
        return;
    }
    if (uidDiffers)
        std::cout << "card UID " << cards::ToHex(report.cardUid) << " differs from the dump's "
                  << cards::ToHex(dump.uid) << "\n";
    std::cout << (dryRun ? "to write: " : "written: ")
              << (report.written.empty() ? "nothing" : BlockRuns(report.written, unit)) << "\n";
    // Blocks that share a reason are told on one line rather than one line each.
    for (const auto& [reason, blocks] : cards::GroupByReason(report.skipped))
        std::cout << (dryRun ? "to skip: " : "not written: ") << BlockRuns(blocks, unit) << ": "
                  << reason << "\n";
    for (const auto& [reason, blocks] : cards::GroupByReason(report.failed))
        std::cout << "failed: " << BlockRuns(blocks, unit) << ": " << reason << "\n";
    if (!notReached.empty())
        std::cout << "not reached: " << BlockRuns(notReached, unit)
                  << ": the restore stopped first\n";
}
constexpr const char* kMctMifareOnly = "a MIFARE Classic Tool dump holds MIFARE One cards only";
}  // namespace

TypeACardInfo FindCard(std::uint32_t mode) {
    TypeACardInfo info{};
    // Check throws on any non-zero status, so the info is returned only when a card was found.
    Check(RF_14443A_Find(mode, &info), "finding a card");
    return info;
}

std::string UidHex(const TypeACardInfo& info) {
    // The length is capped at the size of the uid array, so a larger reported length cannot make
    // ToHex read past it.
    return cards::ToHex(info.uid, std::min<int>(info.uidLength, sizeof info.uid));
}

std::optional<cards::DumpFormat> FormatArgument(const std::string& text) {
    // Empty means "not given" and is no error; callers then go by the file name or a default.
    if (text.empty())
        return std::nullopt;
    // The match is exact and in lower case: "mfd" is a second name for "bin", while "BIN" ends in
    // the usage Failure below.
    if (text == "bin" || text == "mfd")
        return cards::DumpFormat::Binary;
    if (text == "eml")
        return cards::DumpFormat::Text;
    if (text == "json")
        return cards::DumpFormat::Json;
    if (text == "pm3")
        return cards::DumpFormat::ProxmarkJson;
    if (text == "mct")
        return cards::DumpFormat::Mct;
    throw Failure(kExitUsage, "--format " + cards::QuoteForMessage(text) +
                                  " is not bin, eml, json, pm3 or mct");
}

void SaveDump(const Session& session, const cards::CardDump& dump, const std::string& output,
              const std::string& format, bool unknownAsZeros) {
    auto f = FormatArgument(format);
    // Only stdout gets a default here. With a file name and no --format, `f` stays empty and
    // `chosen` comes from the name.
    if (!f && output.empty())
        f = session.Json() ? cards::DumpFormat::Json : cards::DumpFormat::Text;
    const auto chosen = f ? f : cards::FormatFromPath(output);
    if (chosen) {
        // A fault ends the run before any output is made, while a note further down only warns and
        // the dump is still written.
        if (std::string fault = cards::UnknownBlocksFault(dump, *chosen, unknownAsZeros);
            !fault.empty())
            throw Failure(kExitFile,
                          (output.empty() ? "" : output + ": ") + fault + " (--unknown-as-zeros)");
        if (chosen == cards::DumpFormat::Mct && !cards::IsMifareOne(dump.type))
            throw Failure(kExitUsage, kMctMifareOnly);
        if (std::string note = cards::UnknownBlocksNote(dump, *chosen, unknownAsZeros);
            !note.empty())
            Warn((output.empty() ? "" : output + ": ") + note);
    }
    if (output.empty()) {
        // `f` is set whenever the output is empty, by --format or by the default above, so
        // dereferencing it is valid here.
        PrintDocument(cards::SerializeDump(dump, *f, unknownAsZeros));
        return;
    }
    std::string error;
    if (!cards::WriteDumpFile(output, dump, &error, f, unknownAsZeros))
        throw Failure(kExitFile, error);
    std::cerr << "lumarc: " << cards::CardTypeTitle(dump.type) << " " << cards::ToHex(dump.uid)
              << ": " << dump.BlockCount() << " blocks written to " << output << "\n";
}

cards::CardDump LoadDump(const std::string& path, cards::CardType type, const std::string& format) {
    std::string error;
    // The format is parsed before the file is read, so an unknown --format is a usage Failure, and
    // a file that cannot be read is a file Failure.
    auto dump = cards::ReadDumpFile(path, type, &error, FormatArgument(format));
    if (!dump)
        throw Failure(kExitFile, error);
    return *dump;
}

void CheckDumpDestination(const std::string& output, const std::string& format) {
    // Parsed before the test for stdout, so that a wrong --format is refused there too.
    const auto chosen = FormatArgument(format);
    if (output.empty())
        return;
    if (!chosen && !cards::FormatFromPath(output))
        throw Failure(kExitUsage, "\"" + output +
                                      "\": unknown dump format (name it .bin, .mfd, .eml, .json "
                                      "or .mct, or give --format)");
    CheckOutputFolder(output);
}

void CheckOutputFolder(const std::string& output) {
    const std::string folder = cards::FolderOf(output);
    if (!IsFolder(folder))
        throw Failure(kExitFile, output + ": the folder " + folder + " does not exist");
    // The file is written beside itself and renamed: the folder must take new files.
    if (!FolderTakesNewFiles(folder))
        throw Failure(kExitFile, output + ": the folder " + folder + " is not writable");
    // The folder part can pass both tests while the whole path names an existing folder, which a
    // renamed file cannot replace.
    if (IsFolder(output))
        throw Failure(kExitFile, output + " is a folder");
}

int ReadAndSaveDump(
    Session& session,
    const std::function<cards::Outcome(cards::CardDump*, const cards::Control&)>& read,
    const std::string& output, const std::string& format, bool unknownAsZeros) {
    CheckDumpDestination(output, format);
    session.Connect();
    cards::CardDump dump;
    // The dump is filled in place, so blocks read before a stop can still be listed below.
    const cards::Outcome outcome = read(&dump, session.MakeControl());
    if (!outcome.ok()) {
        // Stopped half-way (interrupt, card or reader gone): what was read is said, and no
        // file is written, neither under its name nor as a part.
        std::vector<int> read;
        for (std::size_t b = 0; b < dump.known.size(); ++b)
            if (dump.known[b])
                read.push_back(static_cast<int>(b));
        // An empty `known` means the read stopped before the dump had any blocks, so only Finish
        // speaks.
        if (!dump.known.empty())
            std::cerr << "lumarc: the dump stopped; read: "
                      << (read.empty() ? "nothing" : BlockRuns(read, UnitOf(dump)))
                      << "; nothing saved\n";
        return Finish(outcome);
    }
    SaveDump(session, dump, output, format, unknownAsZeros);
    return Finish(outcome);
}

void DefineDumpCommand(
    CLI::App* command, Session& session,
    std::function<cards::Outcome(cards::CardDump*, const cards::Control&)> read) {
    struct Options {
        std::string output;
        std::string format;
        bool unknownAsZeros = false;
    };
    // Parsing fills these options and the action reads them after this function has returned, so
    // the lambda shares ownership. The session is held by reference and must outlive the command.
    auto o = std::make_shared<Options>();
    command->add_option("-o,--output", o->output, "dump file; stdout when left out");
    command->add_option("-f,--format", o->format, kFormatHelp);
    command->add_flag("--unknown-as-zeros", o->unknownAsZeros, kUnknownAsZerosHelp);
    session.OnRun(command, [o, read = std::move(read), &session] {
        // These cards have no sectors for a MIFARE Classic Tool file: said before the card.
        const auto chosen =
            o->format.empty() ? cards::FormatFromPath(o->output) : FormatArgument(o->format);
        if (chosen == cards::DumpFormat::Mct)
            throw Failure(kExitUsage, kMctMifareOnly);
        return ReadAndSaveDump(session, read, o->output, o->format, o->unknownAsZeros);
    });
}

int FinishRestore(const Session& session, const cards::CardDump& dump,
                  const cards::Outcome& outcome, const cards::RestoreReport& report,
                  const std::string& what, bool dryRun) {
    // What was written is told also when the restore stopped half-way.
    if (!report.cardUid.empty())
        PrintRestoreReport(session, report, dump, dryRun, !outcome.ok());
    // A dry run that completes returns kExitOk without asking Finish, so blocks it would skip do
    // not change the exit status.
    if (dryRun) {
        if (!outcome.ok())
            return Finish(outcome);
        std::cerr << "lumarc: dry run, nothing written\n";
        return kExitOk;
    }
    const int status = Finish(outcome);
    // Any status other than kExitOk gets the second closing line, even when some blocks were
    // written.
    if (status == kExitOk)
        std::cerr << "lumarc: " << what << " restored onto the card\n";
    else
        std::cerr << "lumarc: " << what << ": parts not written onto the card (see above)\n";
    return status;
}

}  // namespace lumarc_cli::commands
