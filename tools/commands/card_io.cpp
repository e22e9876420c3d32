#include "card_io.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "cli_support.h"
#include "hex_text.h"
#include "output.h"
#include "platform.h"

namespace lumarc_cli::commands {

TypeACardInfo FindCard(std::uint32_t mode) {
    TypeACardInfo info{};
    Check(RF_14443A_Find(mode, &info), "finding a card");
    return info;
}

std::string UidHex(const TypeACardInfo& info) {
    return cards::ToHex(info.uid, std::min<int>(info.uidLength, sizeof info.uid));
}

std::optional<cards::DumpFormat> FormatArgument(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    if (text == "bin" || text == "mfd")
        return cards::DumpFormat::Binary;
    if (text == "eml")
        return cards::DumpFormat::Text;
    if (text == "json")
        return cards::DumpFormat::Json;
    throw Failure(kExitUsage, "--format \"" + text + "\" is not bin, eml or json");
}

void SaveDump(const Session& session, const cards::CardDump& dump, const std::string& output,
              const std::string& format, bool unknownAsZeros) {
    auto f = FormatArgument(format);
    if (!f && output.empty())
        f = session.Json() ? cards::DumpFormat::Json : cards::DumpFormat::Text;
    if (const auto chosen = f ? f : cards::FormatFromPath(output)) {
        if (std::string fault = cards::UnknownBlocksFault(dump, *chosen, unknownAsZeros);
            !fault.empty())
            throw Failure(kExitFile,
                          (output.empty() ? "" : output + ": ") + fault + " (--unknown-as-zeros)");
    }
    if (output.empty()) {
        std::cout << cards::SerializeDump(dump, *f);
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
    auto dump = cards::ReadDumpFile(path, type, &error, FormatArgument(format));
    if (!dump)
        throw Failure(kExitFile, error);
    return *dump;
}

void CheckDumpDestination(const std::string& output, const std::string& format) {
    if (FormatArgument(format) || output.empty())
        return;
    if (!cards::FormatFromPath(output))
        throw Failure(kExitUsage, "\"" + output +
                                      "\": unknown dump format (name it .bin, .mfd, .eml or "
                                      ".json, or give --format)");
    const auto slash = output.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : output.substr(0, slash);
    if (!IsFolder(folder))
        throw Failure(kExitFile, output + ": the folder " + folder + " does not exist");
    // The file is written beside itself and renamed: the folder must take new files.
    if (!FolderTakesNewFiles(folder))
        throw Failure(kExitFile, output + ": the folder " + folder + " is not writable");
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
    const cards::Outcome outcome = read(&dump, session.MakeControl());
    if (!outcome.ok())
        return Finish(outcome);
    SaveDump(session, dump, output, format, unknownAsZeros);
    return Finish(outcome);
}

void DefineDumpCommand(
    CLI::App* command, Session& session,
    std::function<cards::Outcome(cards::CardDump*, const cards::Control&)> read) {
    struct Options {
        std::string output;
        std::string format;
    };
    auto o = std::make_shared<Options>();
    command->add_option("-o,--output", o->output, "dump file; stdout when left out");
    command->add_option("--format", o->format, "bin, eml or json");
    session.OnRun(command, [o, read = std::move(read), &session] {
        return ReadAndSaveDump(session, read, o->output, o->format);
    });
}

}  // namespace lumarc_cli::commands
