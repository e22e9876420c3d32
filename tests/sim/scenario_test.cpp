// Scenario files and the lumarc-sim executable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "client.h"
#include "lumarcsim/scenario.h"

using lumarcsim::Bytes;
using namespace std::chrono_literals;

// Parses one scenario that uses most kinds of field and checks what each became in memory. The
// photo must exist on disk before the parse, as the parser reads it then.
TEST(Scenario, FileNamesCardsKeysAndPhoto) {
    char dir[] = "/tmp/lumarc-scenario-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    {
        // The inner scope closes the stream, so its 300 bytes are flushed before the parser opens
        // the file.
        std::ofstream photo(std::string(dir) + "/face.wlt", std::ios::binary);
        photo << std::string(300, 'P');
    }
    const std::string json = R"({
      "reader": {"info": "Bench reader", "parameters": "0401020A14031234"},
      "cards": [
        {"id": "door", "type": "mifare1k", "uid": "DEADBEEF", "keyA": "A0A1A2A3A4A5",
         "blocks": {"4": "00112233445566778899AABBCCDDEEFF"}},
        {"id": "tag", "type": "iso15693", "blockCount": 28, "lockedBlocks": [3], "afi": 7, "inField": false},
        {"id": "me", "type": "idcard", "photoFile": "face.wlt",
         "text": {"name": "王芳", "sex": "2", "nation": "58"}}
      ],
      "sams": [{"atr": "3B00"}, null]
    })";
    std::string error;
    // The directory is the base for relative names: "face.wlt" is found in it.
    auto s = lumarcsim::ParseScenario(json, dir, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->readerInfo, "Bench reader");
    // The sixteen hex digits make eight bytes; index 7 is the last pair, 34.
    EXPECT_EQ(s->parameters[7], 0x34);
    // Asserted, not expected: the indexing below would run past the vector if a card were absent.
    ASSERT_EQ(s->cards.size(), 3u);
    const auto& door = s->cards[0];
    EXPECT_EQ(door.uid, (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    // Blocks are 16 bytes, so block 4 starts at byte 64 and its last byte, FF, is at 79.
    EXPECT_EQ(door.memory[4 * 16 + 15], 0xFF);
    // Block 7 closes the second sector and block 63 the last one. The scenario gives key A once,
    // for the card, and both trailers must start with it.
    EXPECT_EQ(door.memory[7 * 16], 0xA0) << "key A in every trailer";
    EXPECT_EQ(door.memory[63 * 16], 0xA0);
    // The byte after the four UID bytes is their xor, here 0x22.
    EXPECT_EQ(door.memory[4], 0xDE ^ 0xAD ^ 0xBE ^ 0xEF) << "manufacturer block";
    EXPECT_EQ(s->cards[1].memory.size(), 28u * 4u);
    EXPECT_FALSE(s->cards[1].inField);
    EXPECT_EQ(s->cards[2].photo, Bytes(300, 'P'));
    // A null in the list stands for an empty slot, which still takes up its index.
    EXPECT_FALSE(s->sams[1].present);
    EXPECT_EQ(s->sams[0].atr, (Bytes{0x3B, 0x00}));
    // The file has to go first, since rmdir removes empty directories only.
    std::remove((std::string(dir) + "/face.wlt").c_str());
    ::rmdir(dir);
}

// A scenario saved by an editor that writes a byte order mark and CRLF line ends.
TEST(Scenario, AByteOrderMarkAndCrlfAreAccepted) {
    std::string error;
    // The brace after \xBF is no hex digit, so it ends the escape there; a digit or a letter from
    // a to f would be taken into it.
    const auto s = lumarcsim::ParseScenario(
        "\xEF\xBB\xBF{\r\n  \"cards\": [\r\n    {\"id\": \"x\", \"type\": \"ultralight\"}\r\n  "
        "]\r\n}\r\n",
        ".", &error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->cards.size(), 1u);
    EXPECT_EQ(s->cards[0].id, "x");
}

// The smaller and the middle MIFARE One sizes: their memory, trailers and SAK.
TEST(Scenario, MifareMiniAndTwoK) {
    const std::string json = R"({"cards": [
        {"id": "mini", "type": "mifaremini", "keyA": "A0A1A2A3A4A5"},
        {"id": "twok", "type": "mifare2k", "keyA": "A0A1A2A3A4A5"}]})";
    std::string error;
    auto s = lumarcsim::ParseScenario(json, ".", &error);
    ASSERT_TRUE(s) << error;
    const auto& mini = s->cards[0];
    const auto& twok = s->cards[1];
    // 320 bytes are 20 blocks of 16, or five sectors of four, so the last trailer is block 19. The
    // 2K card has 128 blocks and its last trailer is block 127.
    EXPECT_EQ(mini.memory.size(), 320u);
    EXPECT_EQ(mini.sak, 0x09);
    EXPECT_EQ(mini.memory[19 * 16], 0xA0) << "the last trailer";
    EXPECT_EQ(twok.memory.size(), 2048u);
    EXPECT_EQ(twok.sak, 0x08) << "as a 1K card answers";
    EXPECT_EQ(twok.memory[127 * 16], 0xA0);
}

