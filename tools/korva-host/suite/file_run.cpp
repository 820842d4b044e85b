/*
 * Runs the selected tests of a test file and turns each outcome into a TestReport, whose message
 * is one line and whose details hold the lines beneath it. runTestFile first settles whether
 * errors found in the settings refuse the whole file; then each selected test either gets the
 * refusal text or goes through runTest, failureMessage and differenceText. Printing happens inside
 * the same loop, so output appears test by test. selectedTests runs nothing: it only reads the
 * files and counts.
 */
#include "tools/korva-host/suite/file_run.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/suite/suite_run.h"
#include "tools/korva-host/suite/time_zone.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

// "    expected: FIRST" and the others below it, aligned.
void eventLines(std::ostream& out, const char* label, const std::vector<std::string>& texts)
{
    const std::string head = std::string("    ") + label;
    // With "expected: " the head is 14 characters wide, so the second text onward starts after 14
    // blanks; both labels are 10 characters long, which keeps the two lists in one column.
    const std::string indent(head.size(), ' ');
    if (texts.empty()) {
        out << head << "(no event)\n";
        return;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out << (i == 0 ? head : indent) << readableText(texts[i]) << "\n";
    }
}

std::string differenceText(const TestOutcome& outcome, const TimeZone& zone)
{
    std::ostringstream out;
    if (!outcome.error.empty()) {
        out << "  could not run: " << readableText(outcome.error) << "\n";
    }
    for (const RoundDifference& difference : outcome.differences) {
        // The zone gives only the suffix here; the conversion to local time rests on the ZoneScope
        // that runTestFile holds while this runs.
        out << "  round " << difference.round << ", " << localTimeText(difference.time)
            << (zone.name == "UTC" ? "" : " " + zone.name) << "\n";
        if (difference.eventsShown) {
            eventLines(out, "expected: ", difference.expected);
            eventLines(out, "actual:   ", difference.actual);
        }
        for (const std::string& line : difference.explanation) {
            out << "    " << readableText(line) << "\n";
        }
    }
    return out.str();
}

std::string failureMessage(const TestOutcome& outcome)
{
    if (!outcome.error.empty()) return "could not run";
    const std::size_t count = outcome.differences.size();
    // The noun follows the rounds checked and the verb the rounds that differ: 1 of 3 gives "1 of
    // 3 checked rounds differs", 1 of 1 gives "1 of 1 checked round differs".
    return std::to_string(count) + " of " + std::to_string(outcome.checkedRounds) +
           (outcome.checkedRounds == 1 ? " checked round" : " checked rounds") +
           (count == 1 ? " differs" : " differ");
}

std::string findingsText(const TestFile& file, const char* verb, const Findings& findings)
{
    std::ostringstream out;
    out << readableText(file.path) << ": " << verb << " " << readableText(file.settingsPath)
        << ":\n";
    for (const Finding& finding : findings) {
        out << "  " << severityName(finding.severity) << ": " << readableText(finding.place) << ": "
            << readableText(finding.text) << "\n";
    }
    return out.str();
}

void printReport(const TestReport& report, bool withDetails)
{
    // NotRun and Unreadable print as FAIL too, with the message telling them apart.
    const bool passed = report.result == TestReport::Result::Passed;
    std::cout << (passed ? "PASS " : "FAIL ") << readableText(report.file) << ": "
              << readableText(report.name);
    if (!passed) std::cout << " (" << readableText(report.message) << ")";
    std::cout << "\n" << (withDetails ? report.details : "") << std::flush;
}

}  // namespace

bool TestSelection::selects(const TestCase& test) const
{
    return !pattern || std::regex_search(test.name, *pattern);
}

std::vector<TestReport> runTestFile(const std::string& pluginPath, const TestFile& file,
                                    const TestSelection& selection, bool print,
                                    const std::string& plotPath, int* plotFailures)
{
    std::vector<TestReport> reports;
    ZoneScope zone(file.zone);  // the rounds' times are printed in the file's zone
    const bool refused = !file.checkErrors.empty();
    const std::string refusal =
        refused ? findingsText(file, "not run: check finds errors in", file.checkErrors) : "";
    bool any = false;
    for (const TestCase& test : file.tests) {
        if (!selection.selects(test)) continue;
        // The findings wait for the first selected test and appear once; a file with no selected
        // test prints none.
        if (!any && print) {
            any = true;
            if (refused) std::cout << refusal << std::flush;
            if (!file.checkWarnings.empty()) {
                std::cout << findingsText(file, "check warns about", file.checkWarnings)
                          << std::flush;
            }
        }
        TestReport report;
        report.file = file.path;
        report.name = test.name;
        TestOutcome outcome;
        if (refused) {
            report.result = TestReport::Result::NotRun;
            report.message = "not run: check finds errors in the settings";
            report.details = refusal;
        } else {
            // Only a file without check errors gets here, so a refused test never reaches runTest
            // and keeps 0 seconds.
            outcome = runTest(pluginPath, file, test, plotPath);
            report.seconds = outcome.seconds;
            if (!outcome.passed()) {
                report.result = TestReport::Result::Failed;
                report.message = failureMessage(outcome);
                report.details = differenceText(outcome, file.zone);
            }
        }
        // A refused file's findings were already printed before its first test, so they are held
        // back here, though each report keeps them in details.
        if (print) printReport(report, !refused);
        std::cout << outcome.drawn << std::flush;
        if (!outcome.plotError.empty()) {
            std::cerr << outcome.plotError << std::endl;
            // A failed drawing is counted apart and leaves the test's own result as it is.
            if (plotFailures) ++*plotFailures;
        }
        reports.push_back(report);
    }
    return reports;
}

TestReport unreadableFile(const std::string& path, const std::string& why)
{
    TestReport report;
    report.file = path;
    report.name = "(the file cannot be read)";
    report.result = TestReport::Result::Unreadable;
    report.message = why;
    // Details carry their own line ends, as those of differenceText do, because printReport writes
    // them unchanged.
    report.details = why + "\n";
    return report;
}

int selectedTests(const std::vector<std::string>& paths, const FreshDevice& fresh,
                  const TestSelection& selection)
{
    int count = 0;
    for (const std::string& path : paths) {
        // A file that raises TestFileError adds nothing to the count; other exceptions leave the
        // function.
        try {
            const TestFile file = readTestFile(path, fresh);
            count += static_cast<int>(
                std::count_if(file.tests.begin(), file.tests.end(),
                              [&](const TestCase& test) { return selection.selects(test); }));
        } catch (const TestFileError&) {
            // Said when the file is run.
        }
    }
    return count;
}

}  // namespace korvahost
