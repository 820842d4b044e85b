#pragma once
// korva-host report's command line: the device's settings (or a site file and its recordings),
// what to add to them, who commissioned it and for whom, and where the report goes.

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
    std::string sitePath;                // instead of --settings: every device of a site
    std::string recordDir;               // with --site: the site's recordings
    std::vector<std::string> testFiles;  // optional: test files to run
    std::string by;                      // who commissioned the device, for the header
    std::string customer;                // for whom: who accepts it
    std::string outputPath;              // the HTML file
};

CommandSyntax reportSyntax(ReportOptions& options, CommandCall& call);

}  // namespace korvahost
