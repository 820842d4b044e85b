#pragma once
// The files run --site writes for each device, each named after the device in the folder of its
// option: --record DIR/NAME.csv, --history DIR/NAME.history and --plot DIR/NAME.svg. Every one
// is checked by the output rule (io/output_target.h) before the first round.

#include <string>

#include "tools/korva-host/polling/polling_options.h"
#include "tools/korva-host/settings/site_file.h"

namespace korvahost {

std::string historyPath(const std::string& dir, const std::string& name);
std::string timelinePath(const std::string& dir, const std::string& name);

// Throws std::runtime_error "OPTION: cannot write PATH: WHY" for the first that cannot be
// written (a device's file may not be its own settings file), and when --plot has no gnuplot.
// Nothing is made yet.
void prepareSiteOutputs(const SiteFile& site, const PollingOptions& options);
// Makes the folder of a file about to be written; throws std::runtime_error "OPTION: cannot
// make FOLDER: WHY".
void makeFolderOf(const std::string& option, const std::string& path);

}  // namespace korvahost
