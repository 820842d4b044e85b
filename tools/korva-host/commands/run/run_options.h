#pragma once
// korva-host run's command line: how to poll (polling/polling_options.h), one device or a site,
// and how to show each round.

#include <string>

#include "tools/korva-host/cli/command_call.h"
#include "tools/korva-host/polling/polling_options.h"

namespace korvahost {

struct RunOptions {
    PollingOptions polling;
    std::string sitePath;  // --site: every device of a site file, instead of --settings
    bool watch = false;    // on a terminal, the screen redrawn in place every round
    bool verbose = false;  // the plug-in's own lines in the readable log
    bool quiet = false;    // the readable log without rounds and readings: events only
};

CommandSyntax runSyntax(RunOptions& options, CommandCall& call);

}  // namespace korvahost
