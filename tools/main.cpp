// lumarc: every reader and card operation from the command line, for scripts.
//
// Facts go to stdout, one a line (or one JSON object with --json); messages, warnings and
// progress go to stderr. The exit status says which class of failure ended the run.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "access_conditions.h"
#include "card_dump.h"
#include "card_ops.h"
#include "cli_support.h"
#include "hex_text.h"
#include "lumarc.h"
#include "lumarc_trace.h"
#include "private_file.h"
#include "serial_mode.h"
#include "status_text.h"

namespace {

using json = nlohmann::json;
using namespace lumarc_cli;
using cards::Bytes;

constexpr const char* kDefaultMode = "38400,N,8,1";
constexpr std::uint32_t kFindMode = 1;

std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
    g_interrupted = true;
}

struct Options {
    std::string reader;
    std::string protocol;
    std::string mode = kDefaultMode;
    bool json = false;
    std::string trace;
};

Options g_options;

// ---- output ----

void Emit(const json& object) {
    std::cout << object.dump(2) << "\n";
}

// Memory read back, a row per block or page: "<n>: <hex>" lines, or with --json one object
// {"<unit>s": [{"<unit>": n, "data": "<hex>"}, ...]} once all rows are in.
class HexRows {
  public:
    explicit HexRows(std::string unit) : unit_(std::move(unit)) {}

    void Add(int number, const std::string& hex) {
        if (g_options.json)
            rows_.push_back({{unit_, number}, {"data", hex}});
        else
            std::cout << number << ": " << hex << "\n";
    }

    void Finish() const {
        if (g_options.json)
            Emit({{unit_ + "s", rows_}});
    }

  private:
    std::string unit_;
    json rows_ = json::array();
};

void Warn(const std::string& text) {
    std::cerr << "lumarc: warning: " << text << "\n";
}

// Progress on stderr, only for a person watching.
cards::Control MakeControl() {
    cards::Control control;
    control.cancel = &g_interrupted;
    if (isatty(STDERR_FILENO)) {
        control.progress = [](int done, int total, const std::string& step) {
            std::cerr << "\r" << done << "/" << total << " " << step << "          ";
            if (done == total)
                std::cerr << "\n";
        };
    }
    return control;
}

// The outcome of a card operation: failure ends the run, warnings make it partial.
int Finish(const cards::Outcome& outcome) {
    if (!outcome.ok())
        throw Failure(ExitForStatus(outcome.status), outcome.message);
    for (const std::string& w : outcome.warnings)
        Warn(w);
    return outcome.warnings.empty() ? kExitOk : kExitPartial;
}

// ---- the reader ----

void Connect(int defaultProtocol = RF_PROTOCOL_QM318) {
    int protocol = defaultProtocol;
    if (!g_options.protocol.empty()) {
        auto p = ParseProtocol(g_options.protocol);
        if (!p)
            throw Failure(kExitUsage,
                          "--protocol \"" + g_options.protocol + "\" is not 1 (qm318) or 2 (id)");
        protocol = *p;
    }
    const ReaderEntry reader = ChooseReader(ListReaders(), g_options.reader);
    const std::uint32_t status = RF_ConnectDev(reader.index, g_options.mode.c_str(), protocol);
    const bool serialAskedForId =
        status == RF_ERR_PROTOCOL && protocol == RF_PROTOCOL_ID_READER && reader.kind == "serial";
    Check(status, "opening " + reader.path + " (mode " + g_options.mode + ", protocol " +
                      std::to_string(protocol) +
                      (serialAskedForId ? "; only a HID reader speaks protocol 2" : "") + ")");
}

TypeACardInfo FindCard(std::uint32_t mode = kFindMode) {
    TypeACardInfo info{};
    Check(RF_14443A_Find(mode, &info), "finding a card");
    return info;
}

std::string UidHex(const TypeACardInfo& info) {
    return cards::ToHex(info.uid, std::min<int>(info.uidLength, sizeof info.uid));
}

