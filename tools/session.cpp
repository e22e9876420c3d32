/*
 * Takes a command from parsed options to an exit status. Parsing fills options_ and stores the
 * chosen action; Run then sets up the trace and the signal handlers, calls the action and turns a
 * Failure into a message and a status. The action reaches a reader through Connect, or through
 * Candidates, Pick and Open one by one. An interrupt only sets a shared flag, which running
 * operations see through the Control from MakeControl. Parsing therefore has to be finished before
 * Run is called.
 */
#include "session.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cli_support.h"
#include "lumarc_device.h"
#include "lumarc_trace.h"
#include "message_text.h"
#include "output.h"
#include "platform.h"
#include "serial_mode.h"
#include "status_text.h"

namespace lumarc_cli {

namespace {

// Written by the signal handler and read by the running command, hence atomic. Nothing here clears
// it, so an interrupt holds for the rest of the run.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
    g_interrupted = true;
}

std::string ReadersFound(std::size_t count) {
    if (count == 0)
        return "no reader found";
    if (count == 1)
        return "1 reader found, index 0";
    return std::to_string(count) + " readers found, index 0 to " + std::to_string(count - 1);
}

// The reader `wanted` (from `source`) names. An index that names no listed reader, however
// many digits it has, is a usage error saying how many there are; names, paths and finding no
// reader at all are ChooseReader's.
ReaderEntry PickReader(const std::vector<ReaderEntry>& readers, const std::string& wanted,
                       const std::string& source) {
    // Digits alone count as an index. An empty string or a text such as "-1" does not, and goes to
    // ChooseReader.
    const bool isIndex = !wanted.empty() && std::all_of(wanted.begin(), wanted.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (!isIndex)
        return ChooseReader(readers, wanted);
    std::uint32_t index = 0;
    const auto [end, error] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), index);
    // from_chars reports a range error for a number past 32 bits, such as 4294967296, so it is
    // refused below instead of wrapping round to a small index.
    const bool fits = error == std::errc() && end == wanted.data() + wanted.size();
    if (fits && index < readers.size())
        return readers[index];
    // A path or name may itself be all digits. The index wins: with two readers "1" is the second
    // one, while "7" can still match a reader named 7.
    for (const ReaderEntry& r : readers)
        if (r.path == wanted || r.name == wanted)
            return r;
    if (fits && readers.empty())
        return ChooseReader(readers, wanted);  // no reader at all, as without --reader
    throw Failure(kExitUsage, source + " " + cards::QuoteForMessage(wanted) +
                                  ": no reader has that index; " + ReadersFound(readers.size()));
}

}  // namespace

void Session::AddCommonOptions(CLI::App& app) {
    // LUMARC_READER is read in Connect, so an error can say where the bad value came from.
    app.add_option("-r,--reader", options_.reader,
                   "reader by index, path or name (default: $LUMARC_READER, else the only reader)");
    // Kept as text and parsed only in Open, so an empty string can mean that the command's own
    // default applies.
    app.add_option("--protocol", options_.protocol, "1 (qm318, default) or 2 (id)");
    app.add_option("--mode", options_.mode, "serial line setting")
        ->default_str(kDefaultMode)
        ->check([](const std::string& text) -> std::string {
            // For CLI11 an empty string from a check means the value is accepted; other text is
            // the error message, so a bad setting stops the run during parsing.
            return lumarc::ParseSerialMode(text)
                       ? ""
                       : text +
                             " is not a serial line setting (BAUD,PARITY,DATA,STOP, for "
                             "example 38400,N,8,1)";
        });
    app.add_flag("--json", options_.json, "machine-readable output on stdout");
    app.add_option("--trace", options_.trace, "write every frame to FILE ('-' for stderr)")
        ->type_name("FILE");
}

void Session::OnRun(CLI::App* command, std::function<int()> action) {
    // CLI11 calls this while parsing. It only stores the action, because the trace and the signal
    // handlers have to be in place before the action runs.
    command->callback([this, action = std::move(action)] { action_ = action; });
}

void Session::Connect(int defaultProtocol) {
    std::string wanted = options_.reader, source = "--reader";
    // The variable counts only when --reader was not given; `source` follows the choice so that
    // messages name the right origin.
    if (const char* env = std::getenv("LUMARC_READER"); wanted.empty() && env != nullptr) {
        wanted = env;
        source = "LUMARC_READER";
    }
    ConnectTo(wanted, source, defaultProtocol);
}

std::vector<ReaderEntry> Session::Candidates(const std::string& wanted) const {
    std::vector<ReaderEntry> readers = ListReaders();
    // With a name given, or at most one reader listed, there is nothing to narrow down and no port
    // is probed.
    if (!wanted.empty() || readers.size() <= 1)
        return readers;
    // Which one is meant is clear only among the ports where a reader answers.
    ProbeReaders(readers, options_.mode);
    // The copies keep their own `index`, which Open passes to the library, so leaving out silent
    // ports does not change which reader is opened.
    std::vector<ReaderEntry> answering;
    std::string silent;
    for (const ReaderEntry& r : readers) {
        if (!r.silent)
            answering.push_back(r);
        else
            silent += (silent.empty() ? "" : ", ") + r.path;
    }
    if (answering.empty())
        throw Failure(kExitReader, "no reader found (no reader answered on " + silent + ")");
    return answering;
}

