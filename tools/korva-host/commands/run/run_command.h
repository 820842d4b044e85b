#pragma once
// korva-host run: polls a Modbus RTU device, or the simulated one, with the commands of
// standard input between rounds.

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

// Exit status of run when it ended without a completed round, or without a single reading.
constexpr int kNoRoundCompleted = 3;

// Standard input gives the commands (not with --site); the readable log (or the trace, or the
// watch screen) goes to standard output, with a summary at the end. Returns the exit status:
// 0, or kNoRoundCompleted.
int runCommand(CommandCall& call);

}  // namespace korvahost
