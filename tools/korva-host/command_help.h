#pragma once
// korva-host's commands by name, each with its help text: what `korva-host help` lists and
// `korva-host COMMAND --help` prints. The texts say what the README and the manual page
// korva-host(1) say; tests/help_and_manual.cmake holds them to the same options.

#include <string>

namespace korvahost {

enum class Command { Help, Replay, Run, Check, Test, Demo };

struct CommandHelp {
    const char* name;
    Command command;
    const char* summary;  // one line of the overview
    const char* text;     // the command's help: usage, what it does, options, exit status
};

// The command of that name, or nullptr.
const CommandHelp* findCommand(const std::string& name);

// The command's help text.
const char* commandHelpText(Command command);

// The overview: every command with its summary.
std::string overviewText();

}  // namespace korvahost
