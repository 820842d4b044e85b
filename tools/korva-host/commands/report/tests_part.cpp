// The results of the tests written for the device's settings: each with the settings it ran
// against, failing and not run tests marked, the differing rounds under a failure.

#include <sstream>

#include "tools/korva-host/commands/report/html_table.h"
#include "tools/korva-host/commands/report/html_text.h"
#include "tools/korva-host/commands/report/section_parts.h"

namespace korvahost {

namespace {

const char* resultClass(TestReport::Result result)
{
    // With no default label, a compiler can warn when a new result is not handled here. The return
    // after the switch serves a value outside the enumerators, which is then marked as a failure
    // and not as a pass.
    switch (result) {
        case TestReport::Result::Passed:
            return "passed";
        case TestReport::Result::Failed:
            return "failed";
        case TestReport::Result::NotRun:
            return "not-run";
        case TestReport::Result::Unreadable:
            return "unreadable";
    }
    return "failed";
}

const char* resultWord(TestReport::Result result)
{
    // Must name the same outcome as resultClass for each result, since the word and the row's
    // class appear side by side.
    switch (result) {
        case TestReport::Result::Passed:
            return "PASS";
        case TestReport::Result::Failed:
            return "FAIL";
        case TestReport::Result::NotRun:
            return "NOT RUN";
        case TestReport::Result::Unreadable:
            return "UNREADABLE";
    }
    return "FAIL";
}

}  // namespace

std::string testResultsTable(const std::string& id, const std::vector<TestReport>& tests)
{
    // The rows are written directly as HTML because the last cell can hold a block of details
    // after its message, not just one text.
    std::ostringstream html;
    html << "<table id=\"" << id
         << "\">\n<thead><tr><th>result</th><th>file</th><th>test</th><th>settings</th>"
            "<th>why</th></tr></thead>\n<tbody>\n";
    for (const TestReport& report : tests) {
        // The class and the word are fixed literals; the file, name, settings and message are free
        // text and go through htmlText, so that a "<" in a message does not open a tag.
        html << "<tr class=\"" << resultClass(report.result) << "\"><td>"
             << resultWord(report.result) << "</td><td>" << htmlText(report.file) << "</td><td>"
             << htmlText(report.name) << "</td><td>" << htmlText(report.settings) << "</td><td>"
             << htmlText(report.message);
        // An unreadable file's details are its message again.
        if (!report.details.empty() && report.details != report.message &&
            report.result != TestReport::Result::Passed) {
            // The pre block keeps the line breaks of the details, and stays inside the cell that
            // the next statement closes.
            html << "<pre>" << htmlText(report.details) << "</pre>";
        }
        html << "</td></tr>\n";
    }
    html << "</tbody>\n</table>\n";
    return html.str();
}

std::string testsPart(const DeviceContent& device)
{
    std::string html = htmlHeading("h3", device.idPrefix + "tests", "Test results");
    // No test files at all and files that are all for other settings are told apart: each has its
    // own sentence and neither draws an empty table.
    if (!device.testsGiven)
        return html + htmlParagraph("No test file was given (--tests FILE...).");
    if (device.tests.empty()) {
        return html + htmlParagraph("No test file given is written for these settings.");
    }
    // Same indexing as in testsLine: the order of the enumerators decides which count is which.
    int counts[4] = {0, 0, 0, 0};
    for (const TestReport& report : device.tests) ++counts[static_cast<int>(report.result)];
    // Unreadable files are not counted as tests, yet they have rows in the table: 5 passed, 1
    // failed and 2 unreadable reads "6 tests" above 8 rows.
    html += htmlParagraph(std::to_string(counts[0] + counts[1] + counts[2]) +
                              " tests: " + std::to_string(counts[0]) + " passed, " +
                              std::to_string(counts[1]) + " failed, " + std::to_string(counts[2]) +
                              " not run; " + std::to_string(counts[3]) + " files cannot be read",
                          "counts");
    return html + testResultsTable(device.idPrefix + "test-results", device.tests);
}

}  // namespace korvahost
