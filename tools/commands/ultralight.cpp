// Ultralight: pages, whole-card dumps and restores.
#include <memory>

#include "card_io.h"
#include "cli_support.h"
#include "commands.h"
#include "hex_text.h"
#include "output.h"

namespace lumarc_cli::commands {

namespace {

// The parser's ranges use this, while the checks in Read and Write and the default count in
// DefineRead spell out 16 and 15; they have to change together.
constexpr int kPages = 16;  // pages 0 to 15

// Callers connect first, as this searches for the card. A SAK of no known type leaves the type
// empty, which also compares unequal and is refused.
void RequireUltralight() {
    const TypeACardInfo info = FindCard();
    if (cards::TypeACardType(info.sak) != cards::CardType::Ultralight)
        throw Failure(kExitRefused, "the card " + UidHex(info) + " is not an Ultralight card");
}

// ---- read ----

struct ReadOptions {
    CLI::App* command = nullptr;  // to tell whether --count was given
    int page = 0;
    int count = 16;
};

int Read(Session& session, int page, int count) {
    // The parser limits each number alone; their sum is checked here. Page 10 with 8 pages passes
    // both ranges but would end at page 17, and is refused before connecting.
    if (page < 0 || page > 15 || count < 1 || page + count > 16)
        throw Failure(kExitUsage, "pages " + std::to_string(page) + " to " +
                                      std::to_string(page + count - 1) + " are not within 0 to 15");
    session.Connect();
    RequireUltralight();
    std::uint8_t data[RF_UL_READ_MAX];
    Check(RF_UL_ReadPage(page, count, data), "reading page " + std::to_string(page));
    HexRows rows("page", session.Json());
    // Each page is 4 bytes: starting at page 4, i = 2 is page 6, taken from offset 8.
    for (int i = 0; i < count; ++i)
        rows.Add(page + i, cards::ToHex(data + 4 * i, 4));
    rows.Finish();
    return kExitOk;
}

void DefineRead(CLI::App* command, Session& session) {
    auto o = std::make_shared<ReadOptions>();
    o->command = command;
    command->add_option("PAGE", o->page, "first page (default 0)")
        ->check(CLI::Range(0, kPages - 1));
    command->add_option("--count", o->count, "pages (default: to page 15)")
        ->check(CLI::Range(1, kPages));
    session.OnRun(command, [o, &session] {
        // Worked out when the command runs, because the parser has filled page by then: page 4
        // without --count gives 12 pages. The 16 that count starts with would fit from page 0
        // alone.
        const int n = o->command->count("--count") > 0 ? o->count : 16 - o->page;
        return Read(session, o->page, n);
    });
}

// ---- write ----

struct WriteOptions {
    int page = 0;
    std::string data;
};

int Write(Session& session, const WriteOptions& o) {
    const auto data = HexArgument(o.data, "data");
    if (data.size() % 4 != 0)
        throw Failure(kExitUsage, "data of " + std::to_string(data.size()) +
                                      " bytes is not whole pages of 4 bytes");
    // 12 bytes at page 4 make 3 pages, 4 to 6. The same data at page 14 would need page 16 and is
    // refused below.
    const int count = static_cast<int>(data.size() / 4);
    // Pages 0 to 3 pass too; lock and OTP bits set there cannot be cleared again.
    if (o.page < 0 || o.page + count > 16)
        throw Failure(kExitUsage, "pages " + std::to_string(o.page) + " to " +
                                      std::to_string(o.page + count - 1) +
                                      " are not within 0 to 15");
    session.Connect();
    RequireUltralight();
    Check(RF_UL_WritPage(o.page, count, data.data()), "writing page " + std::to_string(o.page));
    return kExitOk;
}

void DefineWrite(CLI::App* command, Session& session) {
    auto o = std::make_shared<WriteOptions>();
    command->add_option("PAGE", o->page, "first page")
        ->required()
        ->check(CLI::Range(0, kPages - 1));
    command->add_option("HEX", o->data, "4 bytes a page")->required();
    session.OnRun(command, [o, &session] { return Write(session, *o); });
}

// ---- dump ----

void DefineDump(CLI::App* command, Session& session) {
    DefineDumpCommand(command, session, cards::DumpUltralight);
}

// ---- restore ----

struct RestoreOptions {
    std::string file;
    std::string format;
    bool lockPages = false;
};

int Restore(Session& session, const RestoreOptions& o) {
    // The file is loaded before connecting, so a dump that cannot be used ends the run without
    // touching the card.
    const auto dump = LoadDump(o.file, cards::CardType::Ultralight, o.format);
    session.Connect();
    cards::UltralightRestoreOptions options;
    // Off unless --lock-pages is given, since lock and OTP bits stay set once written.
    options.lockAndOtp = o.lockPages;
    cards::RestoreReport report;
    const cards::Outcome outcome =
        cards::RestoreUltralight(dump, options, session.MakeControl(), &report);
    // Gets the outcome as well as the report, and its result becomes the command's exit status.
    return FinishRestore(session, dump, outcome, report, o.file);
}

void DefineRestore(CLI::App* command, Session& session) {
    auto o = std::make_shared<RestoreOptions>();
    command->add_option("FILE", o->file, "dump file")->required();
    command->add_option("-f,--format", o->format, kFormatHelp);
    command->add_flag("--lock-pages", o->lockPages, "also write the lock bytes and the OTP page");
    session.OnRun(command, [o, &session] { return Restore(session, *o); });
}

const Command kUltralightCommands[] = {
    {"read", "read pages", DefineRead},
    {"write", "write pages", DefineWrite},
    {"dump", "read pages 0 to 15", DefineDump},
    {"restore", "write pages 4 to 15 (never 0 and 1)", DefineRestore},
};

}  // namespace

void AddUltralightCommands(CLI::App& app, Session& session) {
    auto* ul = app.add_subcommand("ul", "Ultralight cards");
    ul->require_subcommand(1);
    AddCommandTable(ul, session, kUltralightCommands);
}

}  // namespace lumarc_cli::commands
