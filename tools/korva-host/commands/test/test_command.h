#pragma once
// korva-host test FILE...: runs the tests of each test file through the plug-in and prints one
// line per test, PASS or FAIL; under a failure, each round that differs with the expected and
// the actual events, in the words of the readable log, and why: the part that differs, the
// round's readings, the alarms involved with the settings that make them.

#include <optional>
#include <string>
#include <vector>

#include "tools/korva-host/suite/junit_report.h"
#include "tools/korva-host/suite/suite_file.h"

namespace korvahost {

// Each file is read and run on its own: a file that cannot be read is a failed file (named with
// the line and column), and the others still run. check's warnings about a file's settings are
// printed before its tests; its errors keep them from running. runPattern (ECMAScript, searched
// in the test's name) selects the tests to run. Returns 0 when every test passes, 1 when any
// fails or cannot run, a file cannot be read, or no test is selected. With junitPath, the JUnit
// XML report is written there too. With plotPath (.svg or .png), the one selected test's
// alarm timeline is drawn there; more or fewer selected tests are refused (exit status 2)
// before any runs.
int testCommand(const std::string& pluginPath, const std::vector<std::string>& files,
                const std::string& junitPath, const std::optional<std::string>& runPattern,
                const std::string& plotPath = "");

// Reads every file, then runs all their tests, each on a fresh device, without printing; a
// file whose settings check finds errors in gives tests not run, saying why. Throws
// TestFileError for a file that cannot be read (its place in the message).
std::vector<TestReport> runTestFiles(const std::string& pluginPath,
                                     const std::vector<std::string>& paths);

}  // namespace korvahost
