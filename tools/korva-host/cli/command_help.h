#pragma once
// korva-host's commands, each declared once: its name, its summary in the overview and the parts
// of its help. `korva-host COMMAND --help` and `korva-host help COMMAND` print the help: the
// usage, what the command does, its options as the option table (cli/option_table.h) declares them,
// what else it reads, and its exit status. The manual page korva-host(1) says the same;
// tests/help_and_manual.cmake holds it to the same options.

#include <string>

namespace korvahost {

enum class Command { Help, Replay, Run, Read, Check, Test, Report, Demo };

struct CommandRow {
    const char* name;
    Command command;
    const char* summary;     // its line of the overview; its help starts with it, as a sentence
    const char* usage;       // "usage: korva-host NAME ..."
    const char* about;       // what the command does
    const char* more;        // after the options (run's commands on standard input); or nullptr
    const char* exitStatus;  // or nullptr
};

// The command of that name, or nullptr.
const CommandRow* findCommand(const std::string& name);

// The command's help text.
std::string commandHelpText(Command command);

// The overview: every command with its summary.
std::string overviewText();

}  // namespace korvahost
