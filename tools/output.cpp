#include "output.h"

#include <iostream>

#include "cli_support.h"

namespace lumarc_cli {

void Emit(const json& object) {
    std::cout << object.dump(2) << "\n";
}

void Warn(const std::string& text) {
    std::cerr << "lumarc: warning: " << text << "\n";
}

int Finish(const cards::Outcome& outcome) {
    if (!outcome.ok())
        throw Failure(ExitForStatus(outcome.status), outcome.message);
    for (const std::string& w : outcome.warnings)
        Warn(w);
    return outcome.warnings.empty() ? kExitOk : kExitPartial;
}

std::string BlockRuns(const std::vector<int>& blocks) {
    std::string out;
    for (std::size_t i = 0; i < blocks.size();) {
        std::size_t j = i;
        while (j + 1 < blocks.size() && blocks[j + 1] == blocks[j] + 1)
            ++j;
        out += (out.empty() ? "" : ", ") + std::to_string(blocks[i]) +
               (j > i ? "-" + std::to_string(blocks[j]) : "");
        i = j + 1;
    }
    return (blocks.size() > 1 ? "blocks " : "block ") + out;
}

void HexRows::Add(int number, const std::string& hex) {
    if (json_)
        rows_.push_back({{unit_, number}, {"data", hex}});
    else
        std::cout << number << ": " << hex << "\n";
}

void HexRows::Finish() const {
    if (json_)
        Emit({{unit_ + "s", rows_}});
}

}  // namespace lumarc_cli
