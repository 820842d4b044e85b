#pragma once
// A command's help, as `korva-host COMMAND --help` and `korva-host help COMMAND` print it: the
// usage, the summary from the command table as a sentence, what the command does, its options
// as its rows declare them, what else it reads and its exit status; and the overview of every
// command. The manual page korva-host(1) says the same; tests/help_and_manual.cmake holds it
// to the same options.

#include <string>

#include "tools/korva-host/cli/command_call.h"
#include "tools/korva-host/cli/command_table.h"

namespace korvahost {

std::string commandHelpText(const char* summary, const CommandSyntax& syntax);

// The help of a command of the tool, from its syntax as its entry declares it.
std::string commandHelpText(const Tool& tool, const CommandRow& command);

// Every command with its summary.
std::string overviewText(const CommandTable& commands);

}  // namespace korvahost
