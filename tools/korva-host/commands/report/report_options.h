#pragma once
// korva-host report's command line: the device's settings, what to add to them, and where the
// report goes.

#include <optional>
#include <string>
#include <vector>

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

struct ReportOptions {
    std::string settingsPath;
    std::string workdir = ".";  // where the unit's host runs: ./ini/ is searched there
    std::optional<unsigned> dataId;
    std::string readingsPath;            // optional: a recording to replay and draw
    std::vector<std::string> testFiles;  // optional: test files to run
    std::string outputPath;              // the HTML file
};

CommandSyntax reportSyntax(ReportOptions& options, CommandCall& call);

}  // namespace korvahost
