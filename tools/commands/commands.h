// The tool's commands, one file per command group. Each group adds its commands to the app
// from a table of its verbs; each command keeps its options in a struct of its own.
#pragma once

#include <CLI/CLI.hpp>

#include "session.h"

namespace lumarc_cli::commands {

// list, info, params, beep, raw, find
void AddReaderCommands(CLI::App& app, Session& session);
// mf read|write|value|dump|restore|keys
void AddMifareCommands(CLI::App& app, Session& session);
// ul read|write|dump|restore
void AddUltralightCommands(CLI::App& app, Session& session);
// iso15693 inventory|info|read|write|lock|dump|restore
void AddIso15693Commands(CLI::App& app, Session& session);
// apdu, sam reset|apdu
void AddSmartCardCommands(CLI::App& app, Session& session);
// id read
void AddIdCardCommands(CLI::App& app, Session& session);
// trace decode
void AddTraceCommands(CLI::App& app, Session& session);

// One verb of a group: its name, its help line, and what adds its options and action.
struct Command {
    const char* name;
    const char* help;
    void (*define)(CLI::App* command, Session& session);
};

// Adds every command of `table` to `parent`, in the table's order.
template <std::size_t N>
void AddCommandTable(CLI::App* parent, Session& session, const Command (&table)[N]) {
    for (const Command& c : table)
        c.define(parent->add_subcommand(c.name, c.help), session);
}

}  // namespace lumarc_cli::commands
