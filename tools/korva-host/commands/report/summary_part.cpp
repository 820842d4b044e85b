// A device's summary, first after what it is about: the line's verdict, then per alarm of the
// settings how often the recording raised it and for how long, and per reading its unit and
// its lowest, highest and last value, and the tests' count.

#include <cmath>
#include <cstdio>

#include "host/standin/host_call.h"
#include "tools/korva-host/commands/report/html_table.h"
#include "tools/korva-host/commands/report/line_verdict.h"
#include "tools/korva-host/commands/report/section_parts.h"
#include "tools/korva-host/log/readable_log.h"

namespace korvahost {

namespace {

// How long, on the recording's clock when it has one, else in rounds.
std::string stretch(const AlarmTimeline& timeline, double seconds, std::uint64_t rounds)
{
    // Totals and longest stretches of the alarm table both come through here, so one table never
    // mixes clock time with round counts.
    return timeline.timed() ? durationText(seconds) : roundsText(rounds);
}

// The start time is added only when the recording has times and the count holds one; an alarm
// still raised without either reads a plain "yes".
std::string atEnd(const AlarmTimeline& timeline, const AlarmCount& count)
{
    if (!count.raisedAtEnd) return "no";
    if (timeline.timed() && count.raisedSince) {
        return "yes, since " + localTimeText(*count.raisedSince);
    }
    return "yes";
}

// Working mode 5: every level of the settings, raised or not.
std::string alarmsSummary(const DeviceContent& device)
{
    const AlarmTimeline& timeline = *device.timeline;
    // Counted once, then looked up for each level below. The timeline is dereferenced without a
    // check, so summaryPart has to return before this call when there is none.
    const auto counts = timeline.alarmCounts();
    std::vector<Row> rows;
    std::vector<const char*> classes;
    for (const auto& [signal, levels] : device.check.signals.thresholds) {
        for (const LevelSetting& level : levels) {
            // The key is signal and alarm id together, so two levels of one signal that share an
            // alarm id show the same count. A level without an entry takes an empty AlarmCount and
            // still gets its row.
            const auto found = counts.find({signal, level.alarmId});
            const AlarmCount count = found == counts.end() ? AlarmCount{} : found->second;
            const bool raised = count.raised > 0;
            // Both durations stay blank for a level that was never raised. On a timed recording,
            // one raised twice, for 90 s and for 30 s, reads 2, "2 min 00 s" and "1 min 30 s".
            rows.push_back(
                {signal, level.alarmId, std::to_string(level.alarmLevel),
                 std::to_string(count.raised),
                 raised ? stretch(timeline, count.totalSeconds, count.totalRounds) : "",
                 raised ? stretch(timeline, count.longestSeconds, count.longestRounds) : "",
                 atEnd(timeline, count)});
            // Pushed once per row, so that entry i of classes belongs to row i.
            classes.push_back(count.raisedAtEnd ? "raised" : nullptr);
        }
    }
    if (rows.empty()) return htmlParagraph("No threshold level is loaded: no alarm can be raised.");
    return htmlTable(device.idPrefix + "alarm-summary",
                     {"signal", "alarm id", "alarm level", "times raised", "raised in all",
                      "longest raised", "still raised at the end"},
                     rows, {classes, {false, false, true, true, true, true, false}});
}

std::string valueText(const ReadingPoint& point)
{
    return point.given() ? standin::shortestFloatText(point.value) : "";
}

// Every reading the timeline kept: the map's and the evaluated ones.
std::string signalsSummary(const DeviceContent& device)
{
    const AlarmTimeline& timeline = *device.timeline;
    // This one flag adds both the extra cell of each row and its header; the two must stay
    // together or the columns shift.
    const bool reports = device.check.signals.mode == kSignalMapMode;
    std::vector<Row> rows;
    for (const SignalTrack& track : timeline.columns().tracks()) {
        // A track's values are spread over its columns. Folding them from first to last into an
        // empty one gives the lowest, highest and last value of the whole track.
        ColumnReadings all;
        for (const ColumnReadings& column : track.columns)
            all = ColumnReadings::merged(all, column);
        // A key of the map the recording never gave a value: said, not left as blank cells.
        Row row = all.lowest.given()
                      ? Row{track.key, timeline.unitOf(track.key), valueText(all.lowest),
                            valueText(all.highest), valueText(all.last)}
                      : Row{track.key, timeline.unitOf(track.key), "no reading", "", ""};
        if (reports) row.push_back(std::to_string(track.changes));
        rows.push_back(row);
    }
    Row headers{"reading", "unit", "lowest", "highest", "last"};
    if (reports) headers.push_back("analog reports");
    return htmlTable(device.idPrefix + "signal-summary", headers, rows,
                     {{}, {false, false, true, true, true, true}});
}

std::string verdictLine(const DeviceContent& device)
{
    if (!device.health) return htmlParagraph("line: " + device.healthNote, "verdict");
    const LineVerdict verdict = deviceVerdict(*device.health);
    const std::string name = verdictName(verdict.verdict);
    // Only the first finding is shown, and front() needs a non-empty list, so deviceVerdict has to
    // give at least one finding for every verdict. The verdict's name serves as a CSS class too.
    return htmlParagraph("line: " + name + ": " + verdict.findings.front(), "verdict " + name);
}

std::string testsLine(const DeviceContent& device)
{
    if (!device.testsGiven) return "";
    // Indexed by the integer value of TestReport::Result: the text below needs Passed, Failed,
    // NotRun and Unreadable to be 0 to 3 in that order.
    int counts[4] = {0, 0, 0, 0};
    for (const TestReport& report : device.tests) ++counts[static_cast<int>(report.result)];
    // One test that did not pass, or one unreadable file, is enough for the fault class: 3 passed
    // and 1 not run gives "verdict fault".
    return htmlParagraph("tests: " + std::to_string(counts[0]) + " passed, " +
                             std::to_string(counts[1]) + " failed, " + std::to_string(counts[2]) +
                             " not run, " + std::to_string(counts[3]) + " files cannot be read",
                         counts[1] + counts[2] + counts[3] > 0 ? "verdict fault" : "verdict good");
}

}  // namespace

std::string summaryPart(const DeviceContent& device)
{
    std::string html = htmlHeading("h3", device.idPrefix + "summary", "Summary");
    html += verdictLine(device) + testsLine(device);
    // This return must stay ahead of the two tables, which both dereference the timeline. The
    // verdict and the tests need no recording and are kept.
    if (device.timeline == nullptr) {
        return html + htmlParagraph("No recording was replayed: no alarm or reading to sum up.");
    }
    if (device.check.signals.mode == kThresholdLevelMode) html += alarmsSummary(device);
    return html + signalsSummary(device);
}

std::string durationText(double seconds)
{
    // Rounding comes before the unit is chosen, so 59.6 becomes 60 and reads "1 min 00 s", never
    // "60 s".
    const long whole = std::lround(seconds);
    char text[48];
    if (whole >= 3600) {
        // From an hour up the seconds are dropped, not rounded: 5025 s is 1 h and 1425 s over,
        // which reads "1 h 23 min".
        std::snprintf(text, sizeof text, "%ld h %02ld min", whole / 3600, whole % 3600 / 60);
    } else if (whole >= 60) {
        std::snprintf(text, sizeof text, "%ld min %02ld s", whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld s", whole);
    }
    return text;
}

std::string roundsText(std::uint64_t rounds)
{
    return std::to_string(rounds) + (rounds == 1 ? " round" : " rounds");
}

}  // namespace korvahost
