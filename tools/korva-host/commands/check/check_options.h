#pragma once
// korva-host check's command line: its options, its help and the rules its options keep.

#include <optional>
#include <string>

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

struct CheckOptions {
    std::string settingsPath;      // --settings FILE
    std::string settingsArgument;  // check FILE, the same as --settings FILE
    std::string sitePath;          // --site: every device of a site file, and the site
    std::string workdir = ".";     // whose ini/ is searched
    std::optional<unsigned> dataId;
    bool json = false;  // the findings as JSON Lines
};

// The rows are bound to `options`; its check leaves the settings in options.settingsPath however
// they were named.
CommandSyntax checkSyntax(CheckOptions& options, CommandCall& call);

}  // namespace korvahost
