#pragma once
// korva-host report: the commissioning report of one device, one self-contained HTML file (no
// network, no other file: the styles and the SVG drawing are inside it) that an integrator
// hands over. It holds the device's settings as the plug-in reads them, check's findings, the
// request plan of one round with its wire time, the alarm timeline of a recording with its
// events, and the results of the site's tests; each part comes from the code that does that
// job for check, replay and test.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvahost {

// One test's result as the report shows it.
struct ReportedTest {
    std::string file;
    std::string name;
    enum class Result { Passed, Failed, NotRun } result = Result::Passed;
    std::string message;  // one line: why it failed or was not run
    std::string details;  // the differing rounds, or why it did not run
};

// Reads and runs the test files, as korva-host test does, without printing; throws
// std::runtime_error naming a file that cannot be read. The test command gives it.
using TestRunner = std::function<std::vector<ReportedTest>(const std::vector<std::string>&)>;

struct ReportOptions {
    std::string settingsPath;
    std::string workdir = ".";  // where the unit's host runs: ./ini/ is searched there
    std::optional<std::uint32_t> dataId;
    std::string readingsPath;            // optional: a recording to replay and draw
    std::vector<std::string> testFiles;  // optional: test files to run
    TestRunner runTests;                 // runs them
    std::string outputPath;              // the HTML file
};

// Writes the report and prints "report written: PATH". Returns 0; throws std::runtime_error
// for a file that cannot be read or written (a test file that cannot be read is named with its
// line and column).
int reportCommand(const std::string& pluginPath, const ReportOptions& options);

}  // namespace korvahost
