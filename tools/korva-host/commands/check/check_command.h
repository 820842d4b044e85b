#pragma once
// korva-host check: prints what the settings check (settings_check/settings_check.h) finds in a
// device's settings file, or in every device of a site file and the site as a whole
// (settings_check/site_check.h).

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

// check's exit status when it could not check at all: an error, so that a gate letting
// warnings (status 1) through does not pass settings nobody read.
constexpr int kCheckNotDone = 2;

// Prints the findings; returns the exit status (see checkExitStatus). The plug-in is loaded
// only to learn the data id and device type a new device has, which name its files; the
// settings are never given to it.
int checkCommand(CommandCall& call);

}  // namespace korvahost