TEST(Scenario, RefusesWhatItCannotHonour) {
    // Maps a scenario to a piece of the error it must give. Several numbers are chosen to look
    // valid when cut to 32 bits: 4294967296 would become 0 and 4294967297 would become 1. The
    // photo of 2050 hex digits is 1025 bytes, one over the limit. The simulator's own executable
    // serves as a regular file that is too large.
    const std::map<std::string, std::string> bad = {
        {R"({"cards": [{"id": "x", "type": "floppy"}]})", "unknown type"},
        {R"({"cards": [{"id": "x", "type": "mifare1k", "uid": "1234"}]})", "uid"},
        {R"({"cards": [{"id": "x", "type": "mifare1k", "blocks": {"64": "00"}}]})", "blocks"},
        {R"({"cards": [{"id": "x", "type": "mifare1k", "colour": 1}]})", "unknown key"},
        {R"({"cards": [{"id": "x", "type": "ultralight"}, {"id": "x", "type": "ultralight"}]})",
         "two cards"},
        {R"({"cards": [{"id": "x", "type": "idcard", "photo": ")" + std::string(2050, 'A') +
             R"("}]})",
         "1024"},
        {R"({"cards": [{"id": "x", "type": "idcard", "photoFile": "/nonexistent/p.wlt"}]})",
         "cannot read"},
        {R"({"cards": [{"id": "x", "type": "idcard", "text": {"name": "0123456789abcdef"}}]})",
         "name"},
        {R"({"cards": [)", "parse"},
        // Numbers are checked in their full width and named with their card and field.
        {R"({"cards": [{"id": "x", "type": "mifare1k", "blocks": {"-1": "00"}}]})",
         R"(card "x": "blocks" index "-1" is not a number)"},
        {R"({"cards": [{"id": "x", "type": "ultralight", "pages": {"18446744073709551615": "00"}}]})",
         R"(card "x": "pages" index "18446744073709551615" is not on the card)"},
        {R"({"cards": [{"id": "x", "type": "iso15693", "blocks": {"4294967296": "00"}}]})",
         R"(card "x": "blocks" index "4294967296" is not on the card)"},
        {R"({"cards": [{"id": "x", "type": "iso15693", "blockCount": 4294967297}]})",
         R"(card "x": "blockCount" is out of range)"},
        {R"({"cards": [{"id": "x", "type": "iso15693", "lockedBlocks": [4294967296]}]})",
         R"(card "x": "lockedBlocks" block "4294967296" is out of range)"},
        {R"({"cards": [{"id": "x", "type": "iso15693", "lockedBlocks": [-1]}]})",
         R"(card "x": "lockedBlocks" block "-1" is out of range)"},
        {R"({"cards": [{"id": "x", "type": "mifare1k", "sak": 4294967296}]})",
         R"(card "x": "sak" is out of range)"},
        {R"({"cards": [{"id": "x", "type": "iso15693", "afi": -1}]})",
         R"(card "x": "afi" is out of range)"},
        {R"({"cards": [{"id": "x", "type": "iso15693", "afiLocked": 1}]})",
         R"(card "x": "afiLocked" must be true or false)"},
        // Only regular files of bounded size are read.
        {R"({"cards": [{"id": "x", "type": "idcard", "photoFile": "/dev/zero"}]})",
         R"(card "x": "photoFile": /dev/zero is not a regular file)"},
        {R"({"cards": [{"id": "x", "type": "idcard", "fingerprintFile": "/dev/null"}]})",
         R"(card "x": "fingerprintFile": /dev/null is not a regular file)"},
        {R"({"cards": [{"id": "x", "type": "idcard", "photoFile": ")" LUMARC_SIM_EXE R"("}]})",
         "holds more than 1024 bytes"},
    };
    for (const auto& [text, what] : bad) {
        // Cut to 80 characters, as the photo case alone is over two thousand long.
        SCOPED_TRACE(text.substr(0, 80));
        std::string error;
        EXPECT_FALSE(lumarcsim::ParseScenario(text, ".", &error));
        EXPECT_NE(error.find(what), std::string::npos) << error;
    }
    // Text from the file is quoted cut and visible, however long the line that holds it.
    const std::string huge(20 << 20, 'Z'), cut = "\"" + std::string(60, 'Z') + "\"... (cut from ";
    // The names are 20 MiB long, 20971520 bytes, and must show up as 60 characters and a size. For
    // a wrong lockedBlocks entry the quoted text is the JSON value with its own quotes: hence two
    // bytes more in the size, and 59 letters after the escaped quote. Control characters appear as
    // \x07 and \x0D.
    const std::pair<std::string, std::string> quoted[] = {
        {R"({"cards": [{"id": "x", "type": ")" + huge + R"("}]})",
         R"(card "x": unknown type )" + cut + "20971520 bytes)"},
        {R"({"cards": [{"id": ")" + huge + R"(", "type": "floppy"}]})",
         "card " + cut + "20971520 bytes): unknown type \"floppy\""},
        {R"({")" + huge + R"(": 1})", "unknown key " + cut + "20971520 bytes)"},
        {R"({"cards": [{"id": "x", "type": "mifare1k", "blocks": {")" + huge + R"(": "00"}}]})",
         R"(card "x": "blocks" index )" + cut + "20971520 bytes) is not a number"},
        {R"({"cards": [{"id": "x", "type": "iso15693", "lockedBlocks": [")" + huge + R"("]}]})",
         R"(card "x": "lockedBlocks" block "\x22)" + std::string(59, 'Z') +
             "\"... (cut from 20971522 bytes) must be an integer"},
        {R"({"cards": [{"id": "x\u0007\r", "type": "floppy"}]})",
         R"(card "x\x07\x0D": unknown type "floppy")"},
        {R"({"cards": [{"id": ")" + huge,
         "syntax error while parsing value - invalid string: "
         "missing closing quote; last read: \"\\x22" +
             std::string(59, 'Z') + "\"... (cut from "},
    };
    for (const auto& [text, what] : quoted) {
        // The expected text is traced here, because the start of the input looks much alike in
        // these cases.
        SCOPED_TRACE(what.substr(0, 80));
        std::string error;
        EXPECT_FALSE(lumarcsim::ParseScenario(text, ".", &error));
        EXPECT_NE(error.find(what), std::string::npos) << error.substr(0, 300);
        // The limit proves that the 20 MiB did not get into the message in some other place.
        EXPECT_LT(error.size(), 400u);
    }

    // Nesting is bounded before anything walks it: 100000 levels would overflow the stack.
    const std::string deep(100000, '[');
    // The first two are never closed, yet must be refused for their depth, not as a syntax error.
    // The third puts 17 arrays inside an object, an array and the outer object, 20 levels in all,
    // under an unknown key: the depth is reported ahead of the key.
    for (const std::string& text :
         {R"({"cards": [{"id": "t", "type": "iso15693", "lockedBlocks": )" + deep + "}]}",
          R"({"reader": )" + deep,
          R"({"cards": [{"id": "x", "type": "mifare1k", "colour": )" + std::string(17, '[') +
              std::string(17, ']') + "}]}"}) {
        std::string error;
        EXPECT_FALSE(lumarcsim::ParseScenario(text, ".", &error));
        EXPECT_EQ(error, "nested deeper than 16 levels");
    }

    // The scenario itself is a regular file of at most 4 MiB.
    char dir[] = "/tmp/lumarc-scenario-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/fifo", big = std::string(dir) + "/big.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        // 4 << 20 letters already make 4194304 bytes; the JSON around them takes the file over the
        // limit. The scope closes the file before it is loaded.
        std::ofstream f(big);
        f << R"({"reader": {"info": ")" << std::string(4 << 20, 'x') << R"("}})";
    }
    // These paths would hang or exhaust a plain reader: /dev/zero has no end, and a blocking open
    // of a fifo waits for a writer that does not exist here.
    const std::pair<std::string, std::string> files[] = {
        {"/dev/zero", "/dev/zero is not a regular file"},
        {fifo, fifo + " is not a regular file"},
        {dir, std::string(dir) + " is not a regular file"},
        {big, big + " holds more than 4194304 bytes"},
    };
    for (const auto& [path, what] : files) {
        std::string error;
        EXPECT_FALSE(lumarcsim::LoadScenarioFile(path, &error)) << path;
        // The whole message is compared, so the path has to be in it just as it was given.
        EXPECT_EQ(error, what);
    }
    std::remove(fifo.c_str());
    std::remove(big.c_str());
    ::rmdir(dir);
}

