#pragma once
// korva-host demo --site: the example site's two lines (examples/site/site.yaml) against their
// simulated buses, each line in its own thread as the unit polls it, with a fault on cue: the
// meter answers late for three rounds, which lengthens its own line's rounds and none of the
// other line's. It ends with a line per device saying what happened to it.

#include <string>

namespace korvahost {

// Returns the exit status: 0 when every device did what the demo shows (the working-mode-5
// devices raised and cleared alarms, the working-mode-1 device made analog reports, every round
// completed).
int runSiteDemo(const std::string& pluginPath, const std::string& examplesDir);

}  // namespace korvahost
