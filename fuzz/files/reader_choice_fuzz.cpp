// The tool's --reader (or LUMARC_READER) against a list of readers, and --protocol: a reader of
// the list, or a Failure that says why; never an exception of another kind.
//
// Input: NUL-separated pieces: the wanted text, then path and name of up to four readers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    const std::string wanted = pieces[0];
    std::vector<lumarc_cli::ReaderEntry> readers;
    for (std::size_t i = 1; i + 1 < pieces.size() && readers.size() < 4; i += 2)
        readers.push_back({static_cast<std::uint32_t>(readers.size()),
                           i % 4 == 1 ? "serial" : "hid", pieces[i], pieces[i + 1]});

    (void)lumarc_cli::ParseProtocol(wanted);
    try {
        const lumarc_cli::ReaderEntry chosen = lumarc_cli::ChooseReader(readers, wanted);
        bool listed = false;
        for (const auto& r : readers)
            listed = listed || (r.index == chosen.index && r.path == chosen.path);
        if (!listed)
            __builtin_trap();
        if (!wanted.empty() && wanted != chosen.path && wanted != chosen.name &&
            wanted.find_first_not_of("0123456789") != std::string::npos)
            __builtin_trap();  // chosen by a text it does not have
    } catch (const lumarc_cli::Failure& f) {
        if (f.exit != lumarc_cli::kExitReader && f.exit != lumarc_cli::kExitUsage)
            __builtin_trap();
    }
    return 0;
}
