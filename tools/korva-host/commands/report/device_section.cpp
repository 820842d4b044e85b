/*
 * Builds one device's part of the report page and the summary of it. deviceSection collects
 * everything in a DeviceContent: readSettings comes first, because the replay needs the parsed
 * settings and the signals found by the check, then the line health, the replayed recording and
 * its drawing. summarize and deviceSectionHtml only read the finished content. Missing health, a
 * failed round or a failed drawing becomes a note on the page, while a malformed recording throws
 * ScriptError out of deviceSection.
 */
#include "tools/korva-host/commands/report/device_section.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "tools/korva-host/commands/report/html_table.h"
#include "tools/korva-host/commands/report/section_parts.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/hosting/in_folder.h"
#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/io/file_digest.h"
#include "tools/korva-host/log/run_presenter.h"
#include "tools/korva-host/plot/timeline_plot.h"
#include "tools/korva-host/settings/device_modbus_settings.h"
#include "tools/korva-host/settings/settings_file.h"
#include "tools/korva-host/steps/readings_csv.h"
#include "tools/korva-host/steps/step_replay.h"

namespace korvahost {

namespace {

namespace fs = std::filesystem;

// Keeps what the replay has to say (a step the device failed) for the page.
class NotedRounds : public RunPresenter {
public:
    // Writes straight into the caller's list, which must outlive this object; replayRecording
    // passes the notes of the content.
    explicit NotedRounds(std::vector<std::string>& notes) : notes_(notes) {}
    void roundStarted(int) override {}
    void roundEnded(int, const standin::RoundOutcome&) override {}
    // writeDone drops its result, so a judgement of writes would have no reader.
    bool judgesWrites() const override { return false; }
    void writeDone(const IoctlOutcome&, const WriteResult&) override {}
    void statusDone(const IoctlOutcome&, int) override {}
    void jsonDone(const IoctlOutcome&, const std::string&) override {}
    void note(const std::string& text) override { notes_.push_back(text); }

private:
    std::vector<std::string>& notes_;
};

// Replays the recording as `replay --readings` does, in the folder the unit's host runs in,
// into the timeline; the plug-in's own lines are dropped.
void replayRecording(const std::string& pluginPath, const DeviceSource& source,
                     const Json::Value& settings, DeviceContent& content, AlarmTimeline& timeline)
{
    // Opened before the working folder is entered, since a relative path would be looked up
    // elsewhere after that. It is declared before readings, so the stream outlives the reader made
    // on it.
    const std::unique_ptr<std::istream> file = openRegularFile("readings", source.readingsPath);
    // The recording goes by the page's name here, not by its path. Both readingsName and the
    // checked signals must be filled in before this call.
    ReadingsCsv readings(*file, content.readingsName, settings,
                         knownReadingKeys(content.check.signals));
    // Declared before the device, so it is destroyed after it and is in place from the plug-in's
    // loading to its end.
    PluginOutput pluginOutput;
    NotedRounds noted(content.replayNotes);
    HostedDevice hosted(pluginPath);
    applyHostSettings(hosted.device(), settings, source.dataId);
    ReplayViews views;
    views.presenter = &noted;
    views.timeline = &timeline;
    const InFolder inFolder(source.workdir);
    try {
        // A bad row throws on and gives no section, because the recording itself is unusable.
        // Other failures become a note, and the timeline keeps the rounds replayed up to then. The
        // ScriptError handler must stay first, or the general one could take its errors.
        Replay(hosted, readings, views).run(readings);
    } catch (const ScriptError&) {
        throw;
    } catch (const std::exception& e) {
        content.replayNotes.push_back(e.what());
    }
}

void drawTimeline(DeviceContent& content, const AlarmTimeline& timeline)
{
    // Only the drawing is lost: deviceSection has already set content.timeline, so summarize can
    // still count the alarms.
    if (!haveGnuplot()) {
        // The events are still worth handing over.
        content.replayNotes.push_back(
            "no drawing: gnuplot is not on PATH (Debian: apt-get install gnuplot-nox)");
        return;
    }
    try {
        content.timelineSvg = timelineSvg(timeline);
    } catch (const std::runtime_error& e) {
        content.replayNotes.push_back(std::string("no drawing: ") + e.what());
    }
}

// What run --record kept beside the recording: NAME.line.json beside NAME.csv.
void readHealth(const DeviceSource& source, DeviceContent& content)
{
    // Each way out of this function leaves either health or healthNote set, so the page can say
    // why there is no health.
    if (source.readingsPath.empty()) {
        content.healthNote = "no recording given: nothing of the line is known";
        return;
    }
    const fs::path readings(source.readingsPath);
    // Only the last extension is replaced: rec/pump.v2.csv leads to rec/pump.v2.line.json.
    const std::string path =
        (readings.parent_path() / (readings.stem().string() + ".line.json")).string();
    // With the error code, a path that cannot be examined is reported as not there instead of
    // throwing.
    std::error_code missing;
    if (!fs::exists(path, missing)) {
        content.healthNote = "no line health beside the recording: " + shownName(path) +
                             " is not there (run --record writes it beside each recording)";
        return;
    }
    try {
        content.health = readLineHealth(path);
    } catch (const std::runtime_error& e) {
        content.healthNote = e.what();
        return;
    }
    // A line run named by its serial device ("serial device /dev/ttyUSB0") is named by the
    // device's own name, as a file given by its whole path is: no path of the machine.
    const std::string serial = "serial device ";
    std::string& line = content.health->line;
    // The prefix is 14 characters long, so "serial device /dev/ttyUSB0" passes "/dev/ttyUSB0" to
    // shownName. Lines named in another way stay as they are.
    if (line.compare(0, serial.size(), serial) == 0) {
        line = serial + shownName(line.substr(serial.size()));
    }
}

// The device's settings, its map, and the files it is proved with.
std::optional<Json::Value> readSettings(const std::string& pluginPath, const DeviceSource& source,
                                        DeviceContent& content)
{
    const DeviceIdentity identity = deviceIdentity(pluginPath, source.dataId);
    content.dataId = identity.dataId;
    content.dataIdGiven = source.dataId.has_value();
    content.settings = {shownName(source.settingsPath),
                        fileSha256("settings", source.settingsPath)};
    // Runs on the file itself and before the parsing below, so the findings are there even when
    // the settings are not JSON.
    content.check = checkSettingsFile(source.settingsPath, {content.settings.name, source.workdir,
                                                            identity.dataId, identity.deviceType});
    const std::string& map = content.check.signals.signalMapFile;
    if (!map.empty()) {
        // The map is looked up from the device's folder: /srv/a with ../maps/m.json gives
        // /srv/maps/m.json. An absolute map path replaces the folder altogether.
        const std::string path = (fs::path(source.workdir) / map).lexically_normal().string();
        content.signalMap = NamedFile{shownName(path), fileSha256("signal-map file", path)};
    }
    // Settings that are not JSON have findings to show and nothing to poll or replay.
    std::optional<Json::Value> settings;
    // An empty result tells deviceSection not to replay; modbus, plan and slave then stay unset
    // here.
    try {
        settings = readSettingsFile(source.settingsPath);
    } catch (const std::runtime_error&) {
        return settings;
    }
    // Settings that yield no Modbus part are still returned and can be replayed; they only have no
    // request plan.
    content.modbus = deviceModbusSettings(*settings);
    if (content.modbus) {
        content.plan = requestPlan(*content.modbus);
        content.slave = content.modbus->slave;
    }
    return settings;
}

// Needs the finished content, and a summary whose counters are at zero: the alarm and test counts
// are added to what is there, while the other fields are overwritten.
void summarize(const DeviceContent& content, DeviceSummary& summary)
{
    summary.name = content.name;
    summary.idPrefix = content.idPrefix;
    summary.lineName = content.lineName;
    summary.slave = content.slave;
    summary.settings = content.settings.name;
    summary.mode = content.check.signals.mode;
    summary.health = content.health;
    if (content.health) summary.verdict = deviceVerdict(*content.health);
    // Null when nothing was replayed, which adds no alarms to the counts.
    if (content.timeline) {
        for (const auto& [alarm, count] : content.timeline->alarmCounts()) {
            // The first adds up how often alarms were raised, the second how many alarms were
            // still raised at the end. One alarm raised 3 times and still up, with another raised
            // once and cleared, gives 4 and 1.
            summary.raised += count.raised;
            summary.raisedAtEnd += count.raisedAtEnd ? 1 : 0;
        }
    }
    for (const TestReport& report : content.tests) {
        // Whatever is not a pass counts as not passed, not only a failed test.
        ++(report.result == TestReport::Result::Passed ? summary.testsPassed
                                                       : summary.testsNotPassed);
    }
}

}  // namespace

std::string deviceSection(const std::string& pluginPath, const DeviceSource& source,
                          DeviceSummary& summary)
{
    DeviceContent content;
    content.idPrefix = source.idPrefix;
    content.followsHeader = source.followsHeader;
    content.name = source.name;
    content.testsGiven = source.testsGiven;
    content.tests = source.tests;
    const std::optional<Json::Value> settings = readSettings(pluginPath, source, content);
    // The caller's slave wins over the one readSettings took from the settings, so this must come
    // after that call.
    if (source.slave) content.slave = source.slave;
    readHealth(source, content);
    content.lineLink = source.lineLink;
    // A name from the caller comes first, then the one recorded with the line health, else none.
    // It has to follow readHealth, which loads that name and shortens a serial device's path.
    content.lineName = !source.lineName.empty() ? source.lineName
                       : content.health         ? content.health->line
                                                : "";
    // Lives in this function while content only points to it, so content must not be kept beyond
    // the return. It gets no observer, as there is no log or trace here.
    AlarmTimeline timeline(nullptr, TimelineTracks::EveryReading);
    if (!source.readingsNote.empty()) content.replayNotes.push_back(source.readingsNote);
    if (!source.readingsPath.empty()) {
        content.readingsName = shownName(source.readingsPath);
        // The recording is still named on the page, with the reason why it has no timeline.
        if (!settings) {
            content.replayNotes.push_back("the settings cannot be read: nothing was replayed");
        } else {
            replayRecording(pluginPath, source, *settings, content, timeline);
            content.timeline = &timeline;
            drawTimeline(content, timeline);
        }
    }
    // Comes last, when the health, timeline and tests it counts are all in place.
    summarize(content, summary);
    return deviceSectionHtml(content);
}

// The prefix keeps the ids of several devices on one page apart: "d2-" gives the section the id
// "d2-device" and its heading "d2-device-name". Links to a device depend on this form.
std::string deviceSectionHtml(const DeviceContent& device)
{
    return std::string("<section class=\"device") + (device.followsHeader ? " first" : "") +
           "\" id=\"" + device.idPrefix + "device\">\n" +
           htmlHeading("h2", device.idPrefix + "device-name", "Device " + device.name) +
           identityPart(device) + summaryPart(device) + lineHealthPart(device) +
           timelinePart(device) + testsPart(device) + settingsPart(device) + findingsPart(device) +
           planPart(device) + "</section>\n";
}

}  // namespace korvahost