ReaderEntry Session::Pick(const std::vector<ReaderEntry>& readers, const std::string& wanted,
                          const std::string& source) {
    return PickReader(readers, wanted, source);
}

void Session::ConnectTo(const std::string& wanted, const std::string& source, int defaultProtocol) {
    Open(PickReader(Candidates(wanted), wanted, source), defaultProtocol);
}

void Session::Open(const ReaderEntry& reader, int defaultProtocol) {
    int protocol = defaultProtocol;
    if (!options_.protocol.empty()) {
        auto p = ParseProtocol(options_.protocol);
        if (!p)
            throw Failure(kExitUsage, "--protocol " + cards::QuoteForMessage(options_.protocol) +
                                          " is not 1 (qm318) or 2 (id)");
        protocol = *p;
    }
    const std::uint32_t status = RF_ConnectDev(reader.index, options_.mode.c_str(), protocol);
    // Picks out the one refusal that deserves a hint in the message: protocol 2 requested on a
    // serial reader.
    const bool serialAskedForId =
        status == RF_ERR_PROTOCOL && protocol == RF_PROTOCOL_ID_READER && reader.kind == "serial";
    const std::string what = "opening " + reader.path + " (mode " + options_.mode + ", protocol " +
                             std::to_string(protocol) +
                             (serialAskedForId ? "; only a HID reader speaks protocol 2" : "") +
                             ")";
    if (status != 0) {
        // The status alone says only that the open failed; the library knows why.
        const char* reason = lumarc_last_error(nullptr);
        if (reason != nullptr && *reason != '\0')
            throw Failure(ExitForStatus(status),
                          what + ": " + reason + " (" + cards::StatusLine(status) + ")");
        Check(status, what);
    }
    NoteConnected(reader.path);
}

cards::Control Session::MakeControl() const {
    cards::Control control;
    // The flag has static lifetime, so the pointer stays valid even if the Control outlives this
    // Session.
    control.cancel = &g_interrupted;
    if (StderrIsTerminal()) {
        control.progress = [](int done, int total, const std::string& step) {
            // The carriage return redraws the same line, and the ten trailing spaces wipe out what
            // a slightly longer step text left behind. The last step ends the line.
            std::cerr << "\r" << done << "/" << total << " " << step << "          ";
            if (done == total)
                std::cerr << "\n";
        };
    }
    return control;
}

bool Session::Interrupted() const {
    return g_interrupted;
}

int Session::Run() {
    // LUMARC_TRACE is read when the library loads, before any option is seen: use the hook.
    FILE* trace = nullptr;
    if (!options_.trace.empty()) {
        try {
            // This runs before the action, so a trace that cannot be opened ends the run with no
            // reader touched.
            trace = options_.trace == "-" ? stderr : OpenTraceFile(options_.trace);
        } catch (const Failure& f) {
            std::cerr << "lumarc: " << f.what() << "\n";
            if (options_.json)
                EndJsonRun(f.exit, f.what());
            return f.exit;
        }
        // The frames carry the monotonic clock; this line ties it to the wall clock
        // (docs/trace.md), as the library does for LUMARC_TRACE.
        using std::chrono::duration_cast, std::chrono::microseconds;
        // The two clocks are read back to back, so that the pair describes nearly the same moment.
        const auto monotonic = std::chrono::steady_clock::now().time_since_epoch();
        const auto wall = std::chrono::system_clock::now().time_since_epoch();
        std::fprintf(trace, "%lld clock - %lld 0x0000\n",
                     static_cast<long long>(duration_cast<microseconds>(monotonic).count()),
                     static_cast<long long>(duration_cast<microseconds>(wall).count()));
        // The lambda captures nothing, as a plain function pointer requires; the file reaches it
        // as the second argument.
        lumarc_set_trace(
            [](const char* line, void* file) {
                std::fputs(line, static_cast<FILE*>(file));
                std::fputc('\n', static_cast<FILE*>(file));
            },
            trace);
    }

    CatchInterrupts(OnInterrupt);

    int status;
    std::string error;
    try {
        // Without a stored action no command was chosen, which counts as a usage error.
        status = action_ ? action_() : kExitUsage;
    } catch (const Failure& f) {
        std::cerr << "lumarc: " << f.what() << "\n";
        status = f.exit;
        error = f.what();
    }
    // Comes before the flush below, so that a JSON object that could not be written is noticed
    // too.
    if (options_.json)
        EndJsonRun(status, error);
    // Facts lost on the way to stdout (a full disk, the file size limit) are no success.
    if (!std::cout.flush() && (status == kExitOk || status == kExitPartial)) {
        std::cerr << "lumarc: standard output: not everything could be written\n";
        // Only a full or partial success gets here; a run that had already failed keeps its own
        // status.
        status = kExitFile;
    }
    // Disconnects while the trace is still hooked up, so lines written during the disconnect are
    // kept.
    RF_DisconnectDev();
    if (trace != nullptr) {
        // The hook goes first, so the library cannot write to a closed file.
        lumarc_set_trace(nullptr, nullptr);
        // Read before fclose, after which the stream may no longer be used. stderr is checked but
        // not closed.
        const bool lost = std::ferror(trace) != 0;
        if ((trace != stderr && std::fclose(trace) != 0) || lost)
            Warn(options_.trace + ": not every trace line could be written");
    }
    return status;
}

}  // namespace lumarc_cli
