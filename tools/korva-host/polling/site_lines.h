#pragma once
// Polls every device of a site file the way the unit's host does: one device object of the
// loaded plug-in per device, given its settings in its own working folder; each line polled in
// its own thread, its devices in turn, so that a line's faults never delay another line; on a
// line, a device that stops answering costs one reply timeout in the rounds it is asked and
// nothing in the others (the line keeps what it owes per slave; modbus_polling.h). Every line ends
// after its current round once a stop is requested.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/korva-host/log/run_presenter.h"
#include "tools/korva-host/polling/polling_options.h"
#include "tools/korva-host/settings/site_file.h"

namespace korvahost {

// The presenter of one device, asked for once per device before the first round. Each device's
// presenter is called from its line's thread only; its hostObserver(), if any, is given that
// device's host calls.
using SitePresenterFor = std::function<RunPresenter&(const SiteLine&, const SiteDevice&)>;

struct SiteDeviceRounds {
    std::string name;
    int completed = 0;
    int notCompleted = 0;
    int readings = 0;  // readings stored, in all rounds
};

// Before the first round, prints what `check --site` finds above a note to `findings` and stops
// (std::runtime_error) on an error, as run does for one device. Rounds: options.rounds per line
// (nothing: until a stop is requested), the site's interval apart unless options.intervalMs
// was given. With options.simulate, every line against a simulated bus (simulated_site.h), and with
// options.faultCommands the fault commands of standard input read meanwhile
// (site_fault_commands.h). Returns each device's rounds, in the site file's order.
std::vector<SiteDeviceRounds> pollSiteLines(const std::string& pluginPath, const SiteFile& site,
                                            const PollingOptions& options,
                                            const SitePresenterFor& presenterFor,
                                            std::ostream& findings);

}  // namespace korvahost
