// A key dictionary file: either a message naming the fault, or keys without repeats; each line
// left out named briefly, and only so many of them.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "card_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<cards::Key> keys;
    std::string error;
    std::vector<std::string> warnings;
    const bool ok = cards::ParseKeyDictionary(text, &keys, &error, &warnings);
    if (warnings.size() > static_cast<std::size_t>(cards::kReportedBadKeyLines) + 1)
        __builtin_trap();
    for (const std::string& w : warnings)
        if (w.empty() || w.size() > 400)
            __builtin_trap();
    if (!ok) {
        if (error.empty() || error.size() > 400)  // a bad line is quoted cut
            __builtin_trap();
        return 0;
    }
    const std::set<cards::Key> distinct(keys.begin(), keys.end());
    if (keys.empty() || distinct.size() != keys.size() || keys.size() > size / 12)
        __builtin_trap();
    return 0;
}
