// ISO15693 vicinity tags: inventory, system information, blocks, locks, dumps and restores.
#include <iostream>
#include <memory>

#include "card_io.h"
#include "cli_support.h"
#include "commands.h"
#include "hex_text.h"
#include "output.h"

namespace lumarc_cli::commands {

namespace {

constexpr int kBlocks = cards::kMaxIso15693Blocks;
const std::string kBlockRange = "0 to " + std::to_string(kBlocks - 1);

struct Tag {
    std::uint8_t uid[RF_15693_UID_SIZE] = {};
    std::uint8_t dsfid = 0;
};

Tag Inventory() {
    Tag tag;
    Check(RF_15693_Inventory(0, &tag.dsfid, tag.uid), "inventory");
    return tag;
}

// ---- inventory ----

int ShowInventory(Session& session) {
    session.Connect();
    const Tag tag = Inventory();
    const std::string uid = cards::ToHex(tag.uid, 8);
    if (session.Json())
        Emit({{"uid", uid}, {"dsfid", tag.dsfid}});
    else
        std::cout << "uid: " << uid << "\ndsfid: " << cards::ToHex(&tag.dsfid, 1) << "\n";
    return kExitOk;
}

void DefineInventory(CLI::App* command, Session& session) {
    session.OnRun(command, [&session] { return ShowInventory(session); });
}

// ---- info ----

int Info(Session& session) {
    session.Connect();
    const Tag tag = Inventory();
    std::uint8_t dsfid = 0, afi = 0, highest = 0;
    Check(RF_15693_GetSystemInfor(tag.uid, &dsfid, &afi, &highest), "system information");
    const std::string uid = cards::ToHex(tag.uid, 8);
    if (session.Json()) {
        Emit({{"uid", uid}, {"dsfid", dsfid}, {"afi", afi}, {"blocks", highest + 1}});
    } else {
        std::cout << "uid: " << uid << "\ndsfid: " << cards::ToHex(&dsfid, 1)
                  << "\nafi: " << cards::ToHex(&afi, 1) << "\nblocks: " << highest + 1 << "\n";
    }
    return kExitOk;
}

void DefineInfo(CLI::App* command, Session& session) {
    session.OnRun(command, [&session] { return Info(session); });
}

// ---- read ----

struct ReadOptions {
    int block = 0;
    int count = 1;
};

int Read(Session& session, const ReadOptions& o) {
    if (o.block < 0 || o.block >= kBlocks || o.count < 1 || o.block + o.count > kBlocks)
        throw Failure(kExitUsage, "blocks " + std::to_string(o.block) + " to " +
                                      std::to_string(o.block + o.count - 1) + " are not within " +
                                      kBlockRange);
    session.Connect();
    const Tag tag = Inventory();
    HexRows rows("block", session.Json());
    for (int b = o.block; b < o.block + o.count; ++b) {
        std::uint8_t data[RF_15693_READ_BUFFER_SIZE];
        std::int32_t length = 0;
        Check(RF_15693_ReadBlock(b, 0, tag.uid, data, &length),
              "reading block " + std::to_string(b));
        rows.Add(b, cards::ToHex(data, static_cast<std::size_t>(length)));
    }
    rows.Finish();
    return kExitOk;
}

void DefineRead(CLI::App* command, Session& session) {
    auto o = std::make_shared<ReadOptions>();
    command->add_option("BLOCK", o->block, "first block")
        ->required()
        ->check(CLI::Range(0, kBlocks - 1));
    command->add_option("--count", o->count, "blocks (default 1)")->check(CLI::Range(1, kBlocks));
    session.OnRun(command, [o, &session] { return Read(session, *o); });
}

// ---- write ----

struct WriteOptions {
    int block = 0;
    std::string data;
};

int Write(Session& session, const WriteOptions& o) {
    const auto data = HexArgument(o.data, "data");
    if (data.size() % 4 != 0)
        throw Failure(kExitUsage, "data of " + std::to_string(data.size()) +
                                      " bytes is not whole blocks of 4 bytes");
    const int count = static_cast<int>(data.size() / 4);
    if (o.block < 0 || o.block + count > kBlocks)
        throw Failure(kExitUsage, "blocks past " + std::to_string(kBlocks - 1));
    session.Connect();
    const Tag tag = Inventory();
    // One block a request: tags commonly refuse multiple-block writes.
    for (int i = 0; i < count; ++i)
        Check(RF_15693_WriteBlock(o.block + i, 0, tag.uid, &data[4 * i]),
              "writing block " + std::to_string(o.block + i));
    return kExitOk;
}

void DefineWrite(CLI::App* command, Session& session) {
    auto o = std::make_shared<WriteOptions>();
    command->add_option("BLOCK", o->block, "first block")
        ->required()
        ->check(CLI::Range(0, kBlocks - 1));
    command->add_option("HEX", o->data, "4 bytes a block")->required();
    session.OnRun(command, [o, &session] { return Write(session, *o); });
}

// ---- lock ----

struct LockOptions {
    int block = 0;
};

int Lock(Session& session, const LockOptions& o) {
    if (o.block < 0 || o.block >= kBlocks)
        throw Failure(kExitUsage, "block " + std::to_string(o.block) + " is not " + kBlockRange);
    session.Connect();
    const Tag tag = Inventory();
    Check(RF_15693_LockBlock(o.block, tag.uid), "locking block " + std::to_string(o.block));
    return kExitOk;
}

void DefineLock(CLI::App* command, Session& session) {
    auto o = std::make_shared<LockOptions>();
    command->add_option("BLOCK", o->block, "block")->required()->check(CLI::Range(0, kBlocks - 1));
    session.OnRun(command, [o, &session] { return Lock(session, *o); });
}

// ---- dump ----

void DefineDump(CLI::App* command, Session& session) {
    DefineDumpCommand(command, session, cards::DumpIso15693);
}

// ---- restore ----

struct RestoreOptions {
    std::string file;
    std::string format;
};

int Restore(Session& session, const RestoreOptions& o) {
    const auto dump = LoadDump(o.file, cards::CardType::Iso15693, o.format);
    session.Connect();
    cards::RestoreReport report;
    const cards::Outcome outcome = cards::RestoreIso15693(dump, session.MakeControl(), &report);
    return FinishRestore(session, dump, outcome, report, o.file);
}

void DefineRestore(CLI::App* command, Session& session) {
    auto o = std::make_shared<RestoreOptions>();
    command->add_option("FILE", o->file, "dump file")->required();
    command->add_option("-f,--format", o->format, kFormatHelp);
    session.OnRun(command, [o, &session] { return Restore(session, *o); });
}

const Command kIso15693Commands[] = {
    {"inventory", "UID and DSFID of a tag", DefineInventory},
    {"info", "DSFID, AFI and block count", DefineInfo},
    {"read", "read blocks", DefineRead},
    {"write", "write blocks of 4 bytes", DefineWrite},
    {"lock", "lock a block for good", DefineLock},
    {"dump", "read every block with its lock status", DefineDump},
    {"restore", "write every unlocked block", DefineRestore},
};

}  // namespace

void AddIso15693Commands(CLI::App& app, Session& session) {
    auto* iso = app.add_subcommand("iso15693", "ISO15693 vicinity tags");
    iso->require_subcommand(1);
    AddCommandTable(iso, session, kIso15693Commands);
}

}  // namespace lumarc_cli::commands
