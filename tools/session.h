// One run of the tool: the common options, the command chosen on the command line, the reader
// it opens, the frame trace and the exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "card_ops.h"
#include "cli_support.h"
#include "lumarc.h"

namespace lumarc_cli {

class Session {
  public:
    static constexpr const char* kDefaultMode = "38400,N,8,1";

    // --reader, --protocol, --mode, --json and --trace, before the command or after it.
    void AddCommonOptions(CLI::App& app);

    // Runs `action` when `command` is the one given on the command line.
    void OnRun(CLI::App* command, std::function<int()> action);

    bool Json() const { return options_.json; }
    const std::string& Mode() const { return options_.mode; }

    // Opens the reader the common options name; a Failure when it cannot.
    void Connect(int defaultProtocol = RF_PROTOCOL_QM318);
    // Opens the reader `wanted` names (as --reader does), which the option `source` gave.
    void ConnectTo(const std::string& wanted, const std::string& source,
                   int defaultProtocol = RF_PROTOCOL_QM318);
    // The reader of `readers` that `wanted`, given by the option `source`, names (as --reader
    // does); a Failure when none.
    static ReaderEntry Pick(const std::vector<ReaderEntry>& readers, const std::string& wanted,
                            const std::string& source);
    // Opens `reader`, an entry of the last scan; a Failure when it cannot.
    void Open(const ReaderEntry& reader, int defaultProtocol = RF_PROTOCOL_QM318);
    // The readers `wanted` may choose from: all of them when it names one; else those that
    // answer (a Failure "no reader found" when none does).
    std::vector<ReaderEntry> Candidates(const std::string& wanted) const;

    // Cancelled by SIGINT or SIGTERM; progress on stderr when a person watches it.
    cards::Control MakeControl() const;
    bool Interrupted() const;

    // After parsing: starts the trace, runs the command, closes the reader. The exit status.
    int Run();

  private:
    struct Options {
        std::string reader;
        std::string protocol;
        std::string mode = kDefaultMode;
        bool json = false;
        std::string trace;
    };
    Options options_;
    std::function<int()> action_;
};

}  // namespace lumarc_cli
