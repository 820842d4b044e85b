#include "tools/korva-host/commands/report/report_page.h"

#include <sstream>

#include "config/settings_keys.h"
#include "config/working_mode_setting.h"
#include "host/standin/host_call.h"
#include "modbus/entry_layout.h"
#include "tools/korva-host/commands/report/html_text.h"
#include "tools/korva-host/log/readable_log.h"

namespace korvahost {

namespace {

// The page's own styles; print: no background colours but the level swatches, tables not
// split inside a row, the drawing the width of the page.
constexpr char kStyle[] = R"(<style>
body { font-family: sans-serif; font-size: 14px; color: #1b1b1b; margin: 2em auto; max-width: 1150px; padding: 0 1em; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
h2 { font-size: 1.25em; border-bottom: 2px solid #444; padding-bottom: 0.2em; margin-top: 2em; }
table { border-collapse: collapse; margin: 0.6em 0 1em; width: 100%; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.5em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
tr.error td { background: #fbe3e3; }
tr.warning td { background: #fff3d6; }
tr.failed td, tr.not-run td { background: #fbe3e3; }
tr.passed td { background: #e6f4e6; }
.meta { color: #555; }
.counts { font-weight: bold; }
pre { white-space: pre-wrap; margin: 0; font-size: 0.9em; }
figure { margin: 0.6em 0; }
figure svg { width: 100%; height: auto; border: 1px solid #ccc; }
@media print {
  body { margin: 0; max-width: none; font-size: 10pt; }
  h2 { break-after: avoid; }
  tr { break-inside: avoid; }
  figure { break-inside: avoid; }
  th { background: #eee; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  tr.error td, tr.warning td, tr.failed td, tr.not-run td, tr.passed td { background: none; }
}
</style>
)";

using Row = std::vector<std::string>;

// A table whose cells are plain text, each written through htmlText(). rowClasses, if given,
// are this program's own class names, one per row.
std::string table(const char* id, const Row& headers, const std::vector<Row>& rows,
                  const std::vector<const char*>& rowClasses = {},
                  const std::vector<bool>& numberColumns = {})
{
    std::ostringstream html;
    html << "<table id=\"" << id << "\">\n<thead><tr>";
    for (const std::string& header : headers) html << "<th>" << htmlText(header) << "</th>";
    html << "</tr></thead>\n<tbody>\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        html << "<tr";
        if (r < rowClasses.size() && rowClasses[r] != nullptr) {
            html << " class=\"" << rowClasses[r] << "\"";
        }
        html << ">";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const bool number = c < numberColumns.size() && numberColumns[c];
            html << (number ? "<td class=\"number\">" : "<td>") << htmlText(rows[r][c]) << "</td>";
        }
        html << "</tr>\n";
    }
    html << "</tbody>\n</table>\n";
    return html.str();
}

std::string paragraph(const std::string& text, const char* cssClass = nullptr)
{
    return std::string("<p") + (cssClass ? std::string(" class=\"") + cssClass + "\"" : "") + ">" +
           htmlText(text) + "</p>\n";
}

const char* modeName(int mode)
{
    switch (mode) {
        case kSignalMapMode:
            return "working mode 1: signal-map file, the host's threshold checks and analog "
                   "reports";
        case kIdentityPassMode:
            return "working mode 3: thresholds read once, at setting time";
        case kThresholdLevelMode:
            return "working mode 5: up to four threshold levels per signal, with recovery values";
        default:
            return "no working mode the plug-in evaluates: rounds are only published";
    }
}

// Working mode 5: each threshold level of each signal, with when it raises and clears.
std::string alarmsPart(const EvaluatedSignals& signals)
{
    std::vector<Row> rows;
    for (const auto& [signal, levels] : signals.thresholds) {
        for (const LevelSetting& level : levels) {
            rows.push_back(
                {signal, level.member, level.level, std::to_string(level.alarmLevel), level.alarmId,
                 // A reading equal to the threshold raises the alarm, one
                 // equal to the recovery value clears it: check's words.
                 (level.upper ? ">= " : "<= ") + standin::shortestFloatText(level.threshold),
                 (level.upper ? "<= " : ">= ") + standin::shortestFloatText(level.recovery)});
        }
    }
    return "<h3>Alarms</h3>\n" +
           (rows.empty() ? paragraph("No threshold level is loaded: no alarm can be raised.")
                         : table("alarms",
                                 {"signal", "member", "level", "alarm level", "alarm id",
                                  "raised at", "cleared at"},
                                 rows, {}, {false, false, false, true, false, true, true}));
}

// Working mode 1: the AI and ALARM entries of the signal map.
std::string signalMapPart(const EvaluatedSignals& signals)
{
    std::vector<Row> rows;
    for (const auto& [key, ids] : signals.aiSignals) rows.push_back({key, ids.first, ids.second});
    std::vector<Row> alarms;
    for (const auto& [key, id] : signals.alarmSignals) alarms.push_back({key, id});
    return "<h3>Signal map: readings (AI)</h3>\n" +
           (rows.empty() ? paragraph("No AI entry is loaded: no reading is checked.")
                         : table("signal-map", {"reading key", "signal id", "signal name"}, rows)) +
           "<h3>Signal map: alarms (ALARM)</h3>\n" +
           (alarms.empty() ? paragraph("No ALARM entry is loaded.")
                           : table("alarm-map", {"alarm key", "signal id"}, alarms));
}

// The host's register map and the line it is polled at.
std::string registersPart(const modbus::ModbusSettings& modbus)
{
    std::vector<Row> rows;
    for (const modbus::RegisterEntry& entry : modbus.registers) {
        rows.push_back({entry.key, modbus::tableName(entry.table), std::to_string(entry.address),
                        modbus::layoutText(entry), standin::shortestDoubleText(entry.scale),
                        standin::shortestDoubleText(entry.offset), entry.unit});
    }
    std::ostringstream html;
    html << "<h3>Registers (the host's " << QuotedKey(settings_key::kModbusSetting) << ")</h3>\n";
    html << paragraph("slave " + std::to_string(modbus.slave) + ", " +
                      modbus::rateText(modbus.format()) + ", timeout " +
                      std::to_string(modbus.timeoutMs) + " ms");
    // The columns are named after the members of a register entry.
    html << table(
        "registers",
        {settings_key::kKey, settings_key::kTable, settings_key::kAddress, settings_key::kType,
         settings_key::kScale, settings_key::kOffset, settings_key::kUnit},
        rows, {}, {false, false, true, false, true, true, false});
    return html.str();
}

std::string settingsSection(const ReportContent& content)
{
    const EvaluatedSignals& signals = content.check.signals;
    std::ostringstream html;
    html << "<h2 id=\"settings\">The device's settings, as the plug-in reads them</h2>\n";
    html << paragraph(modeName(signals.mode));
    if (signals.mode == kThresholdLevelMode) html << alarmsPart(signals);
    if (signals.mode == kSignalMapMode) html << signalMapPart(signals);
    if (content.modbus) html << registersPart(*content.modbus);
    return html.str();
}

std::string findingsSection(const ReportContent& content)
{
    const Findings& findings = content.check.findings;
    std::vector<Row> rows;
    std::vector<const char*> classes;
    int counts[3] = {0, 0, 0};
    for (const Finding& finding : findings) {
        rows.push_back({severityName(finding.severity), finding.place, finding.text});
        classes.push_back(severityName(finding.severity));
        ++counts[static_cast<int>(finding.severity)];
    }
    std::ostringstream html;
    html << "<h2 id=\"check\">What check finds</h2>\n";
    html << paragraph(std::to_string(counts[2]) + " errors, " + std::to_string(counts[1]) +
                          " warnings, " + std::to_string(counts[0]) + " notes",
                      "counts");
    html << table("findings", {"severity", "place", "finding"}, rows, classes);
    return html.str();
}

std::string planSection(const ReportContent& content)
{
    std::ostringstream html;
    html << "<h2 id=\"plan\">Requests of one polling round</h2>\n";
    if (!content.plan || !content.modbus) {
        html << paragraph("The settings have no usable " + QuotedKey(settings_key::kModbusSetting) +
                          ": nothing is polled.");
        return html.str();
    }
    std::vector<Row> rows;
    for (std::size_t i = 0; i < content.plan->requests.size(); ++i) {
        const PlannedRequest& request = content.plan->requests[i];
        rows.push_back({std::to_string(i + 1), request.what, std::to_string(request.bytesOut),
                        std::to_string(request.bytesBack)});
    }
    html << table("requests", {"request", "reads", "bytes out", "bytes back"}, rows, {},
                  {true, false, true, true});
    html << paragraph(wireTimeText(*content.plan), "wire-time");
    return html.str();
}

// "2024-03-05 09:05:00", or "round 6" when the rounds have no times.
std::string roundWhen(const TimelineEvent& event)
{
    return event.time ? localTimeText(*event.time) : "round " + std::to_string(event.round);
}

void eventRows(const AlarmTimeline& timeline, std::vector<Row>& rows)
{
    for (const TimelineEvent& kept : timeline.events()) {
        const RoundEvent& event = kept.event;
        std::string message;
        if (event.kind == RoundEvent::Kind::AnalogReport) {
            message = "analog report";
        } else {
            message = event.kind == RoundEvent::Kind::AlarmRaised
                          ? "raised: " + event.message.value_or("")
                          : "cleared";
        }
        rows.push_back({roundWhen(kept), event.signal, event.alarmId,
                        event.level ? std::to_string(*event.level) : "", kept.reading, message});
    }
}

// Said when the timeline kept only the first of the events.
std::string eventsKeptText(const AlarmTimeline& timeline)
{
    return "The first " + std::to_string(timeline.events().size()) + " of " +
           std::to_string(timeline.eventCount()) +
           " events; korva-host replay --readings lists them all.";
}

std::string timelineSection(const ReportContent& content)
{
    std::ostringstream html;
    html << "<h2 id=\"timeline\">Alarm timeline of the recording</h2>\n";
    if (content.readingsPath.empty()) {
        html << paragraph("No recording was given (--readings FILE.csv).");
        return html.str();
    }
    const std::uint64_t rounds = content.timeline ? content.timeline->roundCount() : 0;
    html << paragraph("recording: " + content.readingsPath + ", " + std::to_string(rounds) +
                          (rounds == 1 ? " round" : " rounds"),
                      "meta");
    for (const std::string& note : content.replayNotes) html << paragraph(note, "note");
    // gnuplot's SVG escapes the texts it draws; the document's XML prologue is left out.
    const auto svgStart = content.timelineSvg.find("<svg");
    if (svgStart != std::string::npos) {
        html << "<figure id=\"timeline-drawing\">\n"
             << content.timelineSvg.substr(svgStart) << "\n</figure>\n";
    }
    std::vector<Row> rows;
    if (content.timeline) eventRows(*content.timeline, rows);
    html << "<h3>Events</h3>\n";
    if (content.timeline && content.timeline->eventCount() > content.timeline->events().size()) {
        html << paragraph(eventsKeptText(*content.timeline), "meta");
    }
    html << (rows.empty()
                 ? paragraph("No alarm was raised or cleared and no analog report made.")
                 : table("events", {"time", "signal", "alarm id", "level", "reading", "message"},
                         rows, {}, {false, false, false, true, true, false}));
    return html.str();
}

std::string testsSection(const ReportContent& content)
{
    std::ostringstream html;
    html << "<h2 id=\"tests\">Test results</h2>\n";
    if (!content.testsGiven) {
        html << paragraph("No test file was given (--tests FILE...).");
        return html.str();
    }
    // Passed, failed, not run (a file that cannot be read stops the report before).
    int counts[4] = {0, 0, 0, 0};
    for (const TestReport& report : content.tests) ++counts[static_cast<int>(report.result)];
    html << paragraph(std::to_string(content.tests.size()) + " tests: " +
                          std::to_string(counts[0]) + " passed, " + std::to_string(counts[1]) +
                          " failed, " + std::to_string(counts[2]) + " not run",
                      "counts");
    html << "<table id=\"test-results\">\n<thead><tr><th>result</th><th>file</th><th>test</th>"
            "<th>why</th></tr></thead>\n<tbody>\n";
    for (const TestReport& report : content.tests) {
        const char* result = report.result == TestReport::Result::Passed   ? "passed"
                             : report.result == TestReport::Result::Failed ? "failed"
                                                                           : "not-run";
        html << "<tr class=\"" << result << "\"><td>"
             << (report.result == TestReport::Result::Passed   ? "PASS"
                 : report.result == TestReport::Result::Failed ? "FAIL"
                                                               : "NOT RUN")
             << "</td><td>" << htmlText(report.file) << "</td><td>" << htmlText(report.name)
             << "</td><td>" << htmlText(report.message);
        if (!report.details.empty()) html << "<pre>" << htmlText(report.details) << "</pre>";
        html << "</td></tr>\n";
    }
    html << "</tbody>\n</table>\n";
    return html.str();
}

}  // namespace

std::string reportPage(const ReportContent& content)
{
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         << "<title>Commissioning report: " << htmlText(content.settingsPath) << "</title>\n"
         << kStyle << "</head>\n<body>\n";
    html << "<h1>Commissioning report</h1>\n";
    html << paragraph("settings: " + content.settingsPath, "meta");
    html << paragraph("made " + content.generatedAt + " by korva-host " + KORVA_VERSION +
                          " with the plug-in " + content.pluginPath,
                      "meta");
    html << settingsSection(content) << findingsSection(content) << planSection(content)
         << timelineSection(content) << testsSection(content);
    html << "</body>\n</html>\n";
    return html.str();
}

}  // namespace korvahost
