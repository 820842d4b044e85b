#include "tools/korva-host/suite/junit_report.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

namespace korvahost {

namespace {

using boost::property_tree::ptree;

// XML 1.0 holds no control characters but tab, line feed and carriage return.
std::string xmlText(const std::string& text)
{
    std::string clean;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        clean += byte < 0x20 && c != '\t' && c != '\n' && c != '\r' ? '?' : c;
    }
    return clean;
}

std::string secondsText(double seconds)
{
    std::ostringstream text;
    text.setf(std::ios::fixed);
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
        errors += report.result == TestReport::Result::NotRun ||
                          report.result == TestReport::Result::Unreadable
                      ? 1
                      : 0;
        seconds += report.seconds;
    }
    void write(ptree& node) const
    {
        node.put("<xmlattr>.tests", tests);
        node.put("<xmlattr>.failures", failures);
        node.put("<xmlattr>.errors", errors);
        node.put("<xmlattr>.time", secondsText(seconds));
    }
};

ptree testcase(const TestReport& report)
{
    ptree node;
    node.put("<xmlattr>.name", xmlText(report.name));
    node.put("<xmlattr>.classname", xmlText(report.file));
    node.put("<xmlattr>.time", secondsText(report.seconds));
    if (report.result != TestReport::Result::Passed) {
        ptree problem(xmlText(report.details));
        problem.put("<xmlattr>.message", xmlText(report.message));
        node.add_child(report.result == TestReport::Result::Failed ? "failure" : "error", problem);
    }
    return node;
}

}  // namespace

void writeJunitReport(const std::string& path, const std::vector<TestReport>& reports)
{
    // Files in the order they were given, each with its tests.
    std::vector<std::string> files;
    std::map<std::string, std::pair<Counts, ptree>> suites;
    Counts total;
    for (const TestReport& report : reports) {
        auto [at, added] = suites.try_emplace(report.file);
        if (added) files.push_back(report.file);
        at->second.first.add(report);
        at->second.second.add_child("testcase", testcase(report));
        total.add(report);
    }
    ptree root;
    ptree& all = root.add_child("testsuites", ptree());
    total.write(all);
    for (const std::string& file : files) {
        auto& [counts, cases] = suites.at(file);
        ptree suite = cases;
        suite.put("<xmlattr>.name", xmlText(file));
        counts.write(suite);
        all.add_child("testsuite", suite);
    }
    std::ofstream out(path);
    if (!out) {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
    boost::property_tree::write_xml(
        out, root, boost::property_tree::xml_writer_make_settings<std::string>(' ', 2));
    // The report is written when the stream is flushed: a full disk shows only then.
    errno = 0;
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path + ": " +
                                 (errno != 0 ? std::strerror(errno) : "write failed"));
    }
}

}  // namespace korvahost
