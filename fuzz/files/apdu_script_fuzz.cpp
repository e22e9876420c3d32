// An APDU script (lumarc apdu --script): a file Failure naming file and line, or APDUs the
// reader can take with well-formed expected status words, or bare reset lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli_support.h"
#include "lumarc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<lumarc_cli::ScriptLine> lines;
    try {
        lines = lumarc_cli::ParseApduScript(text, "s");
    } catch (const lumarc_cli::Failure& f) {
        const std::string message = f.what();
        if (f.exit != lumarc_cli::kExitFile || message.rfind("s: ", 0) != 0 || message.size() > 400)
            __builtin_trap();
        return 0;
    }
    int previous = 0;
    for (const auto& line : lines) {
        if (line.line <= previous) __builtin_trap();
        previous = line.line;
        if (line.reset) {
            if (!line.apdu.empty() || !line.expected.empty()) __builtin_trap();
            continue;
        }
        if (line.apdu.size() < 4 ||
            line.apdu.size() > RF_APDU_BUFFER_SIZE ||
            (!line.expected.empty() &&
             (line.expected.size() != 4 ||
              line.expected.find_first_not_of("0123456789ABCDEFX") != std::string::npos)))
            __builtin_trap();
        (void)lumarc_cli::StatusWordMatches(line.expected, data[0], data[size - 1]);
    }
    return 0;
}
