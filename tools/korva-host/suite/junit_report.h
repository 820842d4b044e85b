#pragma once
// The JUnit XML report of a `korva-host test` run, the form CI systems read: one testsuite per
// test file, one testcase per test, a failure with the differing rounds, an error for a test
// that was not run; a file that cannot be read is one testcase with an error saying where.

#include <string>
#include <vector>

namespace korvahost {

struct TestReport {
    std::string file;
    std::string name;
    enum class Result { Passed, Failed, NotRun, Unreadable } result = Result::Passed;
    std::string message;   // one line: why it failed or was not run
    std::string details;   // the lines printed under it
    std::string settings;  // the settings the test ran against, as the report names them
    double seconds = 0;
};

// The report as XML 1.0, well-formed whatever the names, messages and details hold
// (text/xml_text.h).
std::string junitXml(const std::vector<TestReport>& reports);

// Writes it whole (io/output_target.h); throws std::runtime_error when the file cannot be
// written.
void writeJunitReport(const std::string& path, const std::vector<TestReport>& reports);

}  // namespace korvahost
