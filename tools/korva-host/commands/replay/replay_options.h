#pragma once
// korva-host replay's command line: a script, the recorded readings of a device, or the
// recordings of a site, and how to show what happens.

#include <optional>
#include <string>

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

// One device's recorded readings replayed: replay --settings --readings, or one device of a site.
struct RecordedReplay {
    std::string settingsPath;
    std::string readingsPath;
    std::optional<unsigned> dataId;
    bool trace = false;
    bool verbose = false;  // the plug-in's own lines in the readable log
    bool quiet = false;    // events only
    std::string plotPath;
    std::string workdir = ".";  // the folder the device is given its settings in
    std::string deviceName;     // a site's device: each line of the log names it
};

struct ReplayOptions {
    std::string scriptPath;  // "-": standard input
    // --settings and --readings with what goes with them; a script takes its --plot and
    // --workdir from here too.
    RecordedReplay recorded;
    std::string sitePath;   // --site, with --record
    std::string recordDir;  // the site's recordings
};

CommandSyntax replaySyntax(ReplayOptions& options, CommandCall& call);

}  // namespace korvahost
