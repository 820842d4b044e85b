#pragma once
// korva-host help [COMMAND]: the overview of every command, or one command's help, the same as
// `korva-host COMMAND --help` prints (cli/command_help.h).

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

int helpCommand(CommandCall& call);

}  // namespace korvahost
