// The lumarc program end to end: run as a child process against the simulated reader's pty.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "access_conditions.h"
#include "card_dump.h"
#include "hex_text.h"
#include "lumarc_device.h"
#include "lumarcsim/simulator.h"

namespace {

using cards::Bytes;
using json = nlohmann::json;
using lumarcsim::CardFamily;

struct ToolRun {
    int exit = -1;
    std::string out, err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

class LumarcTool : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumarc-tool-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        unsetenv("LUMARC_READER");  // the runs choose their reader themselves
    }
    void TearDown() override {
        sim_.reset();
        std::system(("rm -rf " + dir_).c_str());
    }

    // The runs use the simulator's pty, or with `hid` its virtual HID reader.
    void StartSim(std::vector<lumarcsim::CardSpec> cards, bool hid = false) {
        lumarcsim::Scenario scenario = lumarcsim::DefaultScenario();
        if (!cards.empty())
            scenario.cards = std::move(cards);
        sim_ = std::make_unique<lumarcsim::Simulator>(scenario);
        lumarcsim::StartOptions options;
        options.hid = hid;
        std::string error;
        ASSERT_TRUE(sim_->Start(options, &error)) << error;
        // Only the simulator's devices are listed besides the machine's own ports.
        setenv("LUMARC_SERIAL_PORTS", sim_->SerialPath().c_str(), 1);
        setenv("LUMARC_HID_SOCKETS", hid ? sim_->HidSocketPath().c_str() : "", 1);
        reader_ = hid ? sim_->HidSocketPath() : sim_->SerialPath();
    }

    // Runs lumarc with `args` (shell words) against the simulator when one runs, unless
    // `chooseReader` is false and the arguments choose it.
    ToolRun Lumarc(const std::string& args, bool chooseReader = true) {
        return Finished(std::system(Command(args, chooseReader).c_str()));
    }

    // As Lumarc, with the files the run writes limited to `bytes` (ulimit -f).
    ToolRun LumarcUnderFileLimit(const std::string& args, rlim_t bytes) {
        const std::string command = Command(args, true);
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        return Finished(status);
    }

    // Starts lumarc with `args` against the simulator and returns at once; Reap() waits for it.
    pid_t LumarcInBackground(const std::string& args) {
        const std::string command = "exec " + Command(args, true);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return child;
    }
    ToolRun Reap(pid_t child) {
        int status = -1;
        ::waitpid(child, &status, 0);
        return Finished(status);
    }

    // Waits until the simulator has received the `nth` request (from 1) carrying `command`.
    void WaitForRequest(std::uint16_t command, int nth) {
        int seen = 0;
        for (std::size_t n = 1;; ++n) {
            ASSERT_TRUE(sim_->WaitForFrames(n, std::chrono::seconds(20)))
                << "no request " << n << " reached the simulator";
            if (sim_->Frames()[n - 1].command == command && ++seen == nth)
                return;
        }
    }

    std::string Command(const std::string& args, bool chooseReader) const {
        std::string command = LUMARC_CLI;
        if (sim_ && chooseReader)
            command += " --reader " + reader_;
        return command + " " + args + " >" + dir_ + "/out 2>" + dir_ + "/err";
    }

