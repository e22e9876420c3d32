// trace decode: a frame trace as a person reads it, each line with its wall-clock time, its time
// since the first line, and the export and status it stands for.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "cli_support.h"
#include "commands.h"
#include "lumarc_trace.h"
#include "output.h"

namespace lumarc_cli::commands {
namespace {

// A trace line is about 150 characters (an HID report); a longer one is no trace line.
constexpr std::size_t kMaxLine = 4096;

// One line of `in`, at most kMaxLine characters kept; false at the end. *cut says whether more
// was there.
bool NextLine(std::istream& in, std::string* line, bool* cut) {
    // Reads on to the newline even past the limit, dropping the excess, so the next call starts at
    // a real line and memory stays bounded.
    line->clear();
    *cut = false;
    int c = 0;
    // Tells a blank line, which returns true with line empty, from the end of the input. A last
    // line without a newline is still returned.
    bool any = false;
    while ((c = in.get()) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line->size() < kMaxLine)
            line->push_back(static_cast<char>(c));
        else
            *cut = true;
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return any;
}

// Takes microseconds since the epoch and shows local time: 1700000000123456 splits into second
// 1700000000 and fraction 123456.
std::string WallClock(uint64_t micros) {
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000u);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06u", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned>(micros % 1000000u));
    return text;
}

struct DecodeOptions {
    std::string file;
};

int Decode(const Session& session, const DecodeOptions& o) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (o.file != "-") {
        // Checked before opening, since opening a named pipe could block and a directory may open
        // without an error.
        struct stat st {};
        if (::stat(o.file.c_str(), &st) != 0)
            throw Failure(kExitFile, o.file + ": " + std::strerror(errno));
        if (!S_ISREG(st.st_mode))
            throw Failure(kExitFile, o.file + ": not a regular file ('-' reads standard input)");
        file.open(o.file, std::ios::binary);
        if (!file)
            throw Failure(kExitFile, o.file + ": cannot be read");
        in = &file;
    }
    // Monotonic microseconds to wall-clock ones, from the last clock line seen.
    std::optional<int64_t> wallOffset;
    // Set by the first frame; a clock line is skipped before it gets that far and does not start
    // the count.
    std::optional<uint64_t> first;
    json frames = json::array();
    std::string line, lastDevice;
    bool cut = false;
    int number = 0, unknown = 0;
    while (NextLine(*in, &line, &cut)) {
        ++number;
        if (line.empty())
            continue;
        // This call, with no buffer, gives the text's length, or a negative number for a line that
        // is no trace line. The second call fills a string of that size plus one for the closing
        // zero. A cut line is refused without asking.
        const int32_t length = cut ? -1 : lumarc_trace_describe(line.c_str(), nullptr, 0);
        if (length < 0) {
            ++unknown;
            std::cerr << "lumarc: " << o.file << ": line " << number << " is not a trace line\n";
            continue;
        }
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        lumarc_trace_describe(line.c_str(), text.data(), static_cast<uint32_t>(text.size()));
        text.resize(static_cast<std::size_t>(length));
        std::istringstream fields(line);
        uint64_t micros = 0;
        std::string direction, device, bytes;
        fields >> micros >> direction >> device >> bytes;
        if (direction == "clock") {
            // A clock line at 5000000 with wall time 1700000005000000 gives an offset of
            // 1700000000000000, so a frame at 6500000 is shown at 1700000006500000. A later clock
            // line replaces the offset for the frames after it.
            wallOffset = static_cast<int64_t>(std::stoull(bytes)) - static_cast<int64_t>(micros);
            continue;
        }
        if (!first)
            first = micros;
        // With the first frame at 2500000, one at 2512345 comes out as 12.345 ms.
        const double relativeMs = static_cast<double>(micros - *first) / 1000.0;
        // Frames ahead of the first clock line have no known wall time and show "-".
        const std::string wall =
            wallOffset
                ? WallClock(static_cast<uint64_t>(static_cast<int64_t>(micros) + *wallOffset))
                : "-";
        if (session.Json()) {
            frames.push_back({{"line", number},
                              {"time", wall},
                              {"relative_ms", relativeMs},
                              {"device", device},
                              {"direction", direction},
                              {"text", text}});
            continue;
        }
        // A heading is printed when the device changes. A "-" line prints none and leaves
        // lastDevice alone, so going back to the same device does not repeat its heading.
        if (device != lastDevice && device != "-") {
            std::cout << "# " << device << "\n";
            lastDevice = device;
        }
        char relative[32];
        std::snprintf(relative, sizeof relative, "%+12.3f ms", relativeMs);
        std::cout << wall << " " << relative << "  " << text << "\n";
    }
    if (session.Json())
        Emit({{"frames", frames}, {"not_trace_lines", unknown}});
    // One such line is enough for kExitFile, though the rest has been decoded and printed. Blank
    // lines do not count.
    if (unknown > 0)
        std::cerr << "lumarc: " << unknown << " line" << (unknown == 1 ? " was" : "s were")
                  << " not trace lines\n";
    return unknown > 0 ? kExitFile : kExitOk;
}

void DefineDecode(CLI::App* command, Session& session) {
    auto o = std::make_shared<DecodeOptions>();
    command->add_option("FILE", o->file, "a trace written by --trace or LUMARC_TRACE ('-': stdin)")
        ->required();
    session.OnRun(command, [o, &session] { return Decode(session, *o); });
}

constexpr Command kTraceCommands[] = {
    {"decode", "a frame trace in words: times, exports, statuses", DefineDecode},
};

}  // namespace

void AddTraceCommands(CLI::App& app, Session& session) {
    CLI::App* trace = app.add_subcommand("trace", "read a frame trace");
    trace->require_subcommand(1);
    AddCommandTable(trace, session, kTraceCommands);
}

}  // namespace lumarc_cli::commands
