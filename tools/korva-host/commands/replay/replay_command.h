#pragma once
// korva-host replay: a script, or recorded readings, against one device of the plug-in
// (steps/step_replay.h runs the steps), or the recordings of a site's devices one after another.

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

// Throws std::runtime_error for files that cannot be read or used, ScriptError for a malformed
// script line or a bad row of the readings.
int replayCommand(CommandCall& call);

}  // namespace korvahost
