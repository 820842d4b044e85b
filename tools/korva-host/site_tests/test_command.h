#pragma once
// korva-host test FILE...: runs the tests of each test file through the plug-in and prints one
// line per test, PASS or FAIL; under a failure, the expected and the actual events of each
// round that differs, in the words of the readable log.

#include <string>
#include <vector>

#include "tools/korva-host/site_tests/junit_report.h"
#include "tools/korva-host/site_tests/test_file.h"

namespace korvahost {

// Every file is read before any test runs. Returns 0 when every test passes, 1 when any fails
// or cannot run (check finds errors in its settings), 2 when a test file cannot be read (each
// such file is named, with the line and column). With junitPath, the JUnit XML report is
// written there too.
int testCommand(const std::string& pluginPath, const std::vector<std::string>& files,
                const std::string& junitPath);

// Runs the tests of one file that has been read, each on a fresh device; none when check finds
// errors in its settings (each is then not run, and says why). With `print`, the PASS and FAIL
// lines of the test command are printed as the tests run.
std::vector<TestReport> runTestFile(const std::string& pluginPath, const TestFile& file,
                                    bool print);

// Reads every file, then runs their tests without printing. Throws TestFileError for a file
// that cannot be read (its place in the message).
std::vector<TestReport> runTestFiles(const std::string& pluginPath,
                                     const std::vector<std::string>& paths);

}  // namespace korvahost
