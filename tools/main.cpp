// lumarc: every reader and card operation from the command line, for scripts.
//
// Facts go to stdout, one a line (or one JSON object with --json); messages, warnings and
// progress go to stderr. The exit status says which class of failure ended the run.
#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli_support.h"
#include "commands/commands.h"
#include "lumarc_device.h"
#include "message_text.h"
#include "output.h"
#include "session.h"

namespace {

// A command's help shows the options every command takes, which CLI11 lists only in the
// top-level help.
void ShowCommonOptionsInEveryHelp(CLI::App& app) {
    std::string footer = "Options every command takes (before or after it):";
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_name() == "--help" || option->get_name() == "-h")
            continue;
        std::string name = option->get_name(false, true);
        if (!option->get_type_name().empty() && option->get_type_size() != 0)
            name += " " + option->get_type_name();
        footer += "\n  " + name + std::string(name.size() < 26 ? 26 - name.size() : 1, ' ') +
                  option->get_description();
    }
    std::vector<CLI::App*> pending = app.get_subcommands({});
    while (!pending.empty()) {
        CLI::App* command = pending.back();
        pending.pop_back();
        command->footer(footer);
        for (CLI::App* sub : command->get_subcommands({}))
            pending.push_back(sub);
    }
}

// CLI11 quotes an argument whole in its error text: an argument too long to read, or one with
// bytes a terminal would act on, is shown by the one quoting rule instead.
std::string ParseErrorText(std::string text, int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    std::sort(arguments.begin(), arguments.end(),
              [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    for (const std::string_view argument : arguments) {
        const bool plain = std::all_of(argument.begin(), argument.end(),
                                       [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
        if (argument.empty() || (plain && argument.size() <= cards::kQuotedBytes))
            continue;
        const std::string quoted = cards::QuoteForMessage(argument);
        for (auto at = text.find(argument); at != std::string::npos;
             at = text.find(argument, at + quoted.size())) {
            text.replace(at, argument.size(), quoted);
        }
    }
    return text;
}

// CLI11 says only "A subcommand is required", also for a misspelt one. Walks the words as the
// parser did and names the command reached, the word it does not know and the commands it has.
std::string MissingCommandText(CLI::App& app, int argc, char** argv) {
    CLI::App* at = &app;
    std::string path = "lumarc";
    std::string unknown;
    for (int i = 1; i < argc && unknown.empty(); ++i) {
        const std::string_view word = argv[i];
        if (word == "--")
            break;
        if (word.size() > 1 && word[0] == '-') {
            // An option's value is the next word unless given with '=' (or the option is a flag).
            const std::string name(word.substr(0, word.find('=')));
            const CLI::Option* option = nullptr;
            for (CLI::App* a = at; a != nullptr && option == nullptr; a = a->get_parent())
                option = a->get_option_no_throw(name);
            if (option != nullptr && option->get_expected_min() > 0 &&
                word.find('=') == std::string_view::npos)
                ++i;
            continue;
        }
        CLI::App* sub = nullptr;
        for (CLI::App* candidate : at->get_subcommands({}))
            if (candidate->check_name(std::string(word)))
                sub = candidate;
        if (sub == nullptr) {
            unknown = word;
        } else {
            at = sub;
            path += " " + sub->get_name();
        }
    }
    std::string names;
    for (const CLI::App* sub : at->get_subcommands({}))
        names += (names.empty() ? "" : ", ") + sub->get_name();
    if (unknown.empty())
        return path + " needs a command: " + names;
    return cards::QuoteForMessage(unknown) + " is not a command of " + path +
           "; the commands are: " + names;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lumarc_cli;
    CLI::App app{
        "lumarc: reader and card operations on the Lumarc reader link library.\n"
        "Exit status: 0 done, 1 refused by the reader or card, 2 bad arguments, 3 no "
        "card, 4 reader or link failure, 5 file fault, 6 done with parts left out, 7 "
        "APDU script check failed, 130 interrupted.",
        "lumarc"};
    app.require_subcommand(1);
    // The common options work after the command too ("lumarc find --json"): subcommands made
    // after this hand what they do not know to the parent.
    app.fallthrough();

    Session session;
    session.AddCommonOptions(app);
    commands::AddReaderCommands(app, session);
    commands::AddMifareCommands(app, session);
    commands::AddUltralightCommands(app, session);
    commands::AddIso15693Commands(app, session);
    commands::AddSmartCardCommands(app, session);
    commands::AddIdCardCommands(app, session);
    commands::AddTraceCommands(app, session);
    ShowCommonOptionsInEveryHelp(app);
    app.set_version_flag("--version", std::string("lumarc ") + LUMARC_TOOL_VERSION + " (library " +
                                          lumarc_version() + ")");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const std::string text = std::string_view(e.what()) == "A subcommand is required"
                                     ? MissingCommandText(app, argc, argv)
                                     : ParseErrorText(e.what(), argc, argv);
        std::cerr << "lumarc: " << text << "\nRun with --help for more information.\n";
        // The options were not all taken in: --json is looked for among the words themselves.
        if (std::find(argv + 1, argv + argc, std::string_view("--json")) != argv + argc)
            EndJsonRun(kExitUsage, text);
        return kExitUsage;
    }
    return session.Run();
}
