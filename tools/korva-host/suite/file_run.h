#pragma once
// The tests of test files run on the plug-in (suite/suite_run.h runs one), as korva-host test
// runs them, each with its result in words: why it failed (the rounds that differ, in the words
// of the readable log, and why) or why it was not run (check finds errors in the settings). The
// test command prints them as the tests run; the report shows them.

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tools/korva-host/suite/junit_report.h"
#include "tools/korva-host/suite/suite_file.h"

namespace korvahost {

// Which tests run: those whose names the pattern matches (anywhere in the name), or all.
struct TestSelection {
    std::optional<std::regex> pattern;
    bool selects(const TestCase& test) const;
};

// The selected tests of a file that was read, each on a fresh device; none when check found
// errors in its settings, which makes each a test not run. With `print`, the lines of the test
// command as the tests run: check's findings on the settings before the first, then each
// test's PASS or FAIL with what differs. With plotPath, each test run is drawn there (the caller
// lets one test be selected) and a drawing that fails is said on standard error and counted in
// plotFailures.
std::vector<TestReport> runTestFile(const std::string& pluginPath, const TestFile& file,
                                    const TestSelection& selection, bool print = true,
                                    const std::string& plotPath = "", int* plotFailures = nullptr);

// A file that cannot be read, as one test that could not run.
TestReport unreadableFile(const std::string& path, const std::string& why);

// The number of tests the selection picks in the files that can be read.
int selectedTests(const std::vector<std::string>& paths, const FreshDevice& fresh,
                  const TestSelection& selection);

}  // namespace korvahost
