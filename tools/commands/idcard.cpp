// The resident identity card: text fields and photo, over protocol 2.
#include <algorithm>
#include <iostream>
#include <memory>

#include "cli_support.h"
#include "commands.h"
#include "output.h"
#include "private_file.h"

namespace lumarc_cli::commands {

namespace {

// An empty path means that no photo file is written.
struct ReadOptions {
    std::string photo;
};

int Read(Session& session, const ReadOptions& o) {
    session.Connect(RF_PROTOCOL_ID_READER);
    std::uint8_t text[RF_IDCARD_TEXT_SIZE];
    std::uint8_t photo[RF_IDCARD_PHOTO_SIZE];
    std::int32_t photoLength = 0;
    // Check throws on failure, so a card that was not read leaves no photo file and prints no
    // fields.
    Check(RF_IDCard_ReadInfo(text, photo, &photoLength), "reading the identity card");
    if (!o.photo.empty()) {
        // The holder's photo: the owner's eyes only, as the console keeps it.
        std::string error;
        // Keeps the view inside the buffer whatever length was reported: -1 becomes 0 and gives an
        // empty file, and a length above the buffer size becomes that size. The photo_bytes
        // printed later is the length as reported, not this one.
        const auto length = std::clamp<std::int32_t>(photoLength, 0, sizeof photo);
        const std::string_view bytes(reinterpret_cast<const char*>(photo),
                                     static_cast<std::size_t>(length));
        if (!cards::WritePrivateFile(o.photo, bytes, &error))
            throw Failure(kExitFile, error);
    }
    const auto fields = DecodeIdText(text);
    if (session.Json()) {
        json j;
        // JSON keeps empty fields, so its keys do not depend on the card's content; the text
        // output below leaves them out.
        for (const IdField& f : fields)
            j[f.name] = f.value;
        j["photo_bytes"] = photoLength;
        Emit(j);
    } else {
        for (const IdField& f : fields)
            if (!f.value.empty())
                std::cout << f.name << ": " << f.value << "\n";
        std::cout << "photo_bytes: " << photoLength << "\n";
    }
    return kExitOk;
}

void DefineRead(CLI::App* command, Session& session) {
    // Shared with the action, which runs after this function has returned.
    auto o = std::make_shared<ReadOptions>();
    command->add_option("--photo", o->photo, "write the encoded photo to FILE");
    session.OnRun(command, [o, &session] { return Read(session, *o); });
}

const Command kIdCardCommands[] = {
    {"read", "text fields and photo", DefineRead},
};

}  // namespace

void AddIdCardCommands(CLI::App& app, Session& session) {
    auto* id = app.add_subcommand("id", "the resident identity card (protocol 2 by default)");
    // Exactly one verb must follow, so "id" alone is a parse error.
    id->require_subcommand(1);
    AddCommandTable(id, session, kIdCardCommands);
}

}  // namespace lumarc_cli::commands
