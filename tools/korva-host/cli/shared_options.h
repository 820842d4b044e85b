#pragma once
// The options that several commands take, declared once: each helper gives the row of one
// option (cli/option_rows.h) bound to where the calling command keeps its value, with the help
// line that the commands share. A command whose help says an option's use in its own words
// passes them as `help`; the few that every command words its own way take `help` without a
// default.

#include <optional>
#include <string>

#include "tools/korva-host/cli/option_rows.h"

namespace korvahost {

// What check and report say of --workdir: they only read the settings, nothing runs there.
extern const char* const kIniFolderHelp;

OptionRow settingsOption(std::string& path, const char* help = "the device's JSON settings");
OptionRow siteOption(std::string& path, const char* help);
OptionRow readingsOption(std::string& path,
                         const char* help = "the recorded readings, one round per row");
OptionRow workdirOption(std::string& folder,
                        const char* help =
                            "the folder the host runs in, whose ini/ the plug-in\n"
                            "searches in working mode 1 (default: .)");
OptionRow dataIdOption(std::optional<unsigned>& dataId, const char* help = "the device's data id");
// --plot FILE.svg|.png: a file of another suffix is refused as it is given.
OptionRow plotOption(std::string& path, const char* help = "draws the alarm timeline with gnuplot");
// Throws UsageError for a path --plot FILE.svg|.png does not take.
void checkPlotFile(const std::string& path);
OptionRow traceOption(bool& trace,
                      const char* help = "the JSON Lines trace instead of the readable log");
OptionRow quietOption(bool& quiet);
OptionRow verboseOption(bool& verbose);
OptionRow recordOption(std::string& folder, const char* help);

// The line of a Modbus device (run and read).
OptionRow serialOption(std::string& device);
OptionRow simulateOption(bool& simulate,
                         const char* help = "the simulated device, inside the process");
// The help line of --baud speaks for --parity, --stop-bits and --slave, which follow it.
OptionRow baudOption(std::optional<int>& baud, const char* help);
OptionRow parityOption(std::optional<char>& parity);
OptionRow stopBitsOption(std::optional<int>& stopBits);
OptionRow slaveOption(std::optional<int>& slave);
OptionRow roundsOption(std::optional<int>& rounds);
// given, if any, is set when the option is given.
OptionRow intervalOption(int& intervalMs, bool* given = nullptr);
OptionRow framesOption(bool& frames);

}  // namespace korvahost
