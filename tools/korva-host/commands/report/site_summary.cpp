/*
 * Builds the HTML section that sums up a site: its lines, its devices, what the site check found
 * and the test files that could not be read. siteSummary joins the parts in that order. The lines
 * table combines three sources: the site file for the link, the check's budgets for the planned
 * time, and one device's line health for the measured round. The devices table links each row to
 * an id made from the device's prefix, so the device's section must use the same prefix.
 */
#include "tools/korva-host/commands/report/site_summary.h"

#include <sstream>

#include "tools/korva-host/commands/report/html_table.h"
#include "tools/korva-host/commands/report/html_text.h"
#include "tools/korva-host/commands/report/line_verdict.h"
#include "tools/korva-host/commands/report/section_parts.h"

namespace korvahost {

namespace {

// The line's rounds as one of its devices' line health measured them.
const DeviceLineHealth* measuredOn(const std::string& line,
                                   const std::vector<DeviceSummary>& devices)
{
    // The first device with line health decides, so the order of devices matters when several on a
    // line have it. The pointer refers into the caller's vector; null means no round was recorded.
    for (const DeviceSummary& device : devices) {
        if (device.lineName == line && device.health) return &*device.health;
    }
    return nullptr;
}

std::string linesTable(const SiteFile& site, const SiteCheck& check,
                       const std::vector<DeviceSummary>& devices)
{
    std::vector<Row> rows;
    std::vector<const char*> classes;
    for (std::size_t i = 0; i < site.lines.size(); ++i) {
        const SiteLine& line = site.lines[i];
        std::string names;
        for (const SiteDevice& device : line.devices) {
            names += (names.empty() ? "" : ", ") + device.name;
        }
        // Budgets belong to lines by position. A line past the end of the budgets and a line whose
        // budget is not serial both show "not known".
        const LineBudget* budget = i < check.budgets.size() ? &check.budgets[i] : nullptr;
        const std::string wire = budget && budget->serial ? msText(budget->wireMs) : "not known";
        const DeviceLineHealth* measured = measuredOn(line.name, devices);
        std::string round = "not recorded";
        const char* rowClass = nullptr;
        if (measured) {
            const LineVerdict verdict = roundVerdict(*measured);
            const TimeFigures& figures = measured->lineRoundMs;
            round = msText(figures.median) + " median, " + msText(figures.p95) + " p95, " +
                    msText(figures.worst) + " worst";
            // Every verdict other than good gets the same row class, so degrees are not told apart
            // here. A good or unrecorded round leaves the class null.
            if (verdict.verdict != Verdict::Good) rowClass = "warning";
        }
        // The budget the recording was polled at, which --interval may have set.
        const int intervalMs = measured ? measured->intervalMs : site.intervalMs;
        // An empty tcp is what marks a line as serial; only then is its rate shown.
        rows.push_back(
            {line.name,
             line.tcp.empty() ? "serial, " + modbus::rateText(line.format()) : "Modbus TCP gateway",
             std::to_string(line.timeoutMs), names, wire, std::to_string(intervalMs) + " ms",
             round});
        classes.push_back(rowClass);
    }
    return htmlTable("site-lines",
                     {"line", "link", "timeoutMs", "devices", "planned wire time per round",
                      "interval (budget)", "measured round"},
                     rows, {classes, {false, false, true, false, true, true, false}});
}

// The first finding without what to do about it, which the device's section says.
std::string whatWasFound(const LineVerdict& verdict)
{
    // Needs at least one finding, as front() on an empty list is undefined. The text is cut at the
    // first colon followed by a space, so "slow round: raise the interval" would give "slow
    // round"; without one, find returns npos and substr keeps the whole text.
    const std::string& first = verdict.findings.front();
    return first.substr(0, first.find(": "));
}

std::string devicesTable(const std::vector<DeviceSummary>& devices)
{
    std::ostringstream html;
    html << "<table id=\"site-devices\">\n<thead><tr><th>device</th><th>line</th><th>unit id</th>"
            "<th>settings</th><th>working mode</th><th>line verdict</th><th>alarms raised</th>"
            "<th>still raised at the end</th><th>tests passed</th><th>tests not passed</th>"
            "</tr></thead>\n<tbody>\n";
    for (const DeviceSummary& device : devices) {
        // The name serves both as CSS class and as visible text. Without a verdict it stays empty,
        // the class becomes none and the cell says that no line health was recorded.
        const std::string verdict = device.verdict ? verdictName(device.verdict->verdict) : "";
        // These cells are written directly, links and classes included, so names, settings and
        // verdict texts have to pass through htmlText here. A device with the prefix d1- links to
        // #d1-device.
        html << "<tr><td><a href=\"#" << device.idPrefix << "device\">" << htmlText(device.name)
             << "</a></td><td>" << htmlText(device.lineName) << "</td><td class=\"number\">"
             << (device.slave ? std::to_string(*device.slave) : "") << "</td><td>"
             << htmlText(device.settings) << "</td><td class=\"number\">" << device.mode
             << "</td><td class=\"verdict " << (verdict.empty() ? "none" : verdict) << "\">"
             << htmlText(device.verdict ? verdict + ": " + whatWasFound(*device.verdict)
                                        : "no line health recorded")
             << "</td><td class=\"number\">" << device.raised << "</td><td class=\"number\">"
             << device.raisedAtEnd << "</td><td class=\"number\">" << device.testsPassed
             << "</td><td class=\"number\">" << device.testsNotPassed << "</td></tr>\n";
    }
    html << "</tbody>\n</table>\n";
    return html.str();
}

std::string siteFindings(const SiteCheck& check)
{
    std::vector<Row> rows;
    std::vector<const char*> classes;
    for (const Finding& finding : check.findings) {
        // Notes are dropped here, so a site with notes alone gets the sentence below instead of an
        // empty table.
        if (finding.severity == Severity::Note) continue;
        rows.push_back({severityName(finding.severity), finding.place, finding.text});
        classes.push_back(severityName(finding.severity));
    }
    if (rows.empty()) return htmlParagraph("check --site finds nothing above a note.");
    return htmlTable("site-findings", {"severity", "place", "finding"}, rows, {classes, {}});
}

}  // namespace

std::string siteSummary(const SiteFile& site, const SiteCheck& check,
                        const std::vector<DeviceSummary>& devices,
                        const std::vector<TestReport>& unreadable)
{
    std::string html = "<section id=\"site-summary\">\n" +
                       htmlHeading("h2", "site-summary-heading", "Site summary");
    html += "<h3>Lines</h3>\n" + linesTable(site, check, devices);
    html += "<h3>Devices</h3>\n" + devicesTable(devices);
    html += "<h3>What check --site finds</h3>\n" + siteFindings(check);
    // The heading and its table appear only when there is such a file, so the summary otherwise
    // ends with the findings.
    if (!unreadable.empty()) {
        html += "<h3>Test files that cannot be read</h3>\n" +
                testResultsTable("site-unreadable-tests", unreadable);
    }
    return html + "</section>\n";
}

}  // namespace korvahost