    // What a run with wait status `status` left: its exit status (-1 when a signal ended it),
    // stdout and stderr.
    ToolRun Finished(int status) const {
        ToolRun run;
        run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadFile(dir_ + "/out");
        run.err = ReadFile(dir_ + "/err");
        return run;
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    Bytes Memory(const std::string& id) const { return sim_->Card(id)->spec.memory; }
    void OnlyInField(const std::string& id) {
        for (const auto& c : sim_->CardsInField())
            sim_->RemoveCard(c);
        sim_->InsertCard(id);
    }

    std::string dir_;
    std::unique_ptr<lumarcsim::Simulator> sim_;
    std::string reader_;
};

void SetTrailer(lumarcsim::CardSpec* card, int sector, const char* keyA, const char* access,
                const char* keyB) {
    const Bytes t = *cards::ParseHex(std::string(keyA) + access + keyB);
    std::copy(t.begin(), t.end(),
              card->memory.begin() +
                  (cards::FirstBlockOfSector(sector) + cards::BlocksInSector(sector) - 1) * 16);
}

// Mixed keys: two sectors need the dictionary, one opens with no key at all.
lumarcsim::CardSpec MixedCard(const std::string& id, CardFamily family) {
    auto card = lumarcsim::MakeMifare(id, family, {0xDE, 0xAD, 0xBE, 0xEF});
    for (std::size_t i = 16; i < card.memory.size(); ++i)
        if (!cards::IsTrailerBlock(static_cast<int>(i / 16)))
            card.memory[i] = static_cast<std::uint8_t>(i * 13);
    SetTrailer(&card, 1, "A1B2C3D4E5F6", "FF078069", "B1B2B3B4B5B6");
    SetTrailer(&card, 5, "5EC2E75EC2E7", "FF078069", "5EC2E75EC2E8");
    if (family == CardFamily::Mifare4K)
        SetTrailer(&card, 36, "0A0B0C0D0E0F", "FF078069", "FFFFFFFFFFFF");
    return card;
}

TEST_F(LumarcTool, DumpsMixedKeyCardsWithADictionaryAndSaysWhichSectorStaysShut) {
    WriteFile(Path("keys.txt"),
              "# test keys\nA1B2C3D4E5F6\n0a0b0c0d0e0f  # sector 36\nFFFFFFFFFFFF\n");
    for (CardFamily family : {CardFamily::Mifare1K, CardFamily::Mifare4K}) {
        const bool big = family == CardFamily::Mifare4K;
        SCOPED_TRACE(big ? "4K" : "1K");
        StartSim({MixedCard("mixed", family)});
        const ToolRun run =
            Lumarc("mf dump --keys " + Path("keys.txt") + " -o " + Path("card.json"));
        EXPECT_EQ(run.exit, 6) << run.err;  // done, one sector left out
        EXPECT_NE(run.err.find("warning: sector 5: no key of the dictionary opens it"),
                  std::string::npos)
            << run.err;

        const json dump = json::parse(ReadFile(Path("card.json")));
        EXPECT_EQ(dump["type"], big ? "mifare4k" : "mifare1k");
        EXPECT_EQ(dump["uid"], "DEADBEEF");
        const Bytes memory = Memory("mixed");
        ASSERT_EQ(dump["blocks"].size(), memory.size() / 16);
        for (std::size_t b = 0; b < dump["blocks"].size(); ++b) {
            if (b / 4 == 5) {
                EXPECT_TRUE(dump["blocks"][b].is_null()) << b;
                continue;
            }
            EXPECT_EQ(dump["blocks"][b], cards::ToHex(&memory[b * 16], 16)) << "block " << b;
        }
        EXPECT_EQ(dump["keys"][1]["a"], "A1B2C3D4E5F6");
        EXPECT_EQ(dump["keys"][1]["b"], "B1B2B3B4B5B6");
        EXPECT_TRUE(dump["keys"][5]["a"].is_null());
        if (big) {
            EXPECT_EQ(dump["keys"][36]["a"], "0A0B0C0D0E0F");
        }
        sim_.reset();
    }
}

// A binary file cannot mark blocks unknown: a partial dump goes there only when zeros are asked
// for.
TEST_F(LumarcTool, APartialDumpGoesIntoABinaryFileOnlyWithUnknownAsZeros) {
    StartSim({MixedCard("mixed", CardFamily::Mifare1K)});
    WriteFile(Path("keys.txt"), "A1B2C3D4E5F6\nFFFFFFFFFFFF\n");
    ToolRun run = Lumarc("mf dump --keys " + Path("keys.txt") + " -o " + Path("card.bin"));
    EXPECT_EQ(run.exit, 5) << run.err;
    EXPECT_NE(run.err.find("misses sector 5"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(".json or .eml"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--unknown-as-zeros"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(Path("card.bin")), "") << "nothing written";
    run = Lumarc("mf dump --keys " + Path("keys.txt") + " --format bin");
    EXPECT_EQ(run.exit, 5) << run.err;
    EXPECT_EQ(run.out, "");

    run = Lumarc("mf dump --keys " + Path("keys.txt") + " -o " + Path("card.eml"));
    EXPECT_EQ(run.exit, 6) << run.err;
    EXPECT_NE(ReadFile(Path("card.eml")).find("\n" + std::string(32, '-') + "\n"),
              std::string::npos);
    run =
        Lumarc("mf dump --keys " + Path("keys.txt") + " --unknown-as-zeros -o " + Path("card.bin"));
    EXPECT_EQ(run.exit, 6) << run.err;
    EXPECT_EQ(ReadFile(Path("card.bin")).size(), 1024u);
}

// The field's formats from the tool: each says what the other tools make of blocks not read, a
// dictionary's bad line costs only that line, and the keys found go to a dictionary file.
TEST_F(LumarcTool, FieldFormatsAndTheKeysFound) {
    StartSim({MixedCard("mixed", CardFamily::Mifare1K)});
    WriteFile(Path("keys.txt"), "A1B2C3D4E5F6\nnot a key\nFFFFFFFFFFFF\n");
    ToolRun run = Lumarc("mf dump --keys " + Path("keys.txt") + " -o " + Path("card.eml"));
    EXPECT_EQ(run.exit, 6) << run.err;
    EXPECT_NE(run.err.find(Path("keys.txt") + ": line 2: \"not a key\" is not a key"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the Proxmark3 client refuses the file"), std::string::npos) << run.err;

    run = Lumarc("mf dump --keys " + Path("keys.txt") + " --format pm3 -o " + Path("pm3.json"));
    EXPECT_EQ(run.exit, 6) << run.err;
    const json pm3 = json::parse(ReadFile(Path("pm3.json")));
    EXPECT_EQ(pm3["FileType"], "mfcard");
    EXPECT_EQ(pm3["Card"]["UID"], "DEADBEEF");
    EXPECT_TRUE(pm3["blocks"].contains("19"));
    EXPECT_FALSE(pm3["blocks"].contains("20")) << "sector 5 was not read";
    EXPECT_EQ(pm3["SectorKeys"]["1"]["KeyB"], "B1B2B3B4B5B6");
    EXPECT_FALSE(pm3["SectorKeys"]["5"].contains("KeyA"));

    run = Lumarc("mf dump --keys " + Path("keys.txt") + " -o " + Path("card.mct"));
    EXPECT_EQ(run.exit, 6) << run.err;
    const std::string mct = ReadFile(Path("card.mct"));
    EXPECT_NE(mct.find("+Sector: 5\n" + std::string(32, '-') + "\n"), std::string::npos) << mct;
    EXPECT_NE(mct.find("+Sector: 1\n"), std::string::npos) << mct;

    run = Lumarc("mf keys --keys " + Path("keys.txt") + " --save-keys " + Path("found.keys"));
    EXPECT_EQ(run.exit, 6) << run.err;
    struct stat st {};
    ASSERT_EQ(::stat(Path("found.keys").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string found = ReadFile(Path("found.keys"));
    EXPECT_NE(found.find("# MIFARE One 1K DEADBEEF: keys found"), std::string::npos) << found;
    EXPECT_NE(found.find("# key A of sector 1\nA1B2C3D4E5F6\n"), std::string::npos) << found;
    EXPECT_NE(found.find("# not found: key A of sector 5; key B of sectors 1, 5\n"),
              std::string::npos)
        << found;
    // The saved dictionary opens what the first one did.
    run = Lumarc("mf keys --keys " + Path("found.keys"));
    EXPECT_EQ(run.exit, 6) << run.err;
    EXPECT_NE(run.out.find("1\tA1B2C3D4E5F6\t"), std::string::npos) << run.out;
}

// A destination the dump cannot go to fails before the reader sees a frame.
TEST_F(LumarcTool, AnUnknownFormatOrAFolderThatCannotTakeTheFileFailsBeforeTheCard) {
    StartSim({});
    ASSERT_EQ(::mkdir(Path("shut").c_str(), 0500), 0);
    const std::pair<std::string, int> cases[] = {
        {"mf dump -o " + Path("card.unknownext"), 2},
        {"mf dump -o " + Path("card"), 2},
        {"mf dump --format xml -o " + Path("card.json"), 2},
        {"mf dump -o " + Path("missing/card.json"), 5},
        {"ul dump -o " + Path("shut/card.json"), 5},
        {"iso15693 dump -o " + Path("shut"), 2},
    };
    const bool root = ::geteuid() == 0;  // root writes into any folder
    for (const auto& [args, exit] : cases) {
        SCOPED_TRACE(args);
        if (root && args.find("shut/") != std::string::npos)
            continue;
        sim_->ClearFrames();
        const ToolRun run = Lumarc(args);
        EXPECT_EQ(run.exit, exit) << run.err;
        EXPECT_TRUE(sim_->Frames().empty()) << sim_->Frames().size() << " frames";
    }
}

TEST_F(LumarcTool, DumpsUltralightAndIso15693CardsWholeToAFile) {
    StartSim({});
    const struct {
        const char *command, *id, *expectedReport;
    } cases[] = {
        {"ul", "ul",
         "written: pages 4-15\n"
         "not written: pages 0-1: the serial number is never written\n"
         "not written: page 2: lock bytes are written only when asked for\n"
         "not written: page 3: the OTP page is written only when asked for\n"},
        {"iso15693", "vicc", "written: blocks 0-63\n"},
    };
    for (const auto& [command, id, expectedReport] : cases) {
        SCOPED_TRACE(command);
        OnlyInField(id);
        const std::string file = Path(std::string(command) + ".json");
        const ToolRun run = Lumarc(std::string(command) + " dump -o " + file);
        ASSERT_EQ(run.exit, 0) << run.err;
        const json dump = json::parse(ReadFile(file));
        const Bytes memory = Memory(id);
        ASSERT_EQ(dump["blocks"].size(), memory.size() / 4);
        for (std::size_t b = 0; b < dump["blocks"].size(); ++b)
            EXPECT_EQ(dump["blocks"][b], cards::ToHex(&memory[b * 4], 4)) << "block " << b;

        // Written back, the restore says what became of every block or page.
        const ToolRun restored = Lumarc(std::string(command) + " restore " + file);
        EXPECT_EQ(restored.out, expectedReport) << restored.err;
    }
}

TEST_F(LumarcTool, RestoresADumpOntoABlankCard) {
    auto source = MixedCard("source", CardFamily::Mifare1K);
    SetTrailer(&source, 5, "FFFFFFFFFFFF", "FF078069", "FFFFFFFFFFFF");
    auto blank = lumarcsim::MakeMifare("blank", CardFamily::Mifare1K, {0x01, 0x02, 0x03, 0x04});
    StartSim({source, blank});
    WriteFile(Path("keys.txt"), "A1B2C3D4E5F6\nFFFFFFFFFFFF\n");
    OnlyInField("source");
    for (const char* name : {"card.bin", "card.eml"}) {
        ToolRun run = Lumarc("mf dump --keys " + Path("keys.txt") + " -o " + Path(name));
        ASSERT_EQ(run.exit, 0) << run.err;
    }
    const Bytes sourceMemory = Memory("source");
    EXPECT_EQ(ReadFile(Path("card.bin")), std::string(sourceMemory.begin(), sourceMemory.end()));

    OnlyInField("blank");
    // The plan, and nothing written.
    ToolRun run = Lumarc("mf restore --dry-run " + Path("card.eml"));
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(Memory("blank"), blank.memory);
    EXPECT_NE(run.out.find("card UID 01020304 differs from the dump's DEADBEEF"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("to write: blocks 1-2, 4-6, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("to skip: block 0: the manufacturer block is never written"),
              std::string::npos)
        << run.out;
    // Without --trailers the trailers are parts left out, never "restored".
    run = Lumarc("mf restore " + Path("card.eml"));
    EXPECT_EQ(run.exit, 6) << run.err;
    EXPECT_NE(run.out.find("not written: blocks 3, 7, 11, "), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("parts not written"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("restored"), std::string::npos) << run.err;

    run = Lumarc("mf restore --trailers " + Path("card.eml"));
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find("restored onto the card"), std::string::npos) << run.err;
    const Bytes copy = Memory("blank"), original = Memory("source");
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + 16),
              Bytes(blank.memory.begin(), blank.memory.begin() + 16));
    EXPECT_EQ(Bytes(copy.begin() + 16, copy.end()), Bytes(original.begin() + 16, original.end()));
}

// Two readers: the card on one is copied onto the card on the other, under the restore's rules.
TEST_F(LumarcTool, CloneCopiesTheCardOnOneReaderOntoTheCardOnAnother) {
    auto source = MixedCard("source", CardFamily::Mifare1K);
    SetTrailer(&source, 5, "FFFFFFFFFFFF", "FF078069", "FFFFFFFFFFFF");
    StartSim({source});
    lumarcsim::Scenario scenario = lumarcsim::DefaultScenario();
    const auto blank =
        lumarcsim::MakeMifare("blank", CardFamily::Mifare1K, {0x01, 0x02, 0x03, 0x04});
    scenario.cards = {blank};
    lumarcsim::Simulator target(scenario);
    lumarcsim::StartOptions options;
    options.hid = false;
    std::string error;
    ASSERT_TRUE(target.Start(options, &error)) << error;
    setenv("LUMARC_SERIAL_PORTS", (sim_->SerialPath() + ":" + target.SerialPath()).c_str(), 1);
    WriteFile(Path("keys.txt"), "A1B2C3D4E5F6\nFFFFFFFFFFFF\n");
    const std::string readers = " --from " + sim_->SerialPath() + " --to " + target.SerialPath();

    ToolRun run = Lumarc("mf clone --keys " + Path("keys.txt") + " --from " + sim_->SerialPath() +
                             " --to " + sim_->SerialPath(),
                         false);
    EXPECT_EQ(run.exit, 2) << run.err;
    EXPECT_NE(run.err.find("name the same reader"), std::string::npos) << run.err;

    run = Lumarc("mf clone --keys " + Path("keys.txt") + readers, false);
    EXPECT_EQ(run.exit, 6) << run.err << "trailers not asked for are parts left out";
    run = Lumarc("mf clone --trailers --keys " + Path("keys.txt") + readers, false);
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("written: blocks 1-63"), std::string::npos) << run.out;
    const Bytes copy = target.Card("blank")->spec.memory, original = Memory("source");
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + 16),
              Bytes(blank.memory.begin(), blank.memory.begin() + 16));
    EXPECT_EQ(Bytes(copy.begin() + 16, copy.end()), Bytes(original.begin() + 16, original.end()));
}

// The README's dump-and-restore example, its commands taken from the README as written, on a
// card that hides key B of one sector and has a sector no key of the tool opens: the restore
// onto the same card keeps every key and every block the dump could not read.
TEST_F(LumarcTool, TheReadmesCloneExampleKeepsWhatTheDumpCouldNotRead) {
    std::vector<std::string> commands;
    {
        std::istringstream readme(ReadFile(LUMARC_README));
        for (std::string line; std::getline(readme, line);)
            if (line.rfind("$ lumarc mf dump ", 0) == 0 ||
                line.rfind("$ lumarc mf restore ", 0) == 0)
                commands.push_back(line.substr(std::string("$ lumarc ").size()));
    }
    ASSERT_EQ(commands.size(), 2u) << "the README's example is no longer a dump and a restore";
    ASSERT_EQ(commands[0].rfind("mf dump", 0), 0u);

    auto card = lumarcsim::MakeMifare("card", CardFamily::Mifare1K, {0x12, 0x34, 0x56, 0x78});
    for (std::size_t i = 16; i < card.memory.size(); ++i)
        if (!cards::IsTrailerBlock(static_cast<int>(i / 16)))
            card.memory[i] = static_cast<std::uint8_t>(i * 7);
    // Sector 3: key B never readable (trailer C1 C2 C3 = 0,1,1) and in no dictionary.
    SetTrailer(&card, 3, "FFFFFFFFFFFF", "7F078869", "3C9A51E7D20F");
    // Sector 5: neither key is one the tool knows.
    SetTrailer(&card, 5, "5EC2E75EC2E7", "FF078069", "5EC2E75EC2E8");
    StartSim({card});
    const Bytes before = Memory("card");

    // As the README sets it up: the reader in LUMARC_READER, the files in the current folder.
    setenv("LUMARC_READER", reader_.c_str(), 1);
    std::vector<ToolRun> runs;
    for (const std::string& command : commands)
        runs.push_back(
            Finished(std::system(("cd " + dir_ + " && " + Command(command, false)).c_str())));
    unsetenv("LUMARC_READER");
    // Both name what they left out, and say so in their exit status.
    EXPECT_EQ(runs[0].exit, 6) << runs[0].err;
    EXPECT_NE(runs[0].err.find("sector 5: no key of the dictionary opens it"), std::string::npos)
        << runs[0].err;
    EXPECT_EQ(runs[1].exit, 6) << runs[1].err;
    EXPECT_NE(runs[1].out.find("block 15: the dump does not know its key B"), std::string::npos)
        << runs[1].out;
    EXPECT_NE(runs[1].out.find("blocks 20-23: not in the dump"), std::string::npos) << runs[1].out;
    EXPECT_EQ(runs[1].err.find("restored onto the card"), std::string::npos) << runs[1].err;

    const Bytes after = Memory("card");
    for (int b = 0; b < 64; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        EXPECT_EQ(cards::ToHex(&after[b * 16], 16), cards::ToHex(&before[b * 16], 16));
    }
}

TEST_F(LumarcTool, TrailerBitsThatLoseDataBlocksForGoodNeedAllowLock) {
    StartSim({lumarcsim::MakeMifare("card", CardFamily::Mifare1K, {0x01, 0x02, 0x03, 0x04})});
    const Bytes before = Memory("card");
    // 88 78 77: data blocks 1,1,1 under a trailer whose access bits are never written again.
    const std::string trailer = "FFFFFFFFFFFF88787769FFFFFFFFFFFF";
    ToolRun run = Lumarc("mf write 7 " + trailer);
    EXPECT_EQ(run.exit, 1) << run.err;
    EXPECT_NE(run.err.find("Blocks 4, 5 and 6 can never be read again"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("--allow-lock"), std::string::npos) << run.err;
    EXPECT_EQ(Memory("card"), before);
    run = Lumarc("mf write 7 " + trailer + " --allow-lock");
    ASSERT_EQ(run.exit, 0) << run.err;
    const Bytes after = Memory("card");
    EXPECT_EQ(cards::ToHex(&after[7 * 16], 16), trailer);
}

TEST_F(LumarcTool, ValueOperationsNeverAimAtATrailer) {
    StartSim({lumarcsim::MakeMifare("card", CardFamily::Mifare1K, {0x01, 0x02, 0x03, 0x04})});
    const Bytes before = Memory("card");
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"mf value init 7 1", "block 7 is a sector trailer, never a value block"},
        {"mf value inc 11 1", "block 11 is a sector trailer"},
        {"mf value dec 15 1", "block 15 is a sector trailer"},
        {"mf value backup 7 4", "block 7 is a sector trailer"},
        {"mf value backup 4 7", "target block 7 is a sector trailer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = Lumarc(c.args);
        EXPECT_EQ(run.exit, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_TRUE(sim_->Frames().empty());
    EXPECT_EQ(Memory("card"), before);
}

TEST_F(LumarcTool, WritesAreReadBackAndATrailerTheCardKeptIsAFailure) {
    StartSim({lumarcsim::MakeMifare("card", CardFamily::Mifare1K, {0x01, 0x02, 0x03, 0x04})});
    // Transport bits with a new key B: key A may write it all, and the card shows key B back.
    const std::string open = "FFFFFFFFFFFFFF078069112233445566";
    ToolRun run = Lumarc("mf write 11 " + open);
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(cards::ToHex(&Memory("card")[11 * 16], 16), open);

    const std::string data(32, 'A');
    run = Lumarc("mf write 4 " + data + " --verify");
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(cards::ToHex(&Memory("card")[4 * 16], 16), data);

    // FF0F00: trailer 0,0,0, whose access bits no key may write again; the keys stay writable.
    run = Lumarc("mf write 7 FFFFFFFFFFFFFF0F0069FFFFFFFFFFFF --allow-lock");
    ASSERT_EQ(run.exit, 0) << run.err;
    run = Lumarc("mf write 7 " + open);
    EXPECT_EQ(run.exit, 1) << run.err;
    EXPECT_NE(run.err.find("trailer block 7 not written as asked: the card kept its access bits "
                           "FF0F00 (written FF0780)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("key B"), std::string::npos) << run.err;
    const Bytes after = Memory("card");
    EXPECT_EQ(cards::ToHex(&after[7 * 16], 16), "FFFFFFFFFFFFFF0F0069112233445566");
}

TEST_F(LumarcTool, RefusesDumpFilesOfTheWrongShapeNamingFileAndFault) {
    StartSim({});
    WriteFile(Path("short.bin"), std::string(1000, '\0'));
    std::string eml;
    for (int i = 0; i < 64; ++i)
        eml += (i == 2 ? "00112233445566778899AABBCCDDEEXX" : std::string(32, '0')) + "\n";
    WriteFile(Path("bad.eml"), eml);
    WriteFile(Path("extra.json"), R"({"type": "ultralight", "blocks": [], "owner": "me"})");
    const struct {
        std::string args, message;
    } cases[] = {
        {"mf restore " + Path("short.bin"),
         Path("short.bin") +
             ": holds 1000 bytes, a MIFARE One 1K dump needs 320 (Mini), 1024 (1K), 2048 (2K) or "
             "4096 (4K) bytes"},
        {"mf restore " + Path("bad.eml"),
         Path("bad.eml") + ": line 3: \"00112233445566778899AABBCCDDEEXX\" is not 16 bytes of hex"},
        {"ul restore " + Path("extra.json"), Path("extra.json") + ": unknown field \"owner\""},
        {"mf restore " + Path("extra.json"), Path("extra.json") + ": unknown field \"owner\""},
        {"mf restore " + Path("none.json"),
         Path("none.json") + ": cannot read the file (No such file or directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = Lumarc(c.args);
        EXPECT_EQ(run.exit, 5);
        EXPECT_EQ(run.err, "lumarc: " + c.message + "\n");
    }
    EXPECT_TRUE(sim_->Frames().empty());  // nothing reached the reader
}

TEST_F(LumarcTool, ApduScriptStopsAtTheFirstUnexpectedStatusWord) {
    StartSim({});
    sim_->InsertCard("cpu-a");
    WriteFile(Path("script.apdu"),
              "# select the application, then a file it does not have\n"
              "00A4040007F04C554D415243 = 9000\n"
              "00 A4 00 00 02 00 01     = 90XX\n"
              "00A4000002 EF99          = 9000\n"
              "0084000008               = 9000\n");
    const ToolRun run = Lumarc("apdu --script " + Path("script.apdu"));
    EXPECT_EQ(run.exit, 7) << run.err;
    EXPECT_NE(run.err.find(Path("script.apdu") + ": line 4: expected status word 9000, got 6A82"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("> 00A4000002EF99\n< 6A82\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("0084000008"), std::string::npos);  // the script stopped

    const ToolRun ok = Lumarc("--json apdu 00A4040007F04C554D415243 0084000004");
    ASSERT_EQ(ok.exit, 0) << ok.err;
    const json j = json::parse(ok.out);
    EXPECT_EQ(j["ats"], "0578807002");
    ASSERT_EQ(j["exchanges"].size(), 2u);
    EXPECT_EQ(j["exchanges"][1]["response"].get<std::string>().size(), 12u);  // 4 bytes, 9000
    EXPECT_EQ(j["exchanges"][1]["data"].get<std::string>().size(), 8u);
    EXPECT_EQ(j["exchanges"][1]["sw"], "9000");
}

// A script from standard input, with a reset line: the card is activated again there (its ATS
// reported) and the script goes on.
TEST_F(LumarcTool, ApduScriptFromStdinWithAReset) {
    StartSim({});
    sim_->InsertCard("cpu-a");
    WriteFile(Path("script.apdu"),
              "00A4040007F04C554D415243 = 9000\n"
              "RESET\n"
              "00A4040007F04C554D415243 = 9000  # selected again after the reset\n");
    const ToolRun run = Lumarc("--json apdu --script - <" + Path("script.apdu"));
    ASSERT_EQ(run.exit, 0) << run.err;
    const json j = json::parse(run.out);
    ASSERT_EQ(j["exchanges"].size(), 3u) << run.out;
    EXPECT_EQ(j["exchanges"][1], (json{{"reset", true}, {"ats", "0578807002"}}));
    EXPECT_EQ(j["exchanges"][2]["sw"], "9000");
    EXPECT_EQ(Lumarc("apdu --script - </dev/null").exit, 5) << "an empty script is refused";
}

TEST_F(LumarcTool, JsonOutputParsesBack) {
    StartSim({});
    ToolRun run = Lumarc("--json list");
    ASSERT_EQ(run.exit, 0) << run.err;
    bool listed = false;
    const json readers = json::parse(run.out);
    for (const json& r : readers["readers"])
        listed = listed || (r["path"] == sim_->SerialPath() && r["kind"] == "serial");
    EXPECT_TRUE(listed) << run.out;

    // The common options may also follow the command.
    for (const char* args : {"--json find", "find --json", "find --json --mode 38400,N,8,1"}) {
        SCOPED_TRACE(args);
        run = Lumarc(args);
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(
            json::parse(run.out),
            (json{{"uid", "12345678"}, {"atqa", "0004"}, {"sak", "08"}, {"type", "mifare1k"}}));
    }
    EXPECT_EQ(Lumarc("find --no-such-option").exit, 2);
    run = Lumarc("id read");
    EXPECT_EQ(run.exit, 4);
    EXPECT_NE(run.err.find("only a HID reader speaks protocol 2"), std::string::npos) << run.err;
    run = Lumarc("--mode 9600,X,8,1 find");
    EXPECT_EQ(run.exit, 2) << "a bad line setting is a bad argument, not a link failure";
    EXPECT_NE(run.err.find("9600,X,8,1 is not a serial line setting"), std::string::npos)
        << run.err;

    run = Lumarc("--json mf keys");
    ASSERT_EQ(run.exit, 0) << run.err;
    const json keys = json::parse(run.out);
    EXPECT_EQ(keys["sectors"].size(), 16u);
    EXPECT_EQ(keys["sectors"][15]["b"], "FFFFFFFFFFFF");

    run = Lumarc("--json iso15693 info");
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(json::parse(run.out)["blocks"], 64);

    sim_->RemoveCard("m1k");
    sim_->RemoveCard("m4k");
    run = Lumarc("find");
    EXPECT_EQ(run.exit, 0) << run.err;  // the Ultralight card answers now
    EXPECT_NE(run.out.find("type: ultralight"), std::string::npos);
    sim_->RemoveCard("ul");
    sim_->RemoveCard("cpu-a");
    run = Lumarc("mf dump");
    EXPECT_EQ(run.exit, 3);
    EXPECT_EQ(run.err, "lumarc: finding a MIFARE One card: 0x00FF: Not find any Card!\n");
}

// A read shows one row per block or page: "<n>: <hex>", or with --json {"<unit>s": [...]}.
TEST_F(LumarcTool, ReadsShowARowPerBlockOrPageAsTextAndAsJson) {
    StartSim({});
    struct Case {
        const char* args;
        const char* onlyCard;  // the card left in the field
        const char* unit;
        int first, count, size;
    } const cases[] = {
        {"mf read 4 --count 2", "m1k", "block", 4, 2, 16},
        {"ul read 4 --count 3", "ul", "page", 4, 3, 4},
        {"iso15693 read 6 --count 2", "vicc", "block", 6, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        OnlyInField(c.onlyCard);
        const Bytes memory = Memory(c.onlyCard);
        std::string text;
        json rows = json::array();
        for (int n = c.first; n < c.first + c.count; ++n) {
            const std::string hex = cards::ToHex(&memory[static_cast<std::size_t>(n * c.size)],
                                                 static_cast<std::size_t>(c.size));
            text += std::to_string(n) + ": " + hex + "\n";
            rows.push_back({{c.unit, n}, {"data", hex}});
        }
        ToolRun run = Lumarc(c.args);
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.out, text);
        run = Lumarc(std::string("--json ") + c.args);
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(json::parse(run.out), (json{{std::string(c.unit) + "s", rows}}));
    }
}

// The identity card over the HID reader: its text fields, and its photo in a file only the
// owner may read (also over an older file readable by all).
TEST_F(LumarcTool, ReadsTheIdentityCardAndKeepsItsPhotoPrivate) {
    StartSim({}, /*hid=*/true);
    const lumarcsim::CardSpec card = sim_->Card("idcard")->spec;
    const std::string photo = Path("id.wlt");
    WriteFile(photo, "older");
    ::chmod(photo.c_str(), 0644);
    for (const char* order : {"id read --json --photo ", "--json id read --photo "}) {
        SCOPED_TRACE(order);
        const ToolRun run = Lumarc(order + photo);
        ASSERT_EQ(run.exit, 0) << run.err;
        const json j = json::parse(run.out);
        EXPECT_EQ(j["id_number"], card.text.idNumber);
        EXPECT_EQ(j["name"], card.text.name);
        EXPECT_EQ(j["photo_bytes"], card.photo.size());
        const std::string written = ReadFile(photo);
        EXPECT_EQ(Bytes(written.begin(), written.end()), card.photo);
        struct stat st {};
        ASSERT_EQ(::stat(photo.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(LumarcTool, TraceWritesTheBytesOfAnExchangeAsOnTheWire) {
    StartSim({});
    const ToolRun run = Lumarc("--trace " + Path("trace.txt") + " raw F1");
    ASSERT_EQ(run.exit, 0) << run.err;
    const auto frames = sim_->Frames();
    ASSERT_EQ(frames.size(), 1u);
    std::istringstream lines(ReadFile(Path("trace.txt")));
    std::string time, direction, device, bytes, status;
    // Open, close and scan events come between the frames; only the frames are checked here.
    auto nextFrame = [&] {
        do
            lines >> time >> direction >> device >> bytes >> status;
        while (lines && direction != "tx" && direction != "rx");
    };
    nextFrame();
    EXPECT_EQ(direction, "tx");
    EXPECT_EQ(device, sim_->SerialPath());
    EXPECT_EQ(bytes, cards::ToHex(frames[0].raw));
    EXPECT_EQ(status, "0x0000");
    nextFrame();
    EXPECT_EQ(direction, "rx");
    EXPECT_EQ(bytes, cards::ToHex(frames[0].reply));
}

// trace decode reads a trace back in words: the wall-clock time from the file's clock line, the
// time since the first line, the export of each frame; a line that is no trace line is named.
TEST_F(LumarcTool, TraceDecodeNamesEachFrameWithItsTimes) {
    StartSim({});
    const std::string trace = Path("info.trace");
    ASSERT_EQ(Lumarc("--trace " + trace + " info").exit, 0);
    ToolRun run = Lumarc("trace decode " + trace);
    ASSERT_EQ(run.exit, 0) << run.err;
    const std::regex frame(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} +\+\d+\.\d{3} ms  )"
                           R"((tx|rx) RF_DevInfo.* -> 0x0000 RF_OK)");
    std::istringstream lines(run.out);
    int frames = 0;
    for (std::string line; std::getline(lines, line);)
        frames += std::regex_match(line, frame) ? 1 : 0;
    EXPECT_EQ(frames, 2) << run.out;
    EXPECT_NE(run.out.find("# " + sim_->SerialPath() + "\n"), std::string::npos) << run.out;

    std::ofstream(trace, std::ios::app) << "not a trace line\n";
    run = Lumarc("trace decode " + trace + " --json");
    EXPECT_EQ(run.exit, 5);
    EXPECT_NE(run.err.find("is not a trace line"), std::string::npos) << run.err;
    const auto decoded = nlohmann::json::parse(run.out);
    EXPECT_EQ(decoded["not_trace_lines"], 1);
    EXPECT_EQ(decoded["frames"].size(), 5u) << run.out;  // scan, open, tx, rx, close
}

// The trace holds every key in clear: a new file is the owner's only, an older one others may
// read becomes so (said on stderr, its lines kept), and a link at the path is refused.
TEST_F(LumarcTool, TraceFileIsTheOwnersOnlyAndNeverALink) {
    StartSim({});
    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    const std::string fresh = Path("fresh.trace"), older = Path("older.trace");
    ToolRun run = Lumarc("--trace " + fresh + " raw F1");
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(mode(fresh), 0600);
    EXPECT_NE(ReadFile(fresh).find(" tx "), std::string::npos);
    EXPECT_EQ(run.err, "");

    WriteFile(older, "earlier line\n");
    ::chmod(older.c_str(), 0644);
    run = Lumarc("--trace " + older + " raw F1");
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(mode(older), 0600);
    EXPECT_EQ(run.err, "lumarc: warning: " + older +
                           " was readable by others; it is the owner's only now (the trace "
                           "holds keys)\n");
    EXPECT_EQ(ReadFile(older).rfind("earlier line\n", 0), 0u) << "appended to";
    EXPECT_NE(ReadFile(older).find(" tx "), std::string::npos);

    const std::string victim = Path("victim"), link = Path("link.trace");
    WriteFile(victim, "keep");
    ::chmod(victim.c_str(), 0644);
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    run = Lumarc("--trace " + link + " raw F1");
    EXPECT_EQ(run.exit, 5);
    EXPECT_EQ(run.err, "lumarc: " + link + ": a symbolic link, which the trace never follows\n");
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_EQ(mode(victim), 0644);
}

TEST_F(LumarcTool, ArgumentErrorsSayWhatIsWrong) {
    const struct {
        const char* args;
        int exit;
        const char* message;
    } cases[] = {
        {"", 2, "lumarc needs a command: list, info,"},
        {"frobnicate", 2, "\"frobnicate\" is not a command of lumarc; the commands are: list,"},
        {"mf", 2, "lumarc mf needs a command: read, write,"},
        {"-r x --mode 9600,N,8,1 mf frob", 2,
         "\"frob\" is not a command of lumarc mf; the commands are: read,"},
        {"mf read", 2, "BLOCK is required"},
        {"mf read 5 --count 4", 2, "blocks 5 to 8 cross a group of four blocks"},
        {"mf read 4 --key FFFF", 2, "--key \"FFFF\" is not 12 hex digits"},
        {"mf write 4 0011", 2, "data of 2 bytes is not whole blocks of 16 bytes"},
        {"mf write 7 FFFFFFFFFFFFFF078169FFFFFFFFFFFF", 1, "are not a valid encoding"},
        {"mf value mul 4 1", 2, "value action \"mul\" is not init, read, inc, dec or backup"},
        {"mf value inc 4", 2, "value inc needs a value"},
        {"mf value inc 4 9999999999", 2, "\"9999999999\" is outside the signed 32-bit range"},
        {"mf dump --format xml", 2, "--format \"xml\" is not bin, eml, json, pm3 or mct"},
        {"ul dump -o card.mct", 2, "a MIFARE Classic Tool dump holds MIFARE One cards only"},
        {"mf keys --keys /nonexistent/keys.txt", 5, "/nonexistent/keys.txt: cannot read the file"},
        {"ul read 10 --count 7", 2, "pages 10 to 16 are not within 0 to 15"},
        {"ul write 4 001122", 2, "data of 3 bytes is not whole pages of 4 bytes"},
        {"raw 0G", 2, "request \"0G\" is not hex bytes"},
        {"beep --control 300", 2, "--control"},
        {"sam reset --slot 3", 2, "--slot"},
        {"apdu", 2, "give at least one APDU, or --script FILE"},
        {"--protocol 9 info", 2, "--protocol \"9\" is not 1 (qm318) or 2 (id)"},
        {"--reader nosuch info", 4, "no reader \"nosuch\"; the readers are:"},
        {"params set", 2, "params set needs a field to change or --record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = Lumarc(c.args);
        EXPECT_EQ(run.exit, c.exit) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("lumarc: ", 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

// A usage error is machine-readable too with --json, and an argument too long to read is cut
// in the message as any text from outside is.
TEST_F(LumarcTool, UsageErrorsUnderJsonAndLongArgumentsInThem) {
    const ToolRun run = Lumarc("--json mf read x");
    EXPECT_EQ(run.exit, 2);
    const json out = json::parse(run.out);
    EXPECT_EQ(out["error"]["code"], 2);
    EXPECT_NE(out["error"]["text"].get<std::string>().find("BLOCK"), std::string::npos) << run.out;

    const std::string longer(200, 'x');
    const ToolRun cut = Lumarc("mf read " + longer);
    EXPECT_EQ(cut.exit, 2);
    EXPECT_EQ(cut.err.find(longer), std::string::npos) << cut.err;
    EXPECT_NE(cut.err.find("\"" + std::string(60, 'x') + "\"... (cut from 200 bytes)"),
              std::string::npos)
        << cut.err;
    EXPECT_TRUE(cut.out.empty()) << cut.out;
}

// The habits of the field's tools: --version, the short options, the common options in every
// command's help, and a usage error when the reader is not clear.
TEST_F(LumarcTool, CommandLineConventions) {
    StartSim({}, true);  // a serial and an HID reader: which one is not clear
    const std::string dump = Path("short.json");
    const struct {
        std::string args;
        bool chooseReader;
        int exit;
        std::string out, err;  // parts each must hold
    } cases[] = {
        {"--version", false, 0, "lumarc " LUMARC_VERSION_FOR_TEST " (library ", ""},
        {"mf read --help", false, 0, "-r,--reader", ""},
        {"trace decode --help", false, 0, "--trace FILE", ""},
        {"find", false, 2, "", "more than one reader; choose one with --reader"},
        {"-r " + sim_->SerialPath() + " find", false, 0, "uid: 12345678", ""},
        {"mf dump -f json -o " + dump, true, 0, "", "blocks written to " + dump},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = Lumarc(c.args, c.chooseReader);
        EXPECT_EQ(run.exit, c.exit) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    EXPECT_EQ(json::parse(ReadFile(dump))["format"], "lumarc-dump-1");
}

// list shows the readers that answer; a port where none does (an on-board UART, a path that
// is no device) only with --all, marked; and with no reader at all it says so. With --json a
// failure is an error object on stdout.
TEST_F(LumarcTool, ListLeavesOutPortsWhereNoReaderAnswers) {
    StartSim({});
    const std::string silent = Path("no-such-port");
    setenv("LUMARC_SERIAL_PORTS", (sim_->SerialPath() + ":" + silent).c_str(), 1);
    ToolRun run = Lumarc("list", false);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find(sim_->SerialPath()), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(silent), std::string::npos) << run.out;
    run = Lumarc("list --all", false);
    EXPECT_NE(run.out.find(silent + "\t" + silent + "\tno reader answers\n"), std::string::npos)
        << run.out;

    setenv("LUMARC_SERIAL_PORTS", silent.c_str(), 1);
    run = Lumarc("--json list", false);
    EXPECT_EQ(run.exit, 4);
    EXPECT_NE(run.err.find("no reader found"), std::string::npos) << run.err;
    const json listed = json::parse(run.out);
    EXPECT_EQ(listed["readers"], json::array());
    EXPECT_EQ(listed["warnings"][0]["text"], "no reader found");
    run = Lumarc("--json find", false);
    EXPECT_NE(run.exit, 0);
    EXPECT_EQ(json::parse(run.out)["error"]["code"], run.exit) << run.out;
}

// find --watch: one JSON line per event, each with its event field, until an interrupt, which
// ends it with 130 like every other command.
TEST_F(LumarcTool, FindWatchReportsEventsAndEndsWith130OnInterrupt) {
    StartSim({});
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execl(LUMARC_CLI, "lumarc", "--reader", reader_.c_str(), "find", "--watch", "--json",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    auto nextLine = [&] {
        char buffer[512];
        return std::fgets(buffer, sizeof buffer, lines) != nullptr ? json::parse(buffer) : json();
    };
    const json arrived = nextLine();
    EXPECT_EQ(arrived["event"], "arrived");
    EXPECT_EQ(arrived["uid"], "12345678");
    EXPECT_EQ(arrived["atqa"], "0004");
    for (const auto& c : sim_->CardsInField())
        sim_->RemoveCard(c);
    EXPECT_EQ(nextLine(), (json{{"event", "removed"}, {"uid", "12345678"}}));
    ::kill(child, SIGINT);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::fclose(lines);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
}

// A card that cannot take APDUs is named, not left behind the reader's bare status.
TEST_F(LumarcTool, ApduOnACardWithoutIso14443_4SaysWhichCardIsInTheField) {
    StartSim({});
    const struct {
        const char* card;
        const char* args;
        int exit;
        const char* message;
    } cases[] = {
        {"m1k", "apdu 0084000004", 1,
         "the card in the field does not speak ISO14443-4: MIFARE One 1K card, UID 12345678, "
         "SAK 08"},
        {"ul", "apdu 0084000004", 1,
         "the card in the field does not speak ISO14443-4: Ultralight card, UID "
         "04A1B2C3D4E5F6, SAK 00"},
        {"m4k", "apdu --type-b 0084000004", 3,
         "no Type B card answered; the card in the field is Type A: MIFARE One 4K card, UID "
         "9A8B7C6D, SAK 18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        OnlyInField(c.card);
        const ToolRun run = Lumarc(c.args);
        EXPECT_EQ(run.exit, c.exit) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Unknow error"), std::string::npos) << run.err;
    }
    OnlyInField("cpu-a");
    EXPECT_EQ(Lumarc("apdu 0084000004").exit, 0);
}

// A port that cannot be opened keeps its status and exit code, and says why.
TEST_F(LumarcTool, AReaderThatCannotBeOpenedSaysWhy) {
    StartSim({});
    const std::string regular = Path("regular");
    WriteFile(regular, "not a port");
    const struct {
        std::string path, mode, reason;
    } cases[] = {
        {Path("no-such-port"), "38400,N,8,1", "no such device (ENOENT)"},
        {regular, "38400,N,8,1", "not a serial device (ENOTTY)"},
        {sim_->SerialPath(), "12345,N,8,1", "setting refused (EINVAL)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        setenv("LUMARC_SERIAL_PORTS", c.path.c_str(), 1);
        const ToolRun run = Lumarc("--reader " + c.path + " --mode " + c.mode + " info", false);
        EXPECT_EQ(run.exit, 4) << run.err;
        EXPECT_NE(run.err.find(c.path + ": cannot open the serial port: " + c.reason +
                               " (0x1001: Device connected error!)"),
                  std::string::npos)
            << run.err;
    }

    // Held by another program: this one.
    setenv("LUMARC_SERIAL_PORTS", sim_->SerialPath().c_str(), 1);
    lumarc_device* holder = lumarc_device_new();
    ASSERT_EQ(lumarc_open(holder, sim_->SerialPath().c_str(), "38400,N,8,1", 1), 0u);
    const ToolRun busy = Lumarc("info");
    lumarc_device_free(holder);
    EXPECT_EQ(busy.exit, 4) << busy.err;
    EXPECT_NE(busy.err.find(sim_->SerialPath() + ": cannot open the serial port: busy (EBUSY)"),
              std::string::npos)
        << busy.err;
}

// A port nothing answers on (an on-board UART with no reader behind it) is named as such, not
// blamed on a card.
TEST_F(LumarcTool, APortNoReaderAnswersOnIsNamed) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string port = ::ttyname(slave);
    ::close(slave);  // the master stays open and silent
    setenv("LUMARC_SERIAL_PORTS", port.c_str(), 1);
    setenv("LUMARC_HID_SOCKETS", "", 1);
    const ToolRun run = Lumarc("--reader " + port + " find", false);
    ::close(master);
    EXPECT_EQ(run.exit, 4) << run.err;
    EXPECT_NE(run.err.find("lumarc: no reader answered on " + port +
                           " (finding a card: 0x1004: Communication over time!)"),
              std::string::npos)
        << run.err;

    // A reader that answered and then falls silent is a time-out, not a port without a reader.
    StartSim({});
    lumarcsim::Fault silence;
    silence.kind = lumarcsim::FaultKind::Silence;
    const struct {
        const char* card;
        const char* args;
        std::uint16_t silentOn;
    } cases[] = {
        {"cpu-a", "apdu 0084000004", 0x41},           // after the card search
        {"cpu-b", "apdu --type-b 0084000004", 0x43},  // after the activation
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        OnlyInField(c.card);
        sim_->InjectFaultOnCommand(silence, c.silentOn);
        const ToolRun late = Lumarc(c.args);
        sim_->ClearFaults();
        EXPECT_EQ(late.exit, 4) << late.err;
        EXPECT_NE(late.err.find("0x1004: Communication over time!"), std::string::npos) << late.err;
        EXPECT_EQ(late.err.find("no reader answered"), std::string::npos) << late.err;
    }
}

// Under a file size limit smaller than the dump the tool is not killed half-way: it says which
// file it could not write, and leaves neither the file nor its partial copy holding the keys.
// The blocks a "written: blocks 1-2, 4" line of a restore report names.
std::vector<int> BlocksOfLine(const std::string& out, const std::string& label) {
    std::vector<int> blocks;
    const auto at = out.find("\n" + label + ": ");
    if (at == std::string::npos)
        return blocks;
    std::string line = out.substr(at + label.size() + 3);
    line = line.substr(0, line.find_first_of(":\n"));
    if (line.rfind("nothing", 0) == 0)
        return blocks;
    std::istringstream runs(line.substr(line.find(' ') + 1));
    std::string run;
    while (std::getline(runs, run, ',')) {
        const auto dash = run.find('-');
        const int first = std::stoi(run);
        const int last = dash == std::string::npos ? first : std::stoi(run.substr(dash + 1));
        for (int b = first; b <= last; ++b)
            blocks.push_back(b);
    }
    return blocks;
}

// A restore or a dump stopped half-way by an interrupt, by the card leaving the field or by the
// reader going away stops between two blocks and says exactly what it had done.
class Interrupted : public LumarcTool, public ::testing::WithParamInterface<const char*> {
  protected:
    static constexpr std::uint16_t kWrite = 0x13, kRead = 0x12;
    static constexpr const char* kSlowLine = " --mode 9600,N,8,1 ";

    // A 1K card whose data blocks all differ from a blank card's, and a blank card.
    void StartWithTwoCards() {
        auto source =
            lumarcsim::MakeMifare("source", CardFamily::Mifare1K, {0xDE, 0xAD, 0xBE, 0xEF});
        for (std::size_t i = 16; i < source.memory.size(); ++i)
            if (!cards::IsTrailerBlock(static_cast<int>(i / 16)))
                source.memory[i] = static_cast<std::uint8_t>(1 + i % 251);
        StartSim({source, lumarcsim::MakeMifare("blank", CardFamily::Mifare1K, {1, 2, 3, 4})});
    }

    // Interrupts the run at the `nth` request of `command` in the way the test names.
    void Stop(pid_t tool, std::uint16_t command, int nth, const std::string& card) {
        // The serial line paced at its baud rate: the run takes long enough to be stopped.
        sim_->SetPacing(true);
        sim_->ClearFrames();
        WaitForRequest(command, nth);
        const std::string how = GetParam();
        if (how == "interrupt")
            ::kill(tool, SIGINT);
        else if (how == "card leaves")
            sim_->RemoveCard(card);
        else
            sim_->Stop();
    }

    int ExpectedExit() const {
        const std::string how = GetParam();
        return how == "interrupt" ? 130 : how == "card leaves" ? 3 : 4;
    }
};

TEST_P(Interrupted, RestoreSaysWhichBlocksWereWritten) {
    StartWithTwoCards();
    OnlyInField("source");
    WriteFile(Path("keys.txt"), "FFFFFFFFFFFF\n");
    ASSERT_EQ(Lumarc("mf dump --keys " + Path("keys.txt") + " -o " + Path("card.json")).exit, 0);
    OnlyInField("blank");
    const Bytes blank = Memory("blank");

    const pid_t tool =
        LumarcInBackground(std::string(kSlowLine) + "mf restore " + Path("card.json"));
    Stop(tool, kWrite, 5, "blank");
    const ToolRun run = Reap(tool);
    EXPECT_EQ(run.exit, ExpectedExit()) << run.err;

    const Bytes now = Memory("blank");
    std::vector<int> changed;
    for (int b = 0; b < 64; ++b)
        if (!std::equal(now.begin() + b * 16, now.begin() + b * 16 + 16, blank.begin() + b * 16))
            changed.push_back(b);
    const std::vector<int> written = BlocksOfLine("\n" + run.out, "written");
    // A write the reader never answered is named as one that may or may not be on the card.
    std::vector<int> told = written;
    for (int b : BlocksOfLine("\n" + run.out, "failed"))
        if (run.out.find(": the reader did not answer the write: it may or may not be on the "
                         "card") != std::string::npos)
            told.push_back(b);
    std::sort(told.begin(), told.end());
    EXPECT_TRUE(std::includes(told.begin(), told.end(), changed.begin(), changed.end()) &&
                std::includes(changed.begin(), changed.end(), written.begin(), written.end()))
        << run.out;
    EXPECT_GE(written.size(), 4u) << run.out;  // the four writes before the one it stopped at
    EXPECT_LT(written.size(), 40u) << "the restore did not stop:\n" << run.out;
    // The blocks it never came to are named, and what the reader did not answer is said.
    const std::vector<int> notReached = BlocksOfLine("\n" + run.out, "not reached");
    EXPECT_FALSE(notReached.empty()) << run.out;
    EXPECT_GT(notReached.front(), written.back()) << run.out;
    EXPECT_EQ(run.err.find("restored"), std::string::npos) << run.err;
}

TEST_P(Interrupted, DumpSaysWhichBlocksWereReadAndLeavesNoFile) {
    StartWithTwoCards();
    OnlyInField("source");
    const std::string card = Path("card.json");
    const pid_t tool = LumarcInBackground(std::string(kSlowLine) + "mf dump -o " + card);
    Stop(tool, kRead, 3, "source");
    const ToolRun run = Reap(tool);
    EXPECT_EQ(run.exit, ExpectedExit()) << run.err;
    EXPECT_NE(run.err.find("lumarc: the dump stopped; read: blocks 0-"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("; nothing saved"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("blocks 0-63"), std::string::npos) << "the dump did not stop";
    EXPECT_NE(::access(card.c_str(), F_OK), 0) << "a partial dump under the final name";
    EXPECT_NE(::access((card + ".part").c_str(), F_OK), 0) << "the partial dump is left";
}

INSTANTIATE_TEST_SUITE_P(ByInterruptCardOrReader, Interrupted,
                         ::testing::Values("interrupt", "card leaves", "reader gone"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(LumarcTool, ADumpPastTheFileSizeLimitIsAFileErrorAndLeavesNoPart) {
    StartSim({});
    OnlyInField("m1k");
    const std::string card = Path("card.json");
    ToolRun run = LumarcUnderFileLimit("mf dump -o " + card, 1024);
    EXPECT_EQ(run.exit, 5) << run.err;
    EXPECT_NE(run.err.find("lumarc: " + card + ": cannot write the file (File too large)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(::access(card.c_str(), F_OK), 0);
    EXPECT_NE(::access((card + ".part").c_str(), F_OK), 0) << "the partial dump is left";

    // The same dump on stdout into a file: the facts that did not fit are no success either.
    run = LumarcUnderFileLimit("mf dump", 1024);
    EXPECT_EQ(run.exit, 5) << run.err;
    EXPECT_NE(run.err.find("lumarc: standard output: not everything could be written"),
              std::string::npos)
        << run.err;
}

// A number too big for its field is refused before anything narrows it or reaches the reader,
// with the range it must be in: a reader index, block and page numbers, counts, bytes.
TEST_F(LumarcTool, NumbersOutsideTheirRangeAreArgumentErrors) {
    StartSim({});
    const json listed = json::parse(Lumarc("--json list --all").out);
    const std::size_t readers = listed["readers"].size();
    ASSERT_GE(readers, 1u);
    sim_->ClearFrames();  // the listing asked each port for a reader
    const std::string found = std::to_string(readers) + (readers == 1 ? " reader" : " readers") +
                              " found, index 0" +
                              (readers == 1 ? "" : " to " + std::to_string(readers - 1));
    const std::string huge = "99999999999999999999999";
    const struct {
        std::string env;  // LUMARC_READER, when set
        std::string args;
        std::string message;
    } cases[] = {
        {"", "--reader " + huge + " info",
         "--reader \"" + huge + "\": no reader has that index; " + found},
        {huge, "info", "LUMARC_READER \"" + huge + "\": no reader has that index; " + found},
        {std::string(100000, '7'), "info",
         "LUMARC_READER \"" + std::string(60, '7') +
             "\"... (cut from 100000 bytes): no reader has that index; " + found},
        {"", "--reader 4294967296 info", "no reader has that index; " + found},
        {"", "--reader " + std::to_string(readers) + " info", "no reader has that index; " + found},
        {"", "mf read 256", "BLOCK: Value 256 not in range 0 to 255"},
        {"", "mf read 99999999999", "BLOCK: Value 99999999999 not in range 0 to 255"},
        {"", "mf write 4294967300 " + std::string(32, '0'), "not in range 0 to 255"},
        {"", "mf value inc 4294967300 1", "not in range 0 to 255"},
        {"", "mf value backup 4 260", "target block 260 is not 0 to 255"},
        {"", "ul read 16", "PAGE: Value 16 not in range 0 to 15"},
        {"", "ul read 15 --count 2147483647", "--count: Value 2147483647 not in range 1 to 16"},
        {"", "ul write 2147483647 00000000", "PAGE: Value 2147483647 not in range 0 to 15"},
        {"", "iso15693 read 255 --count 2147483647",
         "--count: Value 2147483647 not in range 1 to 256"},
        {"", "iso15693 write 2147483647 00000000", "BLOCK: Value 2147483647 not in range 0 to 255"},
        {"", "iso15693 lock 4294967296", "BLOCK: Value 4294967296 not in range 0 to 255"},
        {"", "find --request-mode 4294967296", "not in range 0 to 255"},
        {"", "params set --address 18446744073709551617", "not in range 0 to 255"},
        {"", "sam reset --baud 4294967296", "--baud: Value 4294967296 not in range 0 to 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args + (c.env.empty() ? "" : " with LUMARC_READER=" + c.env));
        if (!c.env.empty())
            setenv("LUMARC_READER", c.env.c_str(), 1);
        const bool namesReader = c.args.find("--reader") != std::string::npos || !c.env.empty();
        const ToolRun run = Lumarc(c.args, !namesReader);
        unsetenv("LUMARC_READER");
        EXPECT_EQ(run.exit, 2) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("lumarc: ", 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    EXPECT_TRUE(sim_->Frames().empty());  // nothing reached the reader

    // An index that names a reader still opens it, from the option or the environment.
    std::size_t simIndex = 0;
    for (const json& r : listed["readers"])
        if (r["path"] == sim_->SerialPath())
            simIndex = r["index"];
    setenv("LUMARC_READER", std::to_string(simIndex).c_str(), 1);
    const ToolRun run = Lumarc("find", false);
    unsetenv("LUMARC_READER");
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(Lumarc("--reader " + std::to_string(simIndex) + " find", false).exit, 0);
}

}  // namespace
