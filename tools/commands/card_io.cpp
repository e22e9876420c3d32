#include "card_io.h"

#include <algorithm>
#include <iostream>

#include "cli_support.h"
#include "hex_text.h"
#include "output.h"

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
              const std::string& format) {
    auto f = FormatArgument(format);
    if (output.empty()) {
        std::cout << cards::SerializeDump(
            dump, f.value_or(session.Json() ? cards::DumpFormat::Json : cards::DumpFormat::Text));
        return;
    }
    std::string error;
    if (!cards::WriteDumpFile(output, dump, &error, f))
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

int ReadAndSaveDump(
    Session& session,
    const std::function<cards::Outcome(cards::CardDump*, const cards::Control&)>& read,
    const std::string& output, const std::string& format) {
    session.Connect();
    cards::CardDump dump;
    const cards::Outcome outcome = read(&dump, session.MakeControl());
    if (!outcome.ok())
        return Finish(outcome);
    SaveDump(session, dump, output, format);
    return Finish(outcome);
}

}  // namespace lumarc_cli::commands
