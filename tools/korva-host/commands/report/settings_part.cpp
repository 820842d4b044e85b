// The device's settings as the plug-in reads them, what check finds in them (the notes that
// repeat a table of the page folded under it), and the requests of one polling round.

#include <algorithm>
#include <sstream>

#include "config/settings_keys.h"
#include "config/working_mode_setting.h"
#include "host/standin/host_call.h"
#include "modbus/entry_layout.h"
#include "tools/korva-host/commands/report/html_table.h"
#include "tools/korva-host/commands/report/html_text.h"
#include "tools/korva-host/commands/report/section_parts.h"

namespace korvahost {

namespace {

// Working mode 5: each threshold level of each signal, with when it raises and clears.
std::string alarmsPart(const DeviceContent& device)
{
    // Each level gives one row, so a signal with three levels takes three rows with its name
    // repeated.
    std::vector<Row> rows;
    for (const auto& [signal, levels] : device.check.signals.thresholds) {
        for (const LevelSetting& level : levels) {
            // The direction of the level turns both signs: an upper level with threshold 80 and
            // recovery 75 reads >= 80 and <= 75, a lower one with 10 and 12 reads <= 10 and >= 12.
            // The seven cells must stay in the order of the headings below.
            rows.push_back(
                {signal, level.member, level.level, std::to_string(level.alarmLevel), level.alarmId,
                 // A reading equal to the threshold raises the alarm, one
                 // equal to the recovery value clears it: check's words.
                 (level.upper ? ">= " : "<= ") + standin::shortestFloatText(level.threshold),
                 (level.upper ? "<= " : ">= ") + standin::shortestFloatText(level.recovery)});
        }
    }
    // The flag list has one entry per column and marks the alarm level and the two limits as
    // numbers; a column added to the rows needs a heading and a flag too.
    return "<h4>Alarms</h4>\n" +
           (rows.empty() ? htmlParagraph("No threshold level is loaded: no alarm can be raised.")
                         : htmlTable(device.idPrefix + "alarms",
                                     {"signal", "member", "level", "alarm level", "alarm id",
                                      "raised at", "cleared at"},
                                     rows, {{}, {false, false, false, true, false, true, true}}));
}

// Working mode 1: the AI and ALARM entries of the signal map.
std::string signalMapPart(const DeviceContent& device)
{
    const EvaluatedSignals& signals = device.check.signals;
    std::vector<Row> rows;
    for (const auto& [key, ids] : signals.aiSignals) rows.push_back({key, ids.first, ids.second});
    std::vector<Row> alarms;
    for (const auto& [key, id] : signals.alarmSignals) alarms.push_back({key, id});
    // Both headings are written whatever the map holds. An empty half says so in a sentence in
    // place of its table, so the reader can tell that nothing was loaded.
    return "<h4>Signal map: readings (AI)</h4>\n" +
           (rows.empty() ? htmlParagraph("No AI entry is loaded: no reading is checked.")
                         : htmlTable(device.idPrefix + "signal-map",
                                     {"reading key", "signal id", "signal name"}, rows)) +
           "<h4>Signal map: alarms (ALARM)</h4>\n" +
           (alarms.empty()
                ? htmlParagraph("No ALARM entry is loaded.")
                : htmlTable(device.idPrefix + "alarm-map", {"alarm key", "signal id"}, alarms));
}

// The host's register map and the line it is polled at.
std::string registersPart(const DeviceContent& device)
{
    // Dereferenced without a test, so modbus must be set before the call; settingsPart checks that
    // first.
    const modbus::ModbusSettings& modbus = *device.modbus;
    std::vector<Row> rows;
    for (const modbus::RegisterEntry& entry : modbus.registers) {
        // The cells follow the headings below, from key to unit, so the two lists have to change
        // together.
        rows.push_back({entry.key, modbus::tableName(entry.table), std::to_string(entry.address),
                        modbus::layoutText(entry), standin::shortestDoubleText(entry.scale),
                        standin::shortestDoubleText(entry.offset), entry.unit});
    }
    std::ostringstream html;
    html << "<h4>Registers (the host's " << QuotedKey(settings_key::kModbusSetting) << ")</h4>\n";
    html << htmlParagraph("slave " + std::to_string(modbus.slave) + ", " +
                          modbus::rateText(modbus.format()) + ", timeout " +
                          std::to_string(modbus.timeoutMs) + " ms");
    // The columns are named after the members of a register entry.
    html << htmlTable(
        device.idPrefix + "registers",
        {settings_key::kKey, settings_key::kTable, settings_key::kAddress, settings_key::kType,
         settings_key::kScale, settings_key::kOffset, settings_key::kUnit},
        rows, {{}, {false, false, true, false, true, true, false}});
    return html.str();
}

// Supplies the phrase for findingsPart's folded summary. Nothing gives an empty text, which does
// not reach that summary because such findings are not folded. With no default case, a compiler
// that checks enum switches can point out a new value that has no phrase.
const char* repeatedTable(Repeats repeats)
{
    switch (repeats) {
        case Repeats::AlarmTable:
            return "the alarm table";
        case Repeats::RequestPlan:
            return "the request plan";
        case Repeats::SignalMap:
            return "the signal map";
        case Repeats::Nothing:
            break;
    }
    return "";
}

std::string findingsTable(const std::string& id, const std::vector<const Finding*>& findings)
{
    std::vector<Row> rows;
    std::vector<const char*> classes;
    for (const Finding* finding : findings) {
        // The severity's name is also the row's class, so the row colours depend on these names
        // matching the rules in the page's styles. The two lists grow together, one class per row.
        rows.push_back({severityName(finding->severity), finding->place, finding->text});
        classes.push_back(severityName(finding->severity));
    }
    return htmlTable(id, {"severity", "place", "finding"}, rows, {classes, {}});
}

}  // namespace

std::string workingModeText(int mode)
{
    // A mode without a case here gets the default text, so an unexpected number still yields a
    // sentence for the page.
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

std::string settingsPart(const DeviceContent& device)
{
    const EvaluatedSignals& signals = device.check.signals;
    std::ostringstream html;
    html << htmlHeading("h3", device.idPrefix + "settings",
                        "The device's settings, as the plug-in reads them");
    html << htmlParagraph(workingModeText(signals.mode));
    // The two tables exclude each other, because the mode has a single value. Working mode 3 gets
    // its sentence but neither table, while the registers depend only on whether modbus is set,
    // not on the mode.
    if (signals.mode == kThresholdLevelMode) html << alarmsPart(device);
    if (signals.mode == kSignalMapMode) html << signalMapPart(device);
    if (device.modbus) html << registersPart(device);
    return html.str();
}

std::string findingsPart(const DeviceContent& device)
{
    std::vector<const Finding*> shown;
    std::vector<const Finding*> folded;
    std::vector<std::string> tables;
    // Indexed by the numeric value of Severity: the paragraph below reads notes at 0, warnings at
    // 1 and errors at 2. Reordering the enum would swap the counts, and a further severity would
    // need a larger array.
    int counts[3] = {0, 0, 0};
    for (const Finding& finding : device.check.findings) {
        ++counts[static_cast<int>(finding.severity)];
        // Only a note can be folded; a warning or error that repeats a table stays in view. Folded
        // notes are still part of the counts.
        const bool repeats =
            finding.severity == Severity::Note && finding.repeats != Repeats::Nothing;
        (repeats ? folded : shown).push_back(&finding);
        const std::string table = repeatedTable(finding.repeats);
        // Each table is named once, in order of first appearance, however many notes repeat it.
        if (repeats && std::find(tables.begin(), tables.end(), table) == tables.end()) {
            tables.push_back(table);
        }
    }
    std::ostringstream html;
    html << htmlHeading("h3", device.idPrefix + "check", "What check finds");
    html << htmlParagraph(std::to_string(counts[2]) + " errors, " + std::to_string(counts[1]) +
                              " warnings, " + std::to_string(counts[0]) + " notes",
                          "counts");
    html << findingsTable(device.idPrefix + "findings", shown);
    if (!folded.empty()) {
        std::string which;
        for (std::size_t i = 0; i < tables.size(); ++i) {
            // Joins the names as a sentence does: two give "the alarm table and the signal map".
            // With three, i = 1 puts a comma because 2 is not the size, and i = 2 puts "and"
            // because 3 is.
            which += (i == 0 ? "" : i + 1 == tables.size() ? " and " : ", ") + tables[i];
        }
        html << "<details>\n<summary>"
             << htmlText(std::to_string(folded.size()) + " notes say what " + which +
                         " in this section say")
             << "</summary>\n"
             << findingsTable(device.idPrefix + "findings-folded", folded) << "</details>\n";
    }
    return html.str();
}

std::string planPart(const DeviceContent& device)
{
    std::ostringstream html;
    html << htmlHeading("h3", device.idPrefix + "plan", "Requests of one polling round");
    // The heading is already written, so the part keeps its place and its id on the page even when
    // there is nothing to list.
    if (!device.plan || !device.modbus) {
        html << htmlParagraph("The settings have no usable " +
                              QuotedKey(settings_key::kModbusSetting) + ": nothing is polled.");
        return html.str();
    }
    std::vector<Row> rows;
    for (std::size_t i = 0; i < device.plan->requests.size(); ++i) {
        const PlannedRequest& request = device.plan->requests[i];
        // Requests are numbered from 1, in the order the plan holds them.
        rows.push_back({std::to_string(i + 1), request.what, std::to_string(request.bytesOut),
                        std::to_string(request.bytesBack)});
    }
    html << htmlTable(device.idPrefix + "requests", {"request", "reads", "bytes out", "bytes back"},
                      rows, {{}, {true, false, true, true}});
    html << htmlParagraph(wireTimeText(*device.plan), "wire-time");
    return html.str();
}

}  // namespace korvahost
