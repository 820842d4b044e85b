#pragma once
// What `run` and the demo share: read the settings file, print check's errors and warnings on
// it (an error stops here), make the device and give it its settings in the folder of
// --workdir, open the line (to the simulated device with --simulate) and poll.

#include <string>

#include "tools/korva-host/log/run_presenter.h"
#include "tools/korva-host/polling/command_input.h"
#include "tools/korva-host/polling/polling_options.h"
#include "tools/korva-host/polling/polling_session.h"

namespace korvahost {

// Throws std::runtime_error naming the file, the setting or the line that cannot be used.
PollingTotals pollSite(const std::string& pluginPath, const PollingOptions& options,
                       RunPresenter& presenter, CommandSource& commands);

}  // namespace korvahost