namespace {

// A running simulator and the test's ends of its pipes: `in` writes to its standard input, `out`
// reads its standard output. The test that spawned it has to wait for the process and close both.
// If no pipe could be made, the defaults remain.
struct Child {
    pid_t pid = -1;
    int in = -1;
    FILE* out = nullptr;
};

// Starts the simulator with pipes on its standard input and output. Each side closes the pipe ends
// that belong to the other: a child that kept the write end of its own input would not see that
// input close. A nonzero fileLimit caps the child's descriptors.
Child Spawn(std::vector<std::string> args, rlim_t fileLimit = 0) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
        return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        if (fileLimit > 0) {
            // Set between fork and exec, the limit carries over into the simulator and leaves the
            // test process alone.
            rlimit limit{fileLimit, fileLimit};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        std::vector<char*> argv;
        // The program name goes in before the pointers are taken: argv points into the strings of
        // `args`, and a later insert could move them.
        args.insert(args.begin(), LUMARC_SIM_EXE);
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(LUMARC_SIM_EXE, argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // As the parent's copy of the write end is closed, reading `out` reaches end of file when the
    // simulator exits. A failed fork shows as a pid of -1, which callers check.
    return {pid, toChild[1], ::fdopen(fromChild[0], "r")};
}

// Reads one line without its newline. End of file and an empty line both give "", and the start-up
// loops treat either as the end. A line longer than 511 characters would come back in pieces.
std::string Line(FILE* f) {
    char buf[512];
    if (!std::fgets(buf, sizeof buf, f))
        return "";
    std::string s = buf;
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

}  // namespace

// Follows one simulator from its first printed line to its exit, with a serial client and commands
// on standard input taking turns. The serial exchanges are counted at the end, so adding one
// changes the expected list of frames.
TEST(Executable, PrintsPathsServesAndCleansUpWhenStdinCloses) {
    Child c = Spawn({});
    ASSERT_GT(c.pid, 0);
    // The initialisers of one declaration run from left to right, so the four lines are read in
    // the order they are printed.
    std::string serial = Line(c.out), hid = Line(c.out), env1 = Line(c.out), env2 = Line(c.out);
    ASSERT_EQ(Line(c.out), "READY");
    ASSERT_EQ(serial.rfind("serial: ", 0), 0u) << serial;
    ASSERT_EQ(hid.rfind("hid: ", 0), 0u) << hid;
    // 8 and 5 are the lengths of "serial: " and "hid: "; what follows is the bare path.
    EXPECT_EQ(env1, "LUMARC_SERIAL_PORTS=" + serial.substr(8));
    EXPECT_EQ(env2, "LUMARC_HID_SOCKETS=" + hid.substr(5));

    simtest::SerialClient s(serial.substr(8));
    EXPECT_EQ(s.Exchange(0xF1).status, 0);

    // Field changes on standard input.
    const std::string cmd = "remove m1k\n";
    ASSERT_EQ(::write(c.in, cmd.data(), cmd.size()), static_cast<ssize_t>(cmd.size()));
    // Waiting for the answer makes sure that the card is gone before the next exchange asks for
    // one.
    EXPECT_EQ(Line(c.out), "ok");
    auto r = s.Exchange(0x10, {0x00});
    // The Ultralight UID has seven bytes, and three more come with it.
    EXPECT_EQ(r.data.size(), 7u + 3u) << "the Ultralight card answers now";
    // Sends one command and reads one line back, which keeps commands and answers in step.
    auto say = [&](const std::string& line) {
        const std::string text = line + "\n";
        EXPECT_EQ(::write(c.in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        return Line(c.out);
    };
    // rfind with position 0 looks at the start of the string alone, so 0 means that the line
    // begins with the text.
    EXPECT_EQ(say("insert nothing").rfind("error:", 0), 0u);
    EXPECT_EQ(say("fault sideways").rfind("error:", 0), 0u);
    // The status is read as hex and the 2 is a count: two exchanges are refused with 0x42 and the
    // third succeeds.
    EXPECT_EQ(say("fault status=42 2"), "ok");
    EXPECT_EQ(s.Exchange(0xF1).status, 0x42);
    EXPECT_EQ(s.Exchange(0xF1).status, 0x42);
    EXPECT_EQ(s.Exchange(0xF1).status, 0);
    EXPECT_EQ(say("fault-on 10 checksum"), "ok");
    // This fault is tied to command 0x10. The reply comes with a wrong checksum, so DecodeP1 does
    // not call it complete.
    EXPECT_FALSE(s.Exchange(0x10, {0x00}).complete);
    // The six exchanges since the start, oldest first: F1, then 10, then F1 three times for the
    // status fault, then 10 for the checksum fault. Refused and damaged exchanges count too.
    EXPECT_EQ(say("frames"), "last frames: 00F1 0010 00F1 00F1 00F1 0010");

    ::close(c.in);
    int status = 0;
    // Closing its standard input is all that tells the simulator to end here, as no signal is
    // sent.
    ASSERT_EQ(::waitpid(c.pid, &status, 0), c.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat sb;
    // A failing stat means that the path no longer exists.
    EXPECT_NE(::stat(hid.substr(5).c_str(), &sb), 0) << "socket removed";
    std::fclose(c.out);
}

// `lumarc-sim &` from a terminal makes it a background job of the shell. Reading the terminal
// then would stop it (SIGTTIN), and the reader with it: it must keep serving, and take the
// commands typed meanwhile once `fg` makes it the foreground job.
TEST(Executable, AsABackgroundJobKeepsServingAndTakesCommandsAfterFg) {
    // O_NOCTTY keeps this terminal from becoming the test's own, and O_CLOEXEC keeps the master
    // side out of the simulator.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    // The slave side can be opened only after grantpt and unlockpt, so both come before the fork.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    // Typed before the simulator starts: waiting for it at once.
    const std::string typed = "list\n";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    int out[2], go[2];
    // `out` brings back the simulator's output, while `go` tells the shell process when to do its
    // `fg`.
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(go), 0);

    // The shell: leads a session on the terminal and runs the simulator as a background job.
    const pid_t shell = ::fork();
    if (shell == 0) {
        ::setsid();
        // The setsid above is what makes this work: a session leader without a terminal acquires
        // the one it opens.
        const int tty = ::open(terminal.c_str(), O_RDWR);  // becomes the controlling terminal
        const pid_t job = ::fork();
        // The job is put into its own process group here and by the parent as well. Whichever runs
        // first, the group exists before anyone relies on it.
        if (job == 0) {
            ::setpgid(0, 0);
            ::dup2(tty, 0);
            ::dup2(out[1], 1);
            ::execl(LUMARC_SIM_EXE, LUMARC_SIM_EXE, "--no-hid", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(job, job);
        char c = 0;
        // The read blocks until the test sends its byte, which keeps the job in the background as
        // long as the test needs. SIGCONT then wakes the job in case it was stopped.
        if (::read(go[0], &c, 1) == 1) {  // `fg`
            ::tcsetpgrp(tty, job);
            ::killpg(job, SIGCONT);
        }
        // The shell exits with the simulator's own exit code, because the test can wait for the
        // shell but not for its grandchild.
        int status = 0;
        ::waitpid(job, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    ASSERT_GT(shell, 0);
    ::close(out[1]);
    ::close(go[0]);
    FILE* from = ::fdopen(out[0], "r");
    std::string serial = Line(from);
    ASSERT_EQ(serial.rfind("serial: ", 0), 0u) << serial;
    // Passes over the environment lines, which other tests check.
    while (Line(from) != "READY") {
    }

    simtest::SerialClient s(serial.substr(8));
    EXPECT_EQ(s.Exchange(0xF1).status, 0)
        << "the reader answers while the job is in the background";

    ASSERT_EQ(::write(go[1], "f", 1), 1);
    // The next line after READY must be the answer to the early "list". Had the command been run
    // in the background, the line would have come before fg; had it been lost, nothing would come.
    EXPECT_EQ(Line(from).rfind("cards:", 0), 0u) << "the typed command runs after fg";
    EXPECT_EQ(s.Exchange(0xF1).status, 0);
    const std::string quit = "quit\n";
    // Typed at the master side, so it reaches the simulator as terminal input, now that it is the
    // foreground job.
    ASSERT_EQ(::write(master, quit.data(), quit.size()), static_cast<ssize_t>(quit.size()));
    int status = 0;
    ASSERT_EQ(::waitpid(shell, &status, 0), shell);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(go[1]);
    ::close(master);
    std::fclose(from);
}

// Covers two ways to end: a signal, which must give exit code 0 and remove the socket, and a
// scenario that cannot be loaded, which must give 1.
TEST(Executable, StopsOnSigtermAndRefusesABadScenario) {
    Child c = Spawn({"--no-serial"});
    ASSERT_GT(c.pid, 0);
    std::string hid = Line(c.out);
    // Without a serial port the "serial:" line is absent, but its variable is still printed, with
    // an empty value. The HID variable after it is read and dropped.
    EXPECT_EQ(Line(c.out), "LUMARC_SERIAL_PORTS=");
    Line(c.out);
    ASSERT_EQ(Line(c.out), "READY");
    ::kill(c.pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(c.pid, &status, 0), c.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat sb;
    EXPECT_NE(::stat(hid.substr(5).c_str(), &sb), 0);
    ::close(c.in);
    std::fclose(c.out);

    Child b = Spawn({"--scenario", "/nonexistent/scenario.json"});
    // Standard output ends without a line when the scenario is refused. Exit code 1 also tells
    // this apart from a failed exec, which gives 127.
    EXPECT_EQ(Line(b.out), "");
    ASSERT_EQ(::waitpid(b.pid, &status, 0), b.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    ::close(b.in);
    std::fclose(b.out);
}

// The control socket speaks the terminal's commands, one answer line each, and keeps the
// simulator running after standard input closes.
TEST(Executable, ControlSocketTakesTheTerminalsCommands) {
    char dir[] = "/tmp/lumarc-sim-control-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/control.sock";
    Child c = Spawn({"--no-serial", "--control", path});
    ASSERT_GT(c.pid, 0);
    std::vector<std::string> lines;
    // Keeps what is printed before READY, whatever its order. The check for an empty line ends the
    // loop if the simulator exits early.
    for (std::string l = Line(c.out); !l.empty() && l != "READY"; l = Line(c.out))
        lines.push_back(l);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "control: " + path), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "LUMARC_SIM_CONTROL=" + path), lines.end());
    ::close(c.in);  // the control socket keeps it running

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The stream gets a duplicate descriptor, so fclose and close at the end each release their
    // own.
    FILE* answers = ::fdopen(::dup(fd), "r");
    auto say = [&](const std::string& line) {
        const std::string text = line + "\n";
        // MSG_NOSIGNAL turns a write to a closed connection into an error; a SIGPIPE would end the
        // whole test program.
        EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
        return Line(answers);
    };
    EXPECT_EQ(say("remove m1k"), "ok");
    // A line ending in CRLF, or after a byte order mark, is the same command.
    EXPECT_EQ(say("\xEF\xBB\xBFinsert m1k\r"), "ok");
    EXPECT_EQ(say("remove m1k\r"), "ok");
    // The first list names the seven cards known to the simulator, the second those in the field.
    // m1k is missing from the second because it was removed again just above.
    EXPECT_EQ(say("list"),
              "cards: m1k ul m4k cpu-a cpu-b vicc idcard; in field: ul m4k cpu-a "
              "cpu-b vicc idcard");
    EXPECT_EQ(say("frobnicate"), "error: unknown command (try help)");
    // The size is out of bounds, and the command is refused as a whole with the error for an
    // unknown fault.
    EXPECT_EQ(say("fault overlong=100000000").rfind("error: unknown fault", 0), 0u);
    // The answer to quit has to arrive before the simulator goes down.
    EXPECT_EQ(say("quit"), "ok");
    int status = 0;
    ASSERT_EQ(::waitpid(c.pid, &status, 0), c.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "control socket removed";
    std::fclose(answers);
    ::close(fd);
    std::fclose(c.out);
    ::rmdir(dir);
}

namespace {

// Waits for the child to end, at most `ceiling`; kills it when it does not.
bool EndsWithin(pid_t pid, std::chrono::milliseconds ceiling, int* status) {
    // Debian 12's <sys/pidfd.h> lacks C linkage: the system call itself.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // A pidfd becomes readable when its process ends, so poll works as a waitpid with a time limit
    // and leaves the exit status to be collected.
    pollfd p{pidfd, POLLIN, 0};
    const bool ended = pidfd >= 0 && ::poll(&p, 1, static_cast<int>(ceiling.count())) == 1;
    // After SIGKILL the waitpid below cannot wait for long. If no pidfd could be opened, the child
    // is killed too and the result is false.
    if (!ended)
        ::kill(pid, SIGKILL);
    ::waitpid(pid, status, 0);
    if (pidfd >= 0)
        ::close(pidfd);
    return ended;
}

// A client of the control socket that reads only when asked to.
class ControlClient {
  public:
    explicit ControlClient(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~ControlClient() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // True when the socket took the whole line. The answer is left unread until Line is called.
    bool Send(const std::string& line) {
        const std::string text = line + "\n";
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // Sends the command line over and over, in large pieces, until the socket takes no more
    // without waiting; the bytes sent. The last line may be cut: nothing follows it.
    std::size_t Flood(const std::string& line) {
        std::string text;
        // Fills the text with whole lines up to at least 64 KiB, so that few calls are needed to
        // fill the socket.
        while (text.size() < 64 * 1024)
            text += line + "\n";
        std::size_t sent = 0;
        for (;;) {
            // MSG_DONTWAIT makes a full socket an error, which ends the loop. A piece taken in
            // part still counts with the bytes that went in.
            const ssize_t n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                return sent;
            sent += static_cast<std::size_t>(n);
        }
    }
    // Closes the sending half alone; answers can still be read.
    void StopSending() { ::shutdown(fd_, SHUT_WR); }
    // One answer line; empty when none came within `ceiling` or the simulator closed.
    std::string Line(std::chrono::milliseconds ceiling = 20s) {
        // A fixed end time, so that a peer sending a byte now and then cannot stretch the wait.
        const auto deadline = simtest::Clock::now() + ceiling;
        std::size_t nl;
        // One receive may bring several lines or part of one. What follows the newline stays in
        // the buffer for the next call.
        while ((nl = in_.find('\n')) == std::string::npos) {
            if (!Fill(deadline))
                return "";
        }
        std::string line = in_.substr(0, nl);
        in_.erase(0, nl + 1);
        return line;
    }
    // Whether the simulator closes the connection within `ceiling` (what it sent is discarded).
    bool ClosedWithin(std::chrono::milliseconds ceiling) {
        const auto deadline = simtest::Clock::now() + ceiling;
        while (Fill(deadline))
            in_.clear();
        // Fill also stops at the time limit; this flag tells a closed connection from one that is
        // merely quiet.
        return closed_;
    }

  private:
    // Appends what has arrived and returns true. False means that the time is over or the
    // connection has ended, and the second case alone sets closed_. Bytes already buffered are
    // kept.
    bool Fill(simtest::Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - simtest::Clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1)
            return false;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        in_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    int fd_ = -1;
    std::string in_;
    bool closed_ = false;
};

// A simulator with nothing but its control socket, in a directory of its own. The constructor
// returns after READY, so the socket can be connected to at once. The destructor stops the process
// and removes the socket and the directory, even when a test has failed half way.
struct ControlledSim {
    explicit ControlledSim(std::vector<std::string> extra = {}) {
        char dirTemplate[] = "/tmp/lumarc-sim-control-XXXXXX";
        dir = ::mkdtemp(dirTemplate);
        path = dir + "/control.sock";
        // The fixed options go in front of those that the test adds.
        extra.insert(extra.begin(), {"--no-serial", "--no-hid", "--control", path});
        child = Spawn(extra);
        for (std::string l = ::Line(child.out); !l.empty() && l != "READY"; l = ::Line(child.out)) {
        }
    }
    ~ControlledSim() {
        // A test that has already collected the child sets pid to -1. The check matters, as kill
        // with -1 signals every process it may reach.
        if (child.pid > 0 && ::kill(child.pid, SIGTERM) == 0) {
            int status = 0;
            // The ceiling keeps a simulator that ignores SIGTERM from hanging the whole run; it is
            // then killed.
            EndsWithin(child.pid, 20s, &status);
        }
        ::close(child.in);
        std::fclose(child.out);
        ::unlink(path.c_str());
        ::rmdir(dir.c_str());
    }
    std::string dir, path;
    Child child;
};

}  // namespace

// A client that sends commands and never reads its answers is dropped once they overflow its
// buffer; it holds up nobody meanwhile.
TEST(Executable, ControlClientThatNeverReadsStallsNobody) {
    ControlledSim sim;
    ControlClient flooder(sim.path);
    ASSERT_TRUE(flooder.ok());
    // Flood returns when the socket takes no more, so more than one piece of 64 KiB must have gone
    // in.
    EXPECT_GT(flooder.Flood("help"), 64u * 1024u);
    ControlClient other(sim.path);
    ASSERT_TRUE(other.Send("remove ul"));
    // Served while the flood is still pending, which shows that the simulator does not wait for
    // the client that does not read.
    EXPECT_EQ(other.Line(), "ok");
    // Discards the answers that had been sent and goes on until the end of the connection shows.
    EXPECT_TRUE(flooder.ClosedWithin(20s)) << "the client that never reads is dropped";
    ASSERT_TRUE(other.Send("list"));
    EXPECT_EQ(other.Line().rfind("cards:", 0), 0u);
}

// A client that sends its commands and closes its side still gets every answer, then the end.
TEST(Executable, ControlClientThatStopsSendingGetsEveryAnswer) {
    ControlledSim sim;
    ControlClient c(sim.path);
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += "list\n";
    // The 300 commands go out in one call and no answer is read in between, so many are still to
    // be answered when the sending side closes.
    ASSERT_EQ(::send(c.fd(), lines.data(), lines.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(lines.size()));
    c.StopSending();
    int answers = 0;
    // Ends at the first empty result, which here should be the close after the last answer. The
    // comparison adds 1 for an answer of the right form and 0 for another.
    for (std::string a = c.Line(); !a.empty(); a = c.Line())
        answers += a.rfind("cards:", 0) == 0;
    EXPECT_EQ(answers, 300);
    EXPECT_TRUE(c.ClosedWithin(20s));
}

// No number of idle clients locks out another, and they keep being served themselves.
TEST(Executable, IdleControlClientsLockNobodyOut) {
    ControlledSim sim;
    // The clients are held by pointer because each closes its descriptor when destroyed; a copy
    // made by a growing vector would close it early.
    std::vector<std::unique_ptr<ControlClient>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<ControlClient>(sim.path));
        ASSERT_TRUE(idle.back()->ok());
    }
    ControlClient late(sim.path);
    ASSERT_TRUE(late.Send("frames"));
    EXPECT_EQ(late.Line().rfind("last frames:", 0), 0u);
    // The oldest of the idle clients is asked last, to show that it was not dropped to make room
    // for the newcomers.
    ASSERT_TRUE(idle.front()->Send("pacing off"));
    EXPECT_EQ(idle.front()->Line(), "ok");
}

TEST(Executable, SilentControlClientIsClosedAfterTheIdleTime) {
    // The option shortens the idle time for this test; the 20 s below is just a generous limit for
    // a loaded machine.
    ControlledSim sim({"--control-idle", "1"});
    ControlClient talker(sim.path), silent(sim.path);
    ASSERT_TRUE(talker.Send("list"));
    EXPECT_FALSE(talker.Line().empty());
    // This client has sent nothing since it connected, so the end of its connection is the
    // simulator's doing.
    EXPECT_TRUE(silent.ClosedWithin(20s));
    ControlClient again(sim.path);
    ASSERT_TRUE(again.Send("clear-faults"));
    EXPECT_EQ(again.Line(), "ok") << "a new client is served after the others timed out";
}

// SIGTERM ends the simulator at once, even while nobody reads its standard output or the
// answers of a control client.
TEST(Executable, SigtermEndsItWhileNobodyReadsItsAnswers) {
    ControlledSim sim;
    ControlClient flooder(sim.path);
    ASSERT_TRUE(flooder.ok());
    flooder.Flood("help");
    ::fcntl(sim.child.in, F_SETFL, ::fcntl(sim.child.in, F_GETFL) | O_NONBLOCK);
    const std::string help = "help\n";
    std::size_t written = 0;
    // With the pipe set not to block, the loop ends once it is full. A blocking write would hang
    // here if the simulator stopped reading its input.
    while (::write(sim.child.in, help.data(), help.size()) > 0)
        written += help.size();
    EXPECT_GT(written, 0u);
    ControlClient other(sim.path);
    ASSERT_TRUE(other.Send("list"));
    // An answer on a new connection shows that the simulator is running and still serves others,
    // so the signal meets it with the unread output pending.
    ASSERT_FALSE(other.Line().empty()) << "the simulator is past the flood";

    ASSERT_EQ(::kill(sim.child.pid, SIGTERM), 0);
    int status = 0;
    EXPECT_TRUE(EndsWithin(sim.child.pid, 20s, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(::access(sim.path.c_str(), F_OK), 0) << "control socket removed";
    // The child has been collected. Without this the destructor would signal a pid that may belong
    // to another process by then.
    sim.child.pid = -1;
}

// Out of descriptors, the simulator backs off instead of spinning on its listening socket, keeps
// serving the connections it has, and takes new ones once descriptors are free again.
TEST(Executable, OutOfDescriptorsBacksOffAndKeepsServing) {
    // With 20 descriptors the simulator accepts about a dozen connections; the rest stay in its
    // backlog of 16 (a connect beyond the backlog would block).
    Child c = Spawn({"--no-serial"}, 20);
    ASSERT_GT(c.pid, 0);
    std::string hid = Line(c.out);
    for (std::string l = Line(c.out); !l.empty() && l != "READY"; l = Line(c.out)) {
    }
    const std::string path = hid.substr(5);
    std::vector<std::unique_ptr<simtest::HidClient>> clients;
    // 22 clients exceed what the simulator can accept but leave about ten waiting, which fits the
    // backlog.
    for (int i = 0; i < 22; ++i) {
        clients.push_back(std::make_unique<simtest::HidClient>(path));
    }
    // The first clients were accepted and are served; the later ones wait in the backlog.
    EXPECT_EQ(clients.front()->ExchangeP1(0xF1).status, 0);
    // Processor time of the simulator, user and system, in clock ticks from /proc. The command
    // name in that line stands in parentheses and may hold spaces, so the split starts two
    // characters after the last one, at field 3. Fields 14 and 15 are the two times.
    auto cpuTicks = [&] {
        std::ifstream stat("/proc/" + std::to_string(c.pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stol(field);
            if (i == 15)
                stime = std::stol(field);
        }
        return utime + stime;
    };
    // Half a second of waiting on an unanswered input report: a spinning I/O thread would burn
    // all of it.
    const long before = cpuTicks();
    const auto start = std::chrono::steady_clock::now();
    clients.back()->SetTimeout(500ms);
    // The connect succeeded from the backlog, so the request can be sent; as nobody has accepted
    // the connection, the receive runs into its 500 ms limit.
    EXPECT_TRUE(clients.back()->Ask({'D'}).empty()) << "still in the backlog";
    // Milliseconds times ticks per second, divided by 1000: half a second at 100 ticks gives 50,
    // and the limit below is then 27. The extra 2 allows for rounding.
    const auto elapsedTicks = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count() *
                              ::sysconf(_SC_CLK_TCK) / 1000;
    // Spinning would burn about all of it; a loaded machine only lends a waiting thread less.
    EXPECT_LT(cpuTicks() - before, elapsedTicks / 2 + 2)
        << "the simulator spun while out of descriptors";
    EXPECT_EQ(clients.front()->ExchangeP1(0xF1).status, 0) << "open connections still served";

    // Destroying these clients closes their sockets, and the simulator gets its descriptors back
    // when it closes its ends. The last client stays, as it is the one still waiting.
    clients.erase(clients.begin(), clients.end() - 1);  // free descriptors
    clients.back()->SetTimeout(2000ms);
    // The first request is still queued on the socket, so the answer may belong to either of the
    // two; any answer proves that the connection was taken.
    Bytes d = clients.back()->Ask({'D'});
    EXPECT_FALSE(d.empty()) << "a waiting connection is taken once descriptors are free";
    ::kill(c.pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(c.pid, &status, 0), c.pid);
    ::close(c.in);
    std::fclose(c.out);
}