std::string ReadFileOrFail(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure(kExitFile, path + ": cannot read the file");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<cards::Key> Dictionary(const std::string& path) {
    if (path.empty())
        return cards::BuiltInKeys();
    std::vector<cards::Key> keys;
    std::string error;
    if (!cards::LoadKeyDictionary(path, &keys, &error))
        throw Failure(kExitFile, error);
    return keys;
}

cards::Key KeyArgument(const std::string& text) {
    auto bytes = cards::ParseHex(text);
    if (!bytes || bytes->size() != 6)
        throw Failure(kExitUsage, "--key \"" + text + "\" is not 12 hex digits");
    cards::Key key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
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

// A dump goes to the file, or to stdout: JSON with --json, else one block a line.
void SaveDump(const cards::CardDump& dump, const std::string& output, const std::string& format) {
    auto f = FormatArgument(format);
    if (output.empty()) {
        std::cout << cards::SerializeDump(
            dump, f.value_or(g_options.json ? cards::DumpFormat::Json : cards::DumpFormat::Text));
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

// ---- commands ----

int CmdList() {
    const auto readers = ListReaders();
    if (g_options.json) {
        json list = json::array();
        for (const auto& r : readers)
            list.push_back(
                {{"index", r.index}, {"kind", r.kind}, {"path", r.path}, {"name", r.name}});
        Emit({{"readers", list}});
    } else {
        for (const auto& r : readers)
            std::cout << r.index << "\t" << r.kind << "\t" << r.path << "\t" << r.name << "\n";
    }
    return kExitOk;
}

int CmdInfo() {
    Connect();
    std::uint8_t text[RF_DEV_INFO_SIZE];
    std::int32_t length = 0;
    Check(RF_DevInfo(text, &length), "reading the reader information");
    std::string info(reinterpret_cast<char*>(text), static_cast<std::size_t>(length));
    if (auto zero = info.find('\0'); zero != std::string::npos)
        info.resize(zero);
    if (g_options.json)
        Emit({{"info", info}});
    else
        std::cout << info << "\n";
    return kExitOk;
}

const char* kParamNames[] = {"baud_code",  "address",      "work_mode",    "request_time",
                             "sleep_time", "output_style", "else_value_1", "else_value_2"};

void PrintParams(const std::uint8_t* record, int length) {
    if (g_options.json) {
        json j;
        j["record"] = cards::ToHex(record, length);
        for (int i = 0; i < length && i < 8; ++i)
            j[kParamNames[i]] = record[i];
        Emit(j);
        return;
    }
    for (int i = 0; i < length && i < 8; ++i)
        std::cout << kParamNames[i] << ": " << static_cast<int>(record[i]) << "\n";
}

int CmdParams(const std::map<int, int>& changes, const std::string& recordHex, bool set) {
    Connect();
    std::uint8_t record[RF_DEV_PARA_SIZE];
    std::int32_t length = 0;
    Check(RF_DevGetPara(record, &length), "reading the parameters");
    if (!set) {
        PrintParams(record, length);
        return kExitOk;
    }
    if (!recordHex.empty()) {
        const auto bytes = HexArgument(recordHex, "record");
        if (bytes.size() != 8)
            throw Failure(kExitUsage, "record \"" + recordHex + "\" is not 8 bytes");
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
    PrintParams(record, sent);
    return kExitOk;
}

int CmdBeep(int control, int pattern) {
    Connect();
    Check(RF_DevBeepLed(control, pattern), "beep");
    return kExitOk;
}

int CmdRaw(const std::string& hex) {
    const auto request = HexArgument(hex, "request");
    Connect();
    std::vector<std::uint8_t> reply(2560);
    std::int32_t length = 0;
    Check(RF_Data_Transcive(request.data(), static_cast<std::int32_t>(request.size()), reply.data(),
                            &length),
          "raw command");
    const std::string out = cards::ToHex(reply.data(), static_cast<std::size_t>(length));
    if (g_options.json)
        Emit({{"reply", out}});
    else
        std::cout << out << "\n";
    return kExitOk;
}

json CardJson(const TypeACardInfo& info) {
    auto type = cards::TypeACardType(info.sak);
    return {{"uid", UidHex(info)},
            {"atqa", cards::ToHex(info.atqa, 2)},
            {"sak", cards::ToHex(&info.sak, 1)},
            {"type", type ? cards::CardTypeName(*type) : "typeA"}};
}

void PrintCard(const TypeACardInfo& info) {
    const json j = CardJson(info);
    if (g_options.json) {
        std::cout << j.dump() << "\n";
        return;
    }
    std::cout << "uid: " << j["uid"].get<std::string>()
              << "\natqa: " << j["atqa"].get<std::string>()
              << "\nsak: " << j["sak"].get<std::string>()
              << "\ntype: " << j["type"].get<std::string>() << "\n";
}

int CmdFind(bool watch, int mode) {
    Connect();
    if (!watch) {
        PrintCard(FindCard(mode));
        return kExitOk;
    }
    // One line each time a card arrives or leaves, until interrupted.
    std::string present;
    while (!g_interrupted) {
        TypeACardInfo info{};
        const std::uint32_t status = RF_14443A_Find(mode, &info);
        if (status != 0 && status != RF_NO_CARD)
            Check(status, "finding a card");
        const std::string uid = status == 0 ? UidHex(info) : "";
        if (uid != present) {
            if (!present.empty())
                std::cout << (g_options.json ? json{{"removed", present}}.dump()
                                             : "removed: " + present)
                          << "\n";
            if (!uid.empty())
                PrintCard(info);
            std::cout.flush();
            present = uid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return kExitOk;
}

// ---- MIFARE One ----

void CheckBlockRange(int block, int count) {
    if (block < 0 || block > 255)
        throw Failure(kExitUsage, "block " + std::to_string(block) + " is not 0 to 255");
    const int groupEnd = (block & ~3) + 4;
    if (count < 1 || block + count > groupEnd)
        throw Failure(kExitUsage, "blocks " + std::to_string(block) + " to " +
                                      std::to_string(block + count - 1) +
                                      " cross a group of four blocks");
}

void AuthenticateBlock(int block, const cards::Key& k, bool keyB) {
    FindCard();
    const int sector = memcard::SectorOfBlock(block);
    Check(RF_M1_AuthSector(cards::FirstBlockOfSector(sector), keyB ? 0x61 : 0x60, 0x80, k.data()),
          "authenticating sector " + std::to_string(sector) + " with key " + (keyB ? "B" : "A"));
}

int CmdMfRead(int block, int count, const std::string& key, bool keyB) {
    CheckBlockRange(block, count);
    const cards::Key k = KeyArgument(key);
    Connect();
    AuthenticateBlock(block, k, keyB);
    std::uint8_t data[4 * RF_M1_BLOCK_SIZE];
    Check(RF_M1_ReadBlock(block, data, count), "reading block " + std::to_string(block));
    HexRows rows("block");
    for (int i = 0; i < count; ++i)
        rows.Add(block + i, cards::ToHex(data + 16 * i, 16));
    rows.Finish();
    return kExitOk;
}

int CmdMfWrite(int block, const std::string& hex, const std::string& key, bool keyB,
               bool allowLock) {
    const auto data = HexArgument(hex, "data");
    if (data.size() % 16 != 0)
        throw Failure(kExitUsage, "data of " + std::to_string(data.size()) +
                                      " bytes is not whole blocks of 16 bytes");
    const int count = static_cast<int>(data.size() / 16);
    CheckBlockRange(block, count);
    for (int i = 0; i < count; ++i) {
        if (!memcard::IsTrailerBlock(block + i))
            continue;
        const std::string warning = memcard::TrailerWriteWarning(&data[16 * i], block + i);
        if (!warning.empty() && !allowLock)
            throw Failure(kExitRefused, warning.substr(0, warning.find("\n\n")) +
                                            "\nNot written; add --allow-lock to write it anyway.");
    }
    const cards::Key k = KeyArgument(key);
    Connect();
    AuthenticateBlock(block, k, keyB);
    Check(RF_M1_WriteBlock(block, data.data(), count), "writing block " + std::to_string(block));
    return kExitOk;
}

int CmdMfValue(const std::string& action, int block, const std::string& argument,
               const std::string& key, bool keyB) {
    static const std::vector<std::string> actions = {"init", "read", "inc", "dec", "backup"};
    if (std::find(actions.begin(), actions.end(), action) == actions.end())
        throw Failure(kExitUsage,
                      "value action \"" + action + "\" is not init, read, inc, dec or backup");
    const bool needsArgument = action != "read";
    if (needsArgument == argument.empty())
        throw Failure(kExitUsage, "value " + action + (needsArgument ? " needs " : " takes no ") +
                                      (action == "backup" ? "a target block" : "a value"));
    long long operand = 0;
    if (needsArgument) {
        try {
            std::size_t used = 0;
            operand = std::stoll(argument, &used, 0);
            if (used != argument.size())
                throw std::invalid_argument(argument);
        } catch (const std::exception&) {
            throw Failure(kExitUsage, "\"" + argument + "\" is not a number");
        }
        if (operand < INT32_MIN || operand > INT32_MAX)
            throw Failure(kExitUsage, "\"" + argument + "\" is outside the signed 32-bit range");
    }
    CheckBlockRange(block, 1);
    const cards::Key k = KeyArgument(key);
    Connect();
    AuthenticateBlock(block, k, keyB);
    const std::string what = "value " + action + " of block " + std::to_string(block);
    const auto value = static_cast<std::int32_t>(operand);
    if (action == "init")
        Check(RF_M1_ValueInit(block, value), what);
    else if (action == "inc")
        Check(RF_M1_ValueIncrement(block, value), what);
    else if (action == "dec")
        Check(RF_M1_ValueDecrement(block, value), what);
    else if (action == "backup")
        Check(RF_M1_ValueBackup(block, value), what);
    std::int32_t now = 0;
    if (action == "backup")
        return kExitOk;
    Check(RF_M1_ValueRead(block, &now), "value read of block " + std::to_string(block));
    if (g_options.json)
        Emit({{"block", block}, {"value", now}});
    else
        std::cout << now << "\n";
    return kExitOk;
}

// Reads the card in the field with `read` and saves what it read as `output` in `format`;
// nothing is saved when the read fails. The arguments are checked before.
int ReadAndSaveDump(
    const std::function<cards::Outcome(cards::CardDump*, const cards::Control&)>& read,
    const std::string& output, const std::string& format) {
    Connect();
    cards::CardDump dump;
    const cards::Outcome outcome = read(&dump, MakeControl());
    if (!outcome.ok())
        return Finish(outcome);
    SaveDump(dump, output, format);
    return Finish(outcome);
}

int CmdMfDump(const std::string& output, const std::string& keys, const std::string& format) {
    FormatArgument(format);  // a bad --format before the card is read
    const auto dictionary = Dictionary(keys);
    return ReadAndSaveDump(
        [&](cards::CardDump* dump, const cards::Control& control) {
            return cards::DumpMifare(dictionary, dump, control);
        },
        output, format);
}

int CmdMfRestore(const std::string& file, const std::string& keys, const std::string& format,
                 bool trailers, bool allowLock) {
    const auto dump = LoadDump(file, cards::CardType::Mifare1K, format);
    const auto dictionary = Dictionary(keys);
    Connect();
    cards::MifareRestoreOptions options;
    options.trailers = trailers;
    options.allowLocking = allowLock;
    const int status = Finish(cards::RestoreMifare(dump, dictionary, options, MakeControl()));
    std::cerr << "lumarc: " << file << " restored onto the card\n";
    return status;
}

int CmdMfKeys(const std::string& keys) {
    const auto dictionary = Dictionary(keys);
    Connect();
    std::vector<cards::SectorKeys> table;
    cards::CardType type;
    const cards::Outcome outcome = cards::CheckMifareKeys(dictionary, &table, &type, MakeControl());
    if (!outcome.ok())
        return Finish(outcome);
    auto text = [](const std::optional<cards::Key>& k) {
        return k ? cards::ToHex(k->data(), 6) : std::string();
    };
    if (g_options.json) {
        json sectors = json::array();
        for (std::size_t s = 0; s < table.size(); ++s)
            sectors.push_back({{"sector", s},
                               {"a", table[s].a ? json(text(table[s].a)) : json(nullptr)},
                               {"b", table[s].b ? json(text(table[s].b)) : json(nullptr)}});
        Emit({{"type", cards::CardTypeName(type)}, {"sectors", sectors}});
    } else {
        std::cout << "sector\tkey A\tkey B\n";
        for (std::size_t s = 0; s < table.size(); ++s) {
            const std::string a = text(table[s].a), b = text(table[s].b);
            std::cout << s << "\t" << (a.empty() ? "-" : a) << "\t" << (b.empty() ? "-" : b)
                      << "\n";
        }
    }
    return Finish(outcome);
}

// ---- Ultralight ----

void RequireUltralight() {
    const TypeACardInfo info = FindCard();
    if (cards::TypeACardType(info.sak) != cards::CardType::Ultralight)
        throw Failure(kExitRefused, "the card " + UidHex(info) + " is not an Ultralight card");
}

int CmdUlRead(int page, int count) {
    if (page < 0 || page > 15 || count < 1 || page + count > 16)
        throw Failure(kExitUsage, "pages " + std::to_string(page) + " to " +
                                      std::to_string(page + count - 1) + " are not within 0 to 15");
    Connect();
    RequireUltralight();
    std::uint8_t data[RF_UL_READ_MAX];
    Check(RF_UL_ReadPage(page, count, data), "reading page " + std::to_string(page));
    HexRows rows("page");
    for (int i = 0; i < count; ++i)
        rows.Add(page + i, cards::ToHex(data + 4 * i, 4));
    rows.Finish();
    return kExitOk;
}

int CmdUlWrite(int page, const std::string& hex) {
    const auto data = HexArgument(hex, "data");
    if (data.size() % 4 != 0)
        throw Failure(kExitUsage, "data of " + std::to_string(data.size()) +
                                      " bytes is not whole pages of 4 bytes");
    const int count = static_cast<int>(data.size() / 4);
    if (page < 0 || page + count > 16)
        throw Failure(kExitUsage, "pages " + std::to_string(page) + " to " +
                                      std::to_string(page + count - 1) + " are not within 0 to 15");
    Connect();
    RequireUltralight();
    Check(RF_UL_WritPage(page, count, data.data()), "writing page " + std::to_string(page));
    return kExitOk;
}

int CmdUlDump(const std::string& output, const std::string& format) {
    FormatArgument(format);  // a bad --format before the card is read
    return ReadAndSaveDump(cards::DumpUltralight, output, format);
}

int CmdUlRestore(const std::string& file, const std::string& format, bool lockPages) {
    const auto dump = LoadDump(file, cards::CardType::Ultralight, format);
    Connect();
    cards::UltralightRestoreOptions options;
    options.lockAndOtp = lockPages;
    return Finish(cards::RestoreUltralight(dump, options, MakeControl()));
}

// ---- ISO15693 ----

struct Tag {
    std::uint8_t uid[RF_15693_UID_SIZE] = {};
    std::uint8_t dsfid = 0;
};

Tag Inventory() {
    Tag tag;
    Check(RF_15693_Inventory(0, &tag.dsfid, tag.uid), "inventory");
    return tag;
}

int Cmd15693Inventory() {
    Connect();
    const Tag tag = Inventory();
    const std::string uid = cards::ToHex(tag.uid, 8);
    if (g_options.json)
        Emit({{"uid", uid}, {"dsfid", tag.dsfid}});
    else
        std::cout << "uid: " << uid << "\ndsfid: " << cards::ToHex(&tag.dsfid, 1) << "\n";
    return kExitOk;
}

int Cmd15693Info() {
    Connect();
    const Tag tag = Inventory();
    std::uint8_t dsfid = 0, afi = 0, highest = 0;
    Check(RF_15693_GetSystemInfor(tag.uid, &dsfid, &afi, &highest), "system information");
    const std::string uid = cards::ToHex(tag.uid, 8);
    if (g_options.json) {
        Emit({{"uid", uid}, {"dsfid", dsfid}, {"afi", afi}, {"blocks", highest + 1}});
    } else {
        std::cout << "uid: " << uid << "\ndsfid: " << cards::ToHex(&dsfid, 1)
                  << "\nafi: " << cards::ToHex(&afi, 1) << "\nblocks: " << highest + 1 << "\n";
    }
    return kExitOk;
}

int Cmd15693Read(int block, int count) {
    if (block < 0 || block > 255 || count < 1 || block + count > 256)
        throw Failure(kExitUsage, "blocks " + std::to_string(block) + " to " +
                                      std::to_string(block + count - 1) +
                                      " are not within 0 to 255");
    Connect();
    const Tag tag = Inventory();
    HexRows rows("block");
    for (int b = block; b < block + count; ++b) {
        std::uint8_t data[RF_15693_READ_BUFFER_SIZE];
        std::int32_t length = 0;
        Check(RF_15693_ReadBlock(b, 0, tag.uid, data, &length),
              "reading block " + std::to_string(b));
        rows.Add(b, cards::ToHex(data, static_cast<std::size_t>(length)));
    }
    rows.Finish();
    return kExitOk;
}

int Cmd15693Write(int block, const std::string& hex) {
    const auto data = HexArgument(hex, "data");
    if (data.size() % 4 != 0)
        throw Failure(kExitUsage, "data of " + std::to_string(data.size()) +
                                      " bytes is not whole blocks of 4 bytes");
    const int count = static_cast<int>(data.size() / 4);
    if (block < 0 || block + count > 256)
        throw Failure(kExitUsage, "blocks past 255");
    Connect();
    const Tag tag = Inventory();
    // One block a request: tags commonly refuse multiple-block writes.
    for (int i = 0; i < count; ++i)
        Check(RF_15693_WriteBlock(block + i, 0, tag.uid, &data[4 * i]),
              "writing block " + std::to_string(block + i));
    return kExitOk;
}

int Cmd15693Lock(int block) {
    if (block < 0 || block > 255)
        throw Failure(kExitUsage, "block " + std::to_string(block) + " is not 0 to 255");
    Connect();
    const Tag tag = Inventory();
    Check(RF_15693_LockBlock(block, tag.uid), "locking block " + std::to_string(block));
    return kExitOk;
}

int Cmd15693Dump(const std::string& output, const std::string& format) {
    FormatArgument(format);  // a bad --format before the card is read
    return ReadAndSaveDump(cards::DumpIso15693, output, format);
}

int Cmd15693Restore(const std::string& file, const std::string& format) {
    const auto dump = LoadDump(file, cards::CardType::Iso15693, format);
    Connect();
    return Finish(cards::RestoreIso15693(dump, MakeControl()));
}

// ---- APDUs ----

// Exchanges one APDU; the response in place, its status word last.
std::vector<std::uint8_t> Exchange(std::uint32_t (*cos)(std::uint8_t*, std::int32_t*),
                                   const std::vector<std::uint8_t>& command) {
    if (command.size() > RF_APDU_BUFFER_SIZE)
        throw Failure(kExitUsage, "APDU longer than 512 bytes");
    std::vector<std::uint8_t> buffer(RF_APDU_BUFFER_SIZE);
    std::copy(command.begin(), command.end(), buffer.begin());
    auto length = static_cast<std::int32_t>(command.size());
    Check(cos(buffer.data(), &length), "APDU " + cards::ToHex(command));
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

int CmdApdu(const std::vector<std::string>& apdus, const std::string& script, bool typeB) {
    std::vector<ScriptLine> lines;
    if (!script.empty()) {
        if (!apdus.empty())
            throw Failure(kExitUsage, "give APDUs or --script, not both");
        lines = ParseApduScript(ReadFileOrFail(script), script);
    } else {
        if (apdus.empty())
            throw Failure(kExitUsage, "give at least one APDU, or --script FILE");
        for (const std::string& a : apdus)
            lines.push_back({0, HexArgument(a, "APDU"), ""});
    }
    Connect();
    if (!typeB)
        FindCard(0x80);
    std::uint8_t response[RF_RESET_RESPONSE_SIZE];
    std::uint8_t length = 0;
    Check(RF_14443_RST(typeB ? 0x0A : 0x09, response, &length), "activating the card");
    if (!g_options.json)
        std::cout << (typeB ? "atqb: " : "ats: ") << cards::ToHex(response, length) << "\n";
    json exchanges = json::array();
    int exit = kExitOk;
    for (const ScriptLine& line : lines) {
        const auto reply = Exchange(RF_14443_COS, line.apdu);
        const std::uint8_t sw1 = reply.size() >= 2 ? reply[reply.size() - 2] : 0;
        const std::uint8_t sw2 = reply.size() >= 2 ? reply.back() : 0;
        const bool matches = reply.size() >= 2 && StatusWordMatches(line.expected, sw1, sw2);
        if (g_options.json) {
            exchanges.push_back({{"command", cards::ToHex(line.apdu)},
                                 {"response", cards::ToHex(reply)},
                                 {"expected", line.expected},
                                 {"ok", matches}});
        } else {
            std::cout << "> " << cards::ToHex(line.apdu) << "\n< " << cards::ToHex(reply) << "\n";
        }
        if (!matches) {
            std::cerr << "lumarc: " << script << ": line " << line.line << ": expected status word "
                      << line.expected << ", got "
                      << (reply.size() >= 2 ? cards::ToHex(&reply[reply.size() - 2], 2) : "none")
                      << "\n";
            exit = kExitCheck;
            break;
        }
    }
    if (g_options.json)
        Emit({{typeB ? "atqb" : "ats", cards::ToHex(response, length)}, {"exchanges", exchanges}});
    return exit;
}

// ---- SAM ----

std::string SamReset(int slot, int baud, int voltage) {
    std::uint8_t atr[RF_RESET_RESPONSE_SIZE];
    std::uint8_t length = 0;
    const std::uint32_t status = slot == 1 ? RF_SAM1_RST(baud, voltage, atr, &length)
                                           : RF_SAM2_RST(baud, voltage, atr, &length);
    Check(status, "resetting SAM " + std::to_string(slot));
    return cards::ToHex(atr, length);
}

int CmdSamReset(int slot, int baud, int voltage) {
    Connect();
    const std::string atr = SamReset(slot, baud, voltage);
    if (g_options.json)
        Emit({{"slot", slot}, {"atr", atr}});
    else
        std::cout << "atr: " << atr << "\n";
    return kExitOk;
}

int CmdSamApdu(int slot, const std::vector<std::string>& apdus, bool reset, int baud, int voltage) {
    std::vector<std::vector<std::uint8_t>> commands;
    for (const std::string& a : apdus)
        commands.push_back(HexArgument(a, "APDU"));
    Connect();
    if (reset)
        SamReset(slot, baud, voltage);
    json exchanges = json::array();
    for (const auto& command : commands) {
        const auto reply = Exchange(slot == 1 ? RF_SAM1_COS : RF_SAM2_COS, command);
        if (g_options.json)
            exchanges.push_back(
                {{"command", cards::ToHex(command)}, {"response", cards::ToHex(reply)}});
        else
            std::cout << "> " << cards::ToHex(command) << "\n< " << cards::ToHex(reply) << "\n";
    }
    if (g_options.json)
        Emit({{"slot", slot}, {"exchanges", exchanges}});
    return kExitOk;
}

// ---- identity card ----

int CmdIdRead(const std::string& photoPath) {
    Connect(RF_PROTOCOL_ID_READER);
    std::uint8_t text[RF_IDCARD_TEXT_SIZE];
    std::uint8_t photo[RF_IDCARD_PHOTO_SIZE];
    std::int32_t photoLength = 0;
    Check(RF_IDCard_ReadInfo(text, photo, &photoLength), "reading the identity card");
    if (!photoPath.empty()) {
        // The holder's photo: the owner's eyes only, as the console keeps it.
        std::string error;
        const auto length = std::clamp<std::int32_t>(photoLength, 0, sizeof photo);
        const std::string_view bytes(reinterpret_cast<const char*>(photo),
                                     static_cast<std::size_t>(length));
        if (!cards::WritePrivateFile(photoPath, bytes, &error))
            throw Failure(kExitFile, error);
    }
    const auto fields = DecodeIdText(text);
    if (g_options.json) {
        json j;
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

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "lumarc: reader and card operations on the Lumarc reader link library.\n"
        "Exit status: 0 done, 1 refused by the reader or card, 2 bad arguments, 3 no "
        "card, 4 reader or link failure, 5 file fault, 6 done with parts left out, 7 "
        "APDU script check failed, 130 interrupted.",
        "lumarc"};
    app.require_subcommand(1);
    // The common options work after the command too ("lumarc find --json"): subcommands made
    // after this hand what they do not know to the parent.
    app.fallthrough();
    app.add_option("--reader", g_options.reader,
                   "reader by index, path or name (default: $LUMARC_READER, else the only reader)")
        ->envname("LUMARC_READER");
    app.add_option("--protocol", g_options.protocol, "1 (qm318, default) or 2 (id)");
    app.add_option("--mode", g_options.mode, "serial line setting")
        ->default_str(kDefaultMode)
        ->check([](const std::string& text) -> std::string {
            return lumarc::ParseSerialMode(text)
                       ? ""
                       : text + " is not a serial line setting (BAUD,PARITY,DATA,STOP, for "
                                "example 38400,N,8,1)";
        });
    app.add_flag("--json", g_options.json, "machine-readable output on stdout");
    app.add_option("--trace", g_options.trace, "write every frame to FILE ('-' for stderr)")
        ->type_name("FILE");

    std::function<int()> action;

    app.add_subcommand("list", "list the readers: index, kind, path, name")->callback([&] {
        action = CmdList;
    });
    app.add_subcommand("info", "the reader's information text")->callback([&] {
        action = CmdInfo;
    });

    auto* params = app.add_subcommand("params", "show the reader's parameters, or set them");
    auto* paramsSet = params->add_subcommand("set", "change fields of the parameter record");
    std::map<int, int> paramValues;
    std::string record;
    static int paramInputs[6];
    for (int i = 0; i < 6; ++i) {
        std::string name = std::string("--") + kParamNames[i];
        std::replace(name.begin(), name.end(), '_', '-');
        paramsSet->add_option(name, paramInputs[i], "0 to 255")->check(CLI::Range(0, 255));
    }
    paramsSet->add_option("--record", record, "the whole 8-byte record in hex");
    params->callback([&] {
        action = [&, paramsSet] {
            std::map<int, int> changes;
            for (int i = 0; i < 6; ++i) {
                std::string name = std::string("--") + kParamNames[i];
                std::replace(name.begin(), name.end(), '_', '-');
                if (paramsSet->count(name) > 0)
                    changes[i] = paramInputs[i];
            }
            const bool set = paramsSet->parsed();
            if (set && changes.empty() && record.empty())
                throw Failure(kExitUsage, "params set needs a field to change or --record");
            return CmdParams(changes, record, set);
        };
    });

    int beepControl = 0x40, beepPattern = 0x02;
    auto* beep = app.add_subcommand("beep", "sound the buzzer and set the LEDs");
    beep->add_option("--control", beepControl, "control byte (0x40 beep, 0x01-0x08 LEDs)")
        ->check(CLI::Range(0, 255));
    beep->add_option("--pattern", beepPattern, "pattern byte")->check(CLI::Range(0, 255));
    beep->callback([&] { action = [&] { return CmdBeep(beepControl, beepPattern); }; });

    std::string rawHex;
    auto* raw = app.add_subcommand("raw", "send a raw reader command (command byte first)");
    raw->add_option("HEX", rawHex, "command and data in hex")->required();
    raw->callback([&] { action = [&] { return CmdRaw(rawHex); }; });

    bool watch = false;
    int findMode = kFindMode;
    auto* find = app.add_subcommand("find", "find an ISO14443A card: UID, ATQA, SAK");
    find->add_flag("--watch", watch, "report cards arriving and leaving until interrupted");
    find->add_option("--request-mode", findMode, "the reader's request mode (default 1)")
        ->check(CLI::Range(0, 255));
    find->callback([&] { action = [&] { return CmdFind(watch, findMode); }; });

    // MIFARE One
    auto* mf = app.add_subcommand("mf", "MIFARE One 1K/4K cards");
    mf->require_subcommand(1);
    int block = 0, count = 1;
    std::string key = "FFFFFFFFFFFF", data, output, keysFile, format, file, valueAction, valueArg;
    bool keyB = false, allowLock = false, trailers = false;
    auto addKey = [&](CLI::App* sub) {
        sub->add_option("--key", key, "sector key, 12 hex digits")->default_str("FFFFFFFFFFFF");
        sub->add_flag("-b,--key-b", keyB, "authenticate with key B (default key A)");
    };
    auto* mfRead = mf->add_subcommand("read", "read blocks of one group of four");
    mfRead->add_option("BLOCK", block, "block number")->required();
    mfRead->add_option("--count", count, "blocks, 1 to 4")->check(CLI::Range(1, 4));
    addKey(mfRead);
    mfRead->callback([&] { action = [&] { return CmdMfRead(block, count, key, keyB); }; });
    auto* mfWrite = mf->add_subcommand("write", "write blocks of one group of four");
    mfWrite->add_option("BLOCK", block, "block number")->required();
    mfWrite->add_option("HEX", data, "16 bytes a block")->required();
    mfWrite->add_flag("--allow-lock", allowLock,
                      "write a trailer even when it locks the sector for good");
    addKey(mfWrite);
    mfWrite->callback(
        [&] { action = [&] { return CmdMfWrite(block, data, key, keyB, allowLock); }; });
    auto* mfValue = mf->add_subcommand(
        "value", "value blocks: init|read|inc|dec BLOCK [VALUE], backup SOURCE TARGET");
    mfValue->add_option("ACTION", valueAction, "init, read, inc, dec or backup")->required();
    mfValue->add_option("BLOCK", block, "value block")->required();
    mfValue->add_option("VALUE", valueArg, "value, or the target block of backup");
    addKey(mfValue);
    mfValue->callback(
        [&] { action = [&] { return CmdMfValue(valueAction, block, valueArg, key, keyB); }; });
    auto* mfDump = mf->add_subcommand("dump", "read the whole card with keys from a dictionary");
    mfDump->add_option("-o,--output", output,
                       "dump file (.bin, .mfd, .eml, .json); stdout when left out");
    mfDump->add_option("--keys", keysFile, "key dictionary (default: the built-in list)");
    mfDump->add_option("--format", format, "bin, eml or json (default: from the file name)");
    mfDump->callback([&] { action = [&] { return CmdMfDump(output, keysFile, format); }; });
    auto* mfRestore = mf->add_subcommand("restore", "write a dump onto the card (never block 0)");
    mfRestore->add_option("FILE", file, "dump file")->required();
    mfRestore->add_option("--keys", keysFile, "key dictionary for the card's sectors");
    mfRestore->add_option("--format", format, "bin, eml or json (default: from the file name)");
    mfRestore->add_flag("--trailers", trailers, "write the sector trailers too");
    mfRestore->add_flag("--allow-lock", allowLock,
                        "with --trailers: also write trailers that can never be written again");
    mfRestore->callback([&] {
        action = [&] { return CmdMfRestore(file, keysFile, format, trailers, allowLock); };
    });
    auto* mfKeys =
        mf->add_subcommand("keys", "try every dictionary key as key A and B on every sector");
    mfKeys->add_option("--keys", keysFile, "key dictionary (default: the built-in list)");
    mfKeys->callback([&] { action = [&] { return CmdMfKeys(keysFile); }; });

    // Ultralight
    auto* ul = app.add_subcommand("ul", "Ultralight cards");
    ul->require_subcommand(1);
    int page = 0, pageCount = 16;
    bool lockPages = false;
    auto* ulRead = ul->add_subcommand("read", "read pages");
    ulRead->add_option("PAGE", page, "first page (default 0)");
    ulRead->add_option("--count", pageCount, "pages (default: to page 15)");
    ulRead->callback([&] {
        action = [&, ulRead] {
            const int n = ulRead->count("--count") > 0 ? pageCount : 16 - page;
            return CmdUlRead(page, n);
        };
    });
    auto* ulWrite = ul->add_subcommand("write", "write pages");
    ulWrite->add_option("PAGE", page, "first page")->required();
    ulWrite->add_option("HEX", data, "4 bytes a page")->required();
    ulWrite->callback([&] { action = [&] { return CmdUlWrite(page, data); }; });
    auto* ulDump = ul->add_subcommand("dump", "read pages 0 to 15");
    ulDump->add_option("-o,--output", output, "dump file; stdout when left out");
    ulDump->add_option("--format", format, "bin, eml or json");
    ulDump->callback([&] { action = [&] { return CmdUlDump(output, format); }; });
    auto* ulRestore = ul->add_subcommand("restore", "write pages 4 to 15 (never 0 and 1)");
    ulRestore->add_option("FILE", file, "dump file")->required();
    ulRestore->add_option("--format", format, "bin, eml or json");
    ulRestore->add_flag("--lock-pages", lockPages, "also write the lock bytes and the OTP page");
    ulRestore->callback([&] { action = [&] { return CmdUlRestore(file, format, lockPages); }; });

    // ISO15693
    auto* iso = app.add_subcommand("iso15693", "ISO15693 vicinity tags");
    iso->require_subcommand(1);
    iso->add_subcommand("inventory", "UID and DSFID of a tag")->callback([&] {
        action = Cmd15693Inventory;
    });
    iso->add_subcommand("info", "DSFID, AFI and block count")->callback([&] {
        action = Cmd15693Info;
    });
    int blockCount = 1;
    auto* isoRead = iso->add_subcommand("read", "read blocks");
    isoRead->add_option("BLOCK", block, "first block")->required();
    isoRead->add_option("--count", blockCount, "blocks (default 1)");
    isoRead->callback([&] { action = [&] { return Cmd15693Read(block, blockCount); }; });
    auto* isoWrite = iso->add_subcommand("write", "write blocks of 4 bytes");
    isoWrite->add_option("BLOCK", block, "first block")->required();
    isoWrite->add_option("HEX", data, "4 bytes a block")->required();
    isoWrite->callback([&] { action = [&] { return Cmd15693Write(block, data); }; });
    auto* isoLock = iso->add_subcommand("lock", "lock a block for good");
    isoLock->add_option("BLOCK", block, "block")->required();
    isoLock->callback([&] { action = [&] { return Cmd15693Lock(block); }; });
    auto* isoDump = iso->add_subcommand("dump", "read every block with its lock status");
    isoDump->add_option("-o,--output", output, "dump file; stdout when left out");
    isoDump->add_option("--format", format, "bin, eml or json");
    isoDump->callback([&] { action = [&] { return Cmd15693Dump(output, format); }; });
    auto* isoRestore = iso->add_subcommand("restore", "write every unlocked block");
    isoRestore->add_option("FILE", file, "dump file")->required();
    isoRestore->add_option("--format", format, "bin, eml or json");
    isoRestore->callback([&] { action = [&] { return Cmd15693Restore(file, format); }; });

    // APDUs
    std::vector<std::string> apdus;
    std::string script;
    bool typeB = false;
    auto* apdu = app.add_subcommand("apdu", "activate an ISO14443-4 card and exchange APDUs");
    apdu->add_option("HEX", apdus, "APDUs in hex");
    apdu->add_option("--script", script,
                     "file: one APDU a line, '#' comments, optional '= SW' expected status word");
    apdu->add_flag("--type-b", typeB, "a Type B card (default Type A)");
    apdu->callback([&] { action = [&] { return CmdApdu(apdus, script, typeB); }; });

    // SAM
    int slot = 1, samBaud = 0, samVoltage = 0;
    bool noReset = false;
    auto* sam = app.add_subcommand("sam", "the reader's SAM slots");
    sam->require_subcommand(1);
    auto addSam = [&](CLI::App* sub) {
        sub->add_option("--slot", slot, "1 or 2 (default 1)")->check(CLI::Range(1, 2));
        sub->add_option("--baud", samBaud, "baud index 0 to 6")->check(CLI::Range(0, 6));
        sub->add_option("--voltage", samVoltage, "voltage index 0 to 2")->check(CLI::Range(0, 2));
    };
    auto* samReset = sam->add_subcommand("reset", "power up the SAM: its ATR");
    addSam(samReset);
    samReset->callback([&] { action = [&] { return CmdSamReset(slot, samBaud, samVoltage); }; });
    auto* samApdu = sam->add_subcommand("apdu", "reset the SAM, then exchange APDUs");
    addSam(samApdu);
    samApdu->add_option("HEX", apdus, "APDUs in hex")->required();
    samApdu->add_flag("--no-reset", noReset, "the SAM is powered already");
    samApdu->callback(
        [&] { action = [&] { return CmdSamApdu(slot, apdus, !noReset, samBaud, samVoltage); }; });

    // Identity card
    std::string photo;
    auto* id = app.add_subcommand("id", "the resident identity card (protocol 2 by default)");
    id->require_subcommand(1);
    auto* idRead = id->add_subcommand("read", "text fields and photo");
    idRead->add_option("--photo", photo, "write the encoded photo to FILE");
    idRead->callback([&] { action = [&] { return CmdIdRead(photo); }; });

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "lumarc: " << e.what() << "\nRun with --help for more information.\n";
        return kExitUsage;
    }

    // LUMARC_TRACE is read when the library loads, before any option is seen: use the hook.
    FILE* trace = nullptr;
    if (!g_options.trace.empty()) {
        trace = g_options.trace == "-" ? stderr : std::fopen(g_options.trace.c_str(), "a");
        if (trace == nullptr) {
            std::cerr << "lumarc: " << g_options.trace << ": cannot write the file\n";
            return kExitFile;
        }
        lumarc_set_trace(
            [](const char* line, void* file) {
                std::fputs(line, static_cast<FILE*>(file));
                std::fputc('\n', static_cast<FILE*>(file));
            },
            trace);
    }

    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    int status;
    try {
        status = action ? action() : kExitUsage;
    } catch (const Failure& f) {
        std::cerr << "lumarc: " << f.what() << "\n";
        status = f.exit;
    }
    RF_DisconnectDev();
    if (trace != nullptr) {
        lumarc_set_trace(nullptr, nullptr);
        if (trace != stderr)
            std::fclose(trace);
    }
    return status;
}
