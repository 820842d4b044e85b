#pragma once
// korva-host report: the commissioning report of one device, one self-contained HTML file (no
// network, no other file: the styles and the SVG drawing are inside it) that an integrator
// hands over. It holds the device's settings as the plug-in reads them, check's findings, the
// request plan of one round with its wire time, the alarm timeline of a recording with its
// events, and the results of the site's tests; each part comes from the code that does that
// job for check, replay and test.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvahost {

struct ReportOptions {
    std::string settingsPath;
    std::string workdir = ".";  // where the unit's host runs: ./ini/ is searched there
    std::optional<std::uint32_t> dataId;
    std::string readingsPath;            // optional: a recording to replay and draw
    std::vector<std::string> testFiles;  // optional: test files to run
    std::string outputPath;              // the HTML file
};

// Writes the report and prints "report written: PATH". Returns 0; throws std::runtime_error
// for a file that cannot be read or written (a test file that cannot be read is named with its
// line and column).
int reportCommand(const std::string& pluginPath, const ReportOptions& options);

}  // namespace korvahost
