/*
 * Collects what a run reports and shapes it for stdout. Emit and Warn fill state shared across the
 * file, which EndJsonRun merges with the error into one object, so it has to be called after the
 * command is done. PrintDocument raises the flag that keeps EndJsonRun silent.
 */
#include "output.h"

#include <iostream>
#include <optional>
#include <vector>

#include "cli_support.h"
#include "message_text.h"

namespace lumarc_cli {

namespace {

std::optional<json> g_emitted;
std::vector<std::string> g_warnings;
bool g_documentPrinted = false;

}  // namespace

void Emit(const json& object) {
    // A second call replaces the first object; nothing is merged.
    g_emitted = object;
}

void Warn(const std::string& text) {
    std::cerr << "lumarc: warning: " << text << "\n";
    g_warnings.push_back(text);
}

void PrintDocument(const std::string& document) {
    std::cout << document;
    g_documentPrinted = true;
}

void EndJsonRun(int exitStatus, const std::string& error) {
    if (g_documentPrinted || (!g_emitted && g_warnings.empty() && error.empty()))
        return;
    json object = g_emitted.value_or(json::object());
    if (!g_warnings.empty()) {
        json warnings = json::array();
        for (const std::string& w : g_warnings)
            warnings.push_back({{"code", kExitPartial}, {"text", w}});
        object["warnings"] = warnings;
    }
    if (!error.empty())
        object["error"] = {{"code", exitStatus}, {"text", error}};
    std::cout << object.dump(2) << "\n";
}

int Finish(const cards::Outcome& outcome) {
    if (!outcome.ok())
        throw Failure(ExitForStatus(outcome.status), outcome.message);
    for (const std::string& w : outcome.warnings)
        Warn(w);
    return outcome.warnings.empty() ? kExitOk : kExitPartial;
}

std::string BlockRuns(const std::vector<int>& blocks, const std::string& unit) {
    // The plural follows the number of blocks, not of runs: {1, 2} is one run and still takes
    // "blocks".
    return unit + (blocks.size() > 1 ? "s " : " ") + cards::NumberRuns(blocks);
}

void HexRows::Add(int number, const std::string& hex) {
    // Text rows are printed at once; JSON rows wait here until Finish.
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
