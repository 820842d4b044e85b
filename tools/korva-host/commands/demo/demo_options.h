#pragma once
// korva-host demo's command line: the single devices of the example site, or with --site its two
// lines.

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

struct DemoOptions {
    bool site = false;  // --site: examples/site/site.yaml, simulated, with a fault on cue
};

CommandSyntax demoSyntax(DemoOptions& options, CommandCall& call);

}  // namespace korvahost
