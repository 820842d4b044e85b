/*
 * Runs the tests of the given files, reports them on standard output and ends in an exit code.
 * testCommand reads every file first, then hands each one to runFile, which turns the outcome of
 * each test into a TestReport and prints it at once. The same reports then feed the summary line,
 * the JUnit file and the exit code. A file whose settings have check errors still yields one
 * report per test, marked as not run, so its tests stay in the counts.
 */
#include "tools/korva-host/site_tests/test_command.h"

#include <iostream>
#include <sstream>

#include "tools/korva-host/hosted_device.h"
#include "tools/korva-host/output_target.h"
#include "tools/korva-host/readable_log.h"
#include "tools/korva-host/readable_text.h"
#include "tools/korva-host/site_tests/junit_report.h"
#include "tools/korva-host/site_tests/test_file.h"
#include "tools/korva-host/site_tests/test_run.h"

namespace korvahost {

namespace {

// "    expected: FIRST" and the others below it, aligned.
void eventLines(std::ostream& out, const char* label, const std::vector<std::string>& texts)
{
    // The label sets the column: "expected: " has 10 characters, so with the four blanks before it
    // the second and later events are indented by 14.
    const std::string head = std::string("    ") + label;
    const std::string indent(head.size(), ' ');
    if (texts.empty()) {
        out << head << "(no event)\n";
        return;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out << (i == 0 ? head : indent) << readableText(texts[i]) << "\n";
    }
}

std::string differenceText(const TestOutcome& outcome)
{
    std::ostringstream out;
    if (!outcome.error.empty()) {
        out << "  could not run: " << readableText(outcome.error) << "\n";
    }
    for (const RoundDifference& difference : outcome.differences) {
        out << "  round " << difference.round << ", " << localTimeText(difference.time) << "\n";
        std::vector<std::string> expected;
        for (const RoundEvent& event : difference.expected) {
            expected.push_back(roundEventText(event));
        }
        eventLines(out, "expected: ", expected);
        eventLines(out, "actual:   ", difference.actual);
    }
    return out.str();
}

// With 2 differences in 5 checked rounds this gives "2 of 5 checked rounds differ". The noun
// follows the number checked and the verb the number that differ, hence "1 of 5 checked rounds
// differs".
std::string failureMessage(const TestOutcome& outcome)
{
    if (!outcome.error.empty()) return "could not run";
    const std::size_t count = outcome.differences.size();
    return std::to_string(count) + " of " + std::to_string(outcome.checkedRounds) +
           (outcome.checkedRounds == 1 ? " checked round" : " checked rounds") +
           (count == 1 ? " differs" : " differ");
}

std::string refusalText(const TestFile& file)
{
    std::ostringstream out;
    out << readableText(file.path) << ": not run: check finds errors in "
        << readableText(file.settingsPath) << ":\n";
    for (const Finding& finding : file.checkErrors) {
        out << "  " << severityName(finding.severity) << ": " << readableText(finding.place) << ": "
            << readableText(finding.text) << "\n";
    }
    return out.str();
}

void printReport(const TestReport& report, bool withDetails)
{
    const bool passed = report.result == TestReport::Result::Passed;
    std::cout << (passed ? "PASS " : "FAIL ") << readableText(report.file) << ": "
              << readableText(report.name);
    if (!passed) std::cout << " (" << readableText(report.message) << ")";
    // Flushed per test, so that each line shows while later tests still run.
    std::cout << "\n" << (withDetails ? report.details : "") << std::flush;
}

std::vector<TestReport> runFile(const std::string& pluginPath, const TestFile& file)
{
    std::vector<TestReport> reports;
    const bool refused = !file.checkErrors.empty();
    // Printed once for the whole file. Each report carries the same text in its details, which
    // printReport is told to leave out for a refused file.
    if (refused) std::cout << refusalText(file) << std::flush;
    for (const TestCase& test : file.tests) {
        TestReport report;
        report.file = file.path;
        report.name = test.name;
        if (refused) {
            report.result = TestReport::Result::NotRun;
            report.message = "not run: check finds errors in the settings";
            report.details = refusalText(file);
        } else {
            const TestOutcome outcome = runTest(pluginPath, file, test);
            report.seconds = outcome.seconds;
            // A passing test leaves result as TestReport initialises it, so that default has to be
            // Passed.
            if (!outcome.passed()) {
                report.result = TestReport::Result::Failed;
                report.message = failureMessage(outcome);
                report.details = differenceText(outcome);
            }
        }
        printReport(report, !refused);
        reports.push_back(report);
    }
    return reports;
}

std::string summary(const std::vector<TestReport>& reports)
{
    // Indexed by the value of Result: passed, failed and not run must stay 0, 1 and 2, and a
    // fourth value would count past the end of the array.
    int counts[3] = {0, 0, 0};
    for (const TestReport& report : reports) ++counts[static_cast<int>(report.result)];
    std::string text = std::to_string(reports.size()) +
                       (reports.size() == 1 ? " test: " : " tests: ") + std::to_string(counts[0]) +
                       " passed, " + std::to_string(counts[1]) + " failed";
    if (counts[2] > 0) text += ", " + std::to_string(counts[2]) + " not run";
    return text;
}

}  // namespace

int testCommand(const std::string& pluginPath, const std::vector<std::string>& paths,
                const std::string& junitPath)
{
    // Comes before any test runs, because the report itself is written only after the last one.
    if (!junitPath.empty()) requireWritable("--junit", junitPath);
    const DeviceIdentity identity = deviceIdentity(pluginPath, std::nullopt);
    const FreshDevice fresh{identity.dataId, identity.deviceType};
    std::vector<TestFile> files;
    bool unreadable = false;
    for (const std::string& path : paths) {
        // Caught per file, so that one run names every unreadable file instead of stopping at the
        // first.
        try {
            files.push_back(readTestFile(path, fresh));
        } catch (const TestFileError& e) {
            std::cerr << "korva-host: " << readableText(e.what()) << std::endl;
            unreadable = true;
        }
    }
    if (unreadable) return 2;
    std::vector<TestReport> reports;
    for (const TestFile& file : files) {
        const auto fileReports = runFile(pluginPath, file);
        reports.insert(reports.end(), fileReports.begin(), fileReports.end());
    }
    std::cout << summary(reports) << std::endl;
    if (!junitPath.empty()) writeJunitReport(junitPath, reports);
    // A test that was not run counts like a failed one here.
    for (const TestReport& report : reports) {
        if (report.result != TestReport::Result::Passed) return 1;
    }
    return 0;
}

}  // namespace korvahost
