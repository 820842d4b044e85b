#include "tools/korva-host/commands/test/tests_command.h"

#include <iostream>
#include <optional>

#include "tools/korva-host/commands/test/tests_options.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/io/output_target.h"
#include "tools/korva-host/plot/timeline_plot.h"
#include "tools/korva-host/suite/file_run.h"
#include "tools/korva-host/suite/junit_report.h"
#include "tools/korva-host/suite/suite_file.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

std::string summary(const std::vector<TestReport>& reports)
{
    int counts[4] = {0, 0, 0, 0};
    for (const TestReport& report : reports) ++counts[static_cast<int>(report.result)];
    const int tests = counts[0] + counts[1] + counts[2];
    std::string text = std::to_string(tests) + (tests == 1 ? " test: " : " tests: ") +
                       std::to_string(counts[0]) + " passed, " + std::to_string(counts[1]) +
                       " failed";
    if (counts[2] > 0) text += ", " + std::to_string(counts[2]) + " not run";
    if (counts[3] > 0) {
        text += "; " + std::to_string(counts[3]) +
                (counts[3] == 1 ? " file cannot be read" : " files cannot be read");
    }
    return text;
}

// What the files' runs came to.
struct FilesRun {
    std::vector<TestReport> reports;
    bool anyRead = false;
    bool anySelected = false;
    int plotFailures = 0;
};

FilesRun runFiles(const std::string& pluginPath, const TestOptions& options,
                  const FreshDevice& fresh, const TestSelection& selection)
{
    FilesRun run;
    for (const std::string& path : options.files) {
        std::optional<TestFile> file;
        try {
            file = readTestFile(path, fresh);
        } catch (const TestFileError& e) {
            std::cout << "FAIL " << readableText(path) << ": the file cannot be read\n  "
                      << readableText(e.what()) << "\n"
                      << std::flush;
            run.reports.push_back(unreadableFile(path, e.what()));
            continue;
        }
        run.anyRead = true;
        const auto fileReports =
            runTestFile(pluginPath, *file, selection, true, options.plotPath, &run.plotFailures);
        run.anySelected = run.anySelected || !fileReports.empty();
        run.reports.insert(run.reports.end(), fileReports.begin(), fileReports.end());
    }
    return run;
}

int runTests(const std::string& pluginPath, const TestOptions& options)
{
    TestSelection selection;
    // Checked when the command line was read.
    if (options.runPattern) selection.pattern.emplace(*options.runPattern);
    if (!options.junitPath.empty()) checkOutputFile("--junit", options.junitPath, options.files);
    const DeviceIdentity identity = deviceIdentity(pluginPath, std::nullopt);
    const FreshDevice fresh{identity.dataId, identity.deviceType};
    if (!options.plotPath.empty()) {
        requireGnuplot();
        checkOutputFile("--plot", options.plotPath, options.files);
        const int selected = selectedTests(options.files, fresh, selection);
        if (selected != 1) {
            std::cerr << "korva-host: --plot draws one test, and " << selected
                      << " are selected: choose one with --run REGEX\n";
            return 2;
        }
    }
    const FilesRun run = runFiles(pluginPath, options, fresh, selection);
    // Said only when some file was read: files that cannot be read have no names to match.
    const bool noneSelected = options.runPattern && run.anyRead && !run.anySelected;
    if (noneSelected) {
        std::cout << "no test's name matches --run " << readableText(*options.runPattern) << "\n";
    }
    std::cout << summary(run.reports) << std::endl;
    if (!options.junitPath.empty()) writeJunitReport(options.junitPath, run.reports);
    for (const TestReport& report : run.reports) {
        if (report.result != TestReport::Result::Passed) return 1;
    }
    return noneSelected || run.plotFailures > 0 ? 1 : 0;
}

}  // namespace

int testCommand(CommandCall& call)
{
    TestOptions options;
    if (!call.read(testSyntax(options, call))) return 0;
    return runTests(call.pluginPath(), options);
}

}  // namespace korvahost
