// How the tool shows its results: facts on stdout, one a line or one JSON object, messages
// and warnings on stderr.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "card_ops.h"

namespace lumarc_cli {

using json = nlohmann::json;

// The run's JSON object: printed on stdout when the run ends (EndJsonRun), with the run's
// warnings and its error, so that stdout holds one object whatever happened.
void Emit(const json& object);

// "lumarc: warning: text" on stderr, and kept for the JSON object.
void Warn(const std::string& text);

// With --json: prints the object the command emitted, {} when none, with "warnings":
// [{"code": 6, "text": ...}] and "error": {"code": <exit status>, "text": ...} when there
// were any; nothing when the command printed lines of its own and all went well.
void EndJsonRun(int exitStatus, const std::string& error);

// A document of its own (a dump) goes to stdout: it stays the only thing there, warnings and
// errors go to stderr alone.
void PrintDocument(const std::string& document);

// The outcome of a card operation: failure ends the run, warnings make it partial.
int Finish(const cards::Outcome& outcome);

// "blocks 1, 2, 4" of a sorted list, in runs: "blocks 1-2, 4" ("pages 1-2, 4" of page numbers).
std::string BlockRuns(const std::vector<int>& blocks, const std::string& unit = "block");

// Memory read back, a row per block or page: "<n>: <hex>" lines, or with --json one object
// {"<unit>s": [{"<unit>": n, "data": "<hex>"}, ...]} once all rows are in.
class HexRows {
  public:
    HexRows(std::string unit, bool json) : unit_(std::move(unit)), json_(json) {}

    void Add(int number, const std::string& hex);
    void Finish() const;

  private:
    std::string unit_;
    bool json_;
    json rows_ = json::array();
};

}  // namespace lumarc_cli
