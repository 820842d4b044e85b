/*
 * Builds the whole report text in memory, then writes it out. junitXml walks the reports once to
 * group them by file and to add each to its file's Counts and to the total, since the sums stand
 * in opening tags ahead of the test cases; a second walk over the files writes the XML.
 */
#include "tools/korva-host/suite/junit_report.h"

#include <map>
#include <sstream>

#include "tools/korva-host/io/output_target.h"
#include "tools/korva-host/text/xml_text.h"

namespace korvahost {

namespace {

std::string secondsText(double seconds)
{
    std::ostringstream text;
    text.setf(std::ios::fixed);
    // Fixed notation keeps a tiny time from appearing as an exponent: 0.00001 gives 0.000 and 0.25
    // gives 0.250.
    text.precision(3);
    text << seconds;
    return text.str();
}

struct Counts {
    int tests = 0;
    int failures = 0;
    int errors = 0;
    double seconds = 0;

    void add(const TestReport& report)
    {
        ++tests;
        failures += report.result == TestReport::Result::Failed ? 1 : 0;
        // A test that was not run is an error, not a failure, so no report is counted under both.
        errors += report.result == TestReport::Result::NotRun ||
                          report.result == TestReport::Result::Unreadable
                      ? 1
                      : 0;
        seconds += report.seconds;
    }
    std::string attributes() const
    {
        return " tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
               "\" errors=\"" + std::to_string(errors) + "\" time=\"" + secondsText(seconds) + "\"";
    }
};

void writeTestcase(std::ostream& out, const TestReport& report)
{
    out << "    <testcase name=\"" << xmlAttribute(report.name) << "\" classname=\""
        << xmlAttribute(report.file) << "\" time=\"" << secondsText(report.seconds) << "\"";
    if (report.result == TestReport::Result::Passed) {
        out << "/>\n";
        return;
    }
    const char* const tag = report.result == TestReport::Result::Failed ? "failure" : "error";
    out << ">\n      <" << tag << " message=\"" << xmlAttribute(report.message) << "\">"
        << xmlContent(report.details) << "</" << tag << ">\n    </testcase>\n";
}

}  // namespace

std::string junitXml(const std::vector<TestReport>& reports)
{
    // Files in the order they were given, each with its tests.
    std::vector<std::string> files;
    // A map sorts by path, so files keeps the order of first appearance. The pointers refer into
    // reports, which outlives their use here.
    std::map<std::string, std::pair<Counts, std::vector<const TestReport*>>> suites;
    Counts total;
    for (const TestReport& report : reports) {
        // try_emplace leaves an existing entry alone, so reports of one path join a single suite
        // even when they are not adjacent.
        auto [at, added] = suites.try_emplace(report.file);
        if (added) files.push_back(report.file);
        at->second.first.add(report);
        at->second.second.push_back(&report);
        total.add(report);
    }
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" << total.attributes() << ">\n";
    for (const std::string& file : files) {
        const auto& [counts, cases] = suites.at(file);
        out << "  <testsuite name=\"" << xmlAttribute(file) << "\"" << counts.attributes() << ">\n";
        for (const TestReport* report : cases) writeTestcase(out, *report);
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    return out.str();
}

void writeJunitReport(const std::string& path, const std::vector<TestReport>& reports)
{
    writeOutputFile("--junit", path, junitXml(reports));
}

}  // namespace korvahost
