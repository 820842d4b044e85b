#pragma once
// korva-host's command line run: the command it names (its first word that is neither an option
// nor an option's value) called with the other words, and what it throws turned into the exit
// status. -h or --help before the command prints the overview; -V or --version before it
// korva-host's version.
//
// Exit status: the command's own; 2 for a command line that cannot be run (UsageError, said
// with "(korva-host help shows the usage)") or a malformed script line or row (ScriptError); the
// command's notDone for anything else it throws, said on standard error; 1 when standard output
// could not be written.

#include <string>
#include <vector>

#include "tools/korva-host/cli/command_table.h"

namespace korvahost {

int runCommandLine(const Tool& tool, const std::vector<std::string>& args);

}  // namespace korvahost
