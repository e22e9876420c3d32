// The reader itself: listing, information, parameters, buzzer and LEDs, raw commands, and
// finding a Type A card.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "card_io.h"
#include "cli_support.h"
#include "commands.h"
#include "hex_text.h"
#include "message_text.h"
#include "output.h"
#include "reader_parameters.h"

namespace lumarc_cli::commands {

namespace {

// ---- list ----

struct ListOptions {
    bool all = false;
};

// Serial ports where no reader answers are left out (with --all: shown as silent); HID readers
// are known by their vendor and product.
int List(const Session& session, const ListOptions& o) {
    auto readers = ListReaders();
    ProbeReaders(readers, session.Mode());
    if (!o.all)
        readers.erase(std::remove_if(readers.begin(), readers.end(),
                                     [](const ReaderEntry& r) { return r.silent; }),
                      readers.end());
    if (readers.empty())
        Warn("no reader found");
    if (session.Json()) {
        json list = json::array();
        for (const auto& r : readers)
            list.push_back({{"index", r.index},
                            {"kind", r.kind},
                            {"path", r.path},
                            {"name", r.name},
                            {"answers", !r.silent}});
        Emit({{"readers", list}});
    } else {
        for (const auto& r : readers)
            std::cout << r.index << "\t" << r.kind << "\t" << r.path << "\t" << r.name
                      << (r.silent ? "\tno reader answers" : "") << "\n";
    }
    return readers.empty() ? kExitReader : kExitOk;
}

void DefineList(CLI::App* command, Session& session) {
    auto o = std::make_shared<ListOptions>();
    command->add_flag("--all", o->all, "also the serial ports where no reader answers");
    session.OnRun(command, [o, &session] { return List(session, *o); });
}

// ---- info ----

int Info(Session& session) {
    session.Connect();
    std::uint8_t text[RF_DEV_INFO_SIZE];
    std::int32_t length = 0;
    Check(RF_DevInfo(text, &length), "reading the reader information");
    std::string info(reinterpret_cast<char*>(text), static_cast<std::size_t>(length));
    if (auto zero = info.find('\0'); zero != std::string::npos)
        info.resize(zero);
    if (session.Json())
        Emit({{"info", info}});
    else
        std::cout << info << "\n";
    return kExitOk;
}

void DefineInfo(CLI::App* command, Session& session) {
    session.OnRun(command, [&session] { return Info(session); });
}

// ---- params ----

constexpr int kSettableParams = 6;

std::string ParamOption(int index) {
    std::string name = std::string("--") + cards::kParameterNames[index];
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

struct ParamsOptions {
    CLI::App* set = nullptr;  // "params set", parsed when fields are to change
    int fields[kSettableParams] = {};
    std::string record;
};

void PrintParams(const Session& session, const std::uint8_t* record, int length) {
    if (session.Json()) {
        json j;
        j["record"] = cards::ToHex(record, length);
        for (int i = 0; i < length && i < cards::kParameterRecordSize; ++i)
            j[cards::kParameterNames[i]] = record[i];
        Emit(j);
        return;
    }
    for (int i = 0; i < length && i < cards::kParameterRecordSize; ++i)
        std::cout << cards::kParameterNames[i] << ": " << static_cast<int>(record[i]) << "\n";
}

int Params(Session& session, const std::map<int, int>& changes, const std::string& recordHex,
           bool set) {
    session.Connect();
    std::uint8_t record[RF_DEV_PARA_SIZE];
    std::int32_t length = 0;
    Check(RF_DevGetPara(record, &length), "reading the parameters");
    if (!set) {
        PrintParams(session, record, length);
        return kExitOk;
    }
    if (!recordHex.empty()) {
        const auto bytes = HexArgument(recordHex, "record");
        if (bytes.size() != 8)
            throw Failure(kExitUsage,
                          "record " + cards::QuoteForMessage(recordHex) + " is not 8 bytes");
        std::copy(bytes.begin(), bytes.end(), record);
        length = 8;
    }
    if (length != 8)
        throw Failure(kExitRefused, "the reader's parameter record has " + std::to_string(length) +
                                        " bytes, not 8");
    for (const auto& [index, value] : changes)
        record[index] = static_cast<std::uint8_t>(value);
    std::int32_t sent = 8;
    Check(RF_DevSetPara(record, &sent), "writing the parameters");
    PrintParams(session, record, sent);
    return kExitOk;
}

void DefineParams(CLI::App* command, Session& session) {
    auto o = std::make_shared<ParamsOptions>();
    o->set = command->add_subcommand("set", "change fields of the parameter record");
    for (int i = 0; i < kSettableParams; ++i)
        o->set->add_option(ParamOption(i), o->fields[i], "0 to 255")->check(CLI::Range(0, 255));
    o->set->add_option("--record", o->record, "the whole 8-byte record in hex");
    session.OnRun(command, [o, &session] {
        std::map<int, int> changes;
        for (int i = 0; i < kSettableParams; ++i)
            if (o->set->count(ParamOption(i)) > 0)
                changes[i] = o->fields[i];
        const bool set = o->set->parsed();
        if (set && changes.empty() && o->record.empty())
            throw Failure(kExitUsage, "params set needs a field to change or --record");
        return Params(session, changes, o->record, set);
    });
}

// ---- beep ----

struct BeepOptions {
    int control = 0x40;
    int pattern = 0x02;
};

int Beep(Session& session, const BeepOptions& o) {
    session.Connect();
    Check(RF_DevBeepLed(o.control, o.pattern), "beep");
    return kExitOk;
}

void DefineBeep(CLI::App* command, Session& session) {
    auto o = std::make_shared<BeepOptions>();
    command->add_option("--control", o->control, "control byte (0x40 beep, 0x01-0x08 LEDs)")
        ->check(CLI::Range(0, 255));
    command->add_option("--pattern", o->pattern, "pattern byte")->check(CLI::Range(0, 255));
    session.OnRun(command, [o, &session] { return Beep(session, *o); });
}

// ---- raw ----

struct RawOptions {
    std::string hex;
};

int Raw(Session& session, const RawOptions& o) {
    const auto request = HexArgument(o.hex, "request");
    session.Connect();
    std::vector<std::uint8_t> reply(2560);
    std::int32_t length = 0;
    Check(RF_Data_Transcive(request.data(), static_cast<std::int32_t>(request.size()), reply.data(),
                            &length),
          "raw command");
    const std::string out = cards::ToHex(reply.data(), static_cast<std::size_t>(length));
    if (session.Json())
        Emit({{"reply", out}});
    else
        std::cout << out << "\n";
    return kExitOk;
}

void DefineRaw(CLI::App* command, Session& session) {
    auto o = std::make_shared<RawOptions>();
    command->add_option("HEX", o->hex, "command and data in hex")->required();
    session.OnRun(command, [o, &session] { return Raw(session, *o); });
}

// ---- find ----

struct FindOptions {
    bool watch = false;
    int mode = kFindMode;
};

json CardJson(const TypeACardInfo& info) {
    auto type = cards::TypeACardType(info.sak);
    // The reader hands the ATQA over in the order it came over the air, low byte first; shown
    // most significant byte first, as nfc-list and the Proxmark3 client show it (0004 for a
    // MIFARE One 1K).
    const std::uint8_t atqa[2] = {info.atqa[1], info.atqa[0]};
    return {{"uid", UidHex(info)},
            {"atqa", cards::ToHex(atqa, 2)},
            {"sak", cards::ToHex(&info.sak, 1)},
            {"type", type ? cards::CardTypeName(*type) : "typeA"}};
}

void PrintCard(const Session& session, const TypeACardInfo& info, const char* event = nullptr) {
    json j = CardJson(info);
    if (session.Json()) {
        if (event != nullptr)
            j["event"] = event;
        std::cout << j.dump() << "\n";
        return;
    }
    std::cout << "uid: " << j["uid"].get<std::string>()
              << "\natqa: " << j["atqa"].get<std::string>()
              << "\nsak: " << j["sak"].get<std::string>()
              << "\ntype: " << j["type"].get<std::string>() << "\n";
}

int Find(Session& session, const FindOptions& o) {
    session.Connect();
    if (!o.watch) {
        PrintCard(session, FindCard(o.mode));
        return kExitOk;
    }
    // One line each time a card arrives or leaves, until interrupted.
    std::string present;
    while (!session.Interrupted()) {
        TypeACardInfo info{};
        const std::uint32_t status = RF_14443A_Find(o.mode, &info);
        if (status != 0 && status != RF_NO_CARD)
            Check(status, "finding a card");
        NoteReaderAnswered();
        const std::string uid = status == 0 ? UidHex(info) : "";
        if (uid != present) {
            if (!present.empty())
                std::cout << (session.Json() ? json{{"event", "removed"}, {"uid", present}}.dump()
                                             : "removed: " + present)
                          << "\n";
            if (!uid.empty())
                PrintCard(session, info, "arrived");
            std::cout.flush();
            present = uid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Watching ends only by an interrupt, which ends every command alike.
    return kExitCancelled;
}

void DefineFind(CLI::App* command, Session& session) {
    auto o = std::make_shared<FindOptions>();
    command->add_flag("--watch", o->watch, "report cards arriving and leaving until interrupted");
    command->add_option("--request-mode", o->mode, "the reader's request mode (default 1)")
        ->check(CLI::Range(0, 255));
    session.OnRun(command, [o, &session] { return Find(session, *o); });
}

const Command kReaderCommands[] = {
    {"list", "list the readers that answer: index, kind, path, name", DefineList},
    {"info", "the reader's information text", DefineInfo},
    {"params", "show the reader's parameters, or set them", DefineParams},
    {"beep", "sound the buzzer and set the LEDs", DefineBeep},
    {"raw", "send a raw reader command (command byte first)", DefineRaw},
    {"find", "find an ISO14443A card: UID, ATQA, SAK", DefineFind},
};

}  // namespace

void AddReaderCommands(CLI::App& app, Session& session) {
    AddCommandTable(&app, session, kReaderCommands);
}

}  // namespace lumarc_cli::commands
