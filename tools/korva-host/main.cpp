// korva-host: loads korva_f.so the way the unit's host does and drives one device: from a
// script (replay), from a Modbus RTU device or the simulated one (run), or the bundled example
// site (demo); says what the plug-in will make of a device's settings (check); or runs a site's
// own regression tests of its alarm settings (test); or writes a device's commissioning report
// (report).
//
// Exit status of check: 0 nothing above a note, 1 warnings, 2 errors. Of test: 0 all pass; 1
// any fails or is not run, or a test file cannot be read; 2 a bad command line. Of the others:
// 0 done; 1 could not be done (a file that cannot be read, a plug-in that cannot be loaded,
// settings or a serial line that cannot be used); 2 a bad command line or script; of run, 3
// when it ended without a completed round or without a single reading; of read, 3 when no
// poll was answered.

#include <iostream>
#include <string>
#include <vector>

#include "host/standin/plugin_library.h"
#include "tools/korva-host/cli/command_help.h"
#include "tools/korva-host/cli/command_line.h"
#include "tools/korva-host/commands/check/check_command.h"
#include "tools/korva-host/commands/demo/demo_command.h"
#include "tools/korva-host/commands/read/read_command.h"
#include "tools/korva-host/commands/replay/replay_command.h"
#include "tools/korva-host/commands/replay/script_reader.h"
#include "tools/korva-host/commands/report/report_command.h"
#include "tools/korva-host/commands/run/run_command.h"
#include "tools/korva-host/commands/test/test_command.h"
#include "tools/korva-host/hosting/default_paths.h"
#include "tools/korva-host/hosting/host_clock.h"
#include "tools/korva-host/io/checked_stdout.h"
#include "tools/korva-host/text/readable_text.h"

namespace {

// The test command's results in the report's words.
std::vector<korvahost::ReportedTest> reportedTests(
    const std::vector<korvahost::TestReport>& reports)
{
    using Result = korvahost::ReportedTest::Result;
    std::vector<korvahost::ReportedTest> shown;
    for (const korvahost::TestReport& report : reports) {
        const Result result =
            report.result == korvahost::TestReport::Result::Passed   ? Result::Passed
            : report.result == korvahost::TestReport::Result::Failed ? Result::Failed
                                                                     : Result::NotRun;
        shown.push_back({report.file, report.name, result, report.message, report.details});
    }
    return shown;
}

int dispatch(const korvahost::Options& options)
{
    using korvahost::Command;
    const std::string plugin = korvahost::pluginPathFrom(options.pluginPath);
    switch (options.command) {
        case Command::Help:
            if (options.helpTopic) {
                std::cout << korvahost::commandHelpText(*options.helpTopic);
            } else {
                std::cout << korvahost::overviewText();
            }
            return 0;
        case Command::Replay:
            if (!options.run.sitePath.empty()) {
                korvahost::replaySite(plugin, options.run.sitePath, options.run.recordDir);
            } else if (!options.readingsPath.empty()) {
                korvahost::RecordedReplay replay;
                replay.settingsPath = options.run.settingsPath;
                replay.readingsPath = options.readingsPath;
                replay.dataId = options.run.dataId;
                replay.trace = options.run.trace;
                replay.verbose = options.run.verbose;
                replay.quiet = options.run.quiet;
                replay.plotPath = options.run.plotPath;
                replay.workdir = options.run.workdir;
                korvahost::replayReadings(plugin, replay);
            } else {
                korvahost::replayScript(plugin, options.scriptPath, options.run.plotPath,
                                        options.run.workdir);
            }
            return 0;
        case Command::Run:
            return korvahost::runCommand(plugin, options.run);
        case Command::Read:
            return korvahost::readCommand(options);
        case Command::Check: {
            if (!options.run.sitePath.empty()) {
                return korvahost::checkSiteCommand(plugin, options.run.sitePath, options.json);
            }
            korvahost::CheckOptions check;
            check.settingsPath = options.run.settingsPath;
            check.workdir = options.run.workdir;
            check.dataId = options.run.dataId;
            check.json = options.json;
            return korvahost::checkCommand(plugin, check);
        }
        case Command::Test:
            return korvahost::testCommand(plugin, options.testFiles, options.junitPath,
                                          options.runPattern, options.run.plotPath);
        case Command::Report: {
            korvahost::ReportOptions report;
            report.settingsPath = options.run.settingsPath;
            report.workdir = options.run.workdir;
            report.dataId = options.run.dataId;
            report.readingsPath = options.readingsPath;
            report.testFiles = options.testFiles;
            report.outputPath = options.outputPath;
            report.runTests = [&plugin](const std::vector<std::string>& files) {
                return reportedTests(korvahost::runTestFiles(plugin, files));
            };
            return korvahost::reportCommand(plugin, report);
        }
        case Command::Demo:
            return korvahost::runDemo(plugin, korvahost::defaultExamplesDir());
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    korvahost::CheckedStdout output;
    korvahost::Options options;
    try {
        options = korvahost::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const korvahost::UsageError& e) {
        std::cerr << "korva-host: " << korvahost::readableText(e.what())
                  << " (korva-host help shows the usage)" << std::endl;
        return 2;
    }
    if (options.version) {
        std::cout << "korva-host " << KORVA_VERSION << '\n';
        return 0;
    }
    if (options.clock) {
        korvahost::fixClock(*korvahost::parseLocalTime(*options.clock));
    }
    // check's status 1 means warnings: a check that could not be done at all is an error, so
    // that a gate letting warnings through does not pass settings nobody read.
    const int notDone = options.command == korvahost::Command::Check ? 2 : 1;
    try {
        return output.checked(dispatch(options));
    } catch (const korvahost::ScriptError& e) {
        std::cerr << "korva-host: " << korvahost::readableText(e.what()) << std::endl;
        return 2;
    } catch (const standin::PluginLoadError& e) {
        std::cerr << "korva-host: " << korvahost::readableText(e.what())
                  << " (--plugin PATH names the plug-in to load; the package korva-f installs it)"
                  << std::endl;
        return notDone;
    } catch (const std::exception& e) {
        std::cerr << "korva-host: " << korvahost::readableText(e.what()) << std::endl;
        return notDone;
    }
}
