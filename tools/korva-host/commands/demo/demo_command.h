#pragma once
// korva-host demo: the bundled example devices (examples/) against the simulated device. The
// working-mode-5 device raises and clears alarms and takes one register write; the
// working-mode-1 device, with its signal-map file, makes analog reports. It ends by itself
// with a summary, and fails if any of those did not happen. With --site, the example site's two
// lines against their simulated buses (site_demo.h).

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

// The site is examples/ beside the program, else the installed one. Returns the exit status: 0
// when everything the demo shows happened.
int demoCommand(CommandCall& call);

}  // namespace korvahost
