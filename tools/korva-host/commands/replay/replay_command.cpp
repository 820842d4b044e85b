#include "tools/korva-host/commands/replay/replay_command.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "tools/korva-host/commands/replay/replay_options.h"
#include "tools/korva-host/commands/replay/script_reader.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/hosting/in_folder.h"
#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/hosting/trace_printer.h"
#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/io/output_target.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/plot/alarm_timeline.h"
#include "tools/korva-host/plot/timeline_plot.h"
#include "tools/korva-host/polling/readings_recorder.h"
#include "tools/korva-host/settings/settings_file.h"
#include "tools/korva-host/settings/site_file.h"
#include "tools/korva-host/settings_check/findings_before_rounds.h"
#include "tools/korva-host/settings_check/settings_check.h"
#include "tools/korva-host/steps/readings_csv.h"
#include "tools/korva-host/steps/step_replay.h"

namespace korvahost {

namespace {

// The observer of the host's calls while this is in scope: the log of a site's device does not
// install itself, since a polled site hands each device's calls to its own log.
class ObservedBy {
public:
    explicit ObservedBy(standin::HostObserver* observer) { standin::setHostObserver(observer); }
    ~ObservedBy() { standin::setHostObserver(nullptr); }
    ObservedBy(const ObservedBy&) = delete;
    ObservedBy& operator=(const ObservedBy&) = delete;
};

// Opens the script (throws std::runtime_error if it cannot be read), loads the plug-in, makes
// the device, runs the script and destroys the device. Throws ScriptError for a malformed line.
// With a plot path, the alarm timeline of the rounds is drawn there at the end.
// The steps run in the folder workdir, whose ./ini/ the plug-in searches.
void replayScript(const std::string& pluginPath, const std::string& scriptPath,
                  const std::string& plotPath, const std::string& workdir)
{
    std::unique_ptr<std::istream> file;
    if (scriptPath != "-") {
        file = openRegularFile("script", scriptPath);
    }
    if (!plotPath.empty()) {
        requireGnuplot();
        checkOutputFile("--plot", plotPath, {scriptPath});
    }
    requireWorkdir(workdir);
    std::istream& in = file ? *file : std::cin;
    PluginOutput pluginLines(PluginLines::Json);
    TracePrinter trace;
    HostedDevice hosted(pluginPath);
    ScriptReader reader(in, scriptPath);
    // A script names no settings file: the timeline takes the signals from its init steps.
    std::optional<AlarmTimeline> timeline;
    if (!plotPath.empty()) timeline.emplace(&trace);
    ReplayViews views;
    views.timeline = timeline ? &*timeline : nullptr;
    {
        InFolder inWorkdir(workdir);
        Replay(hosted, reader, views).run(reader);
    }
    // Standard output holds JSON Lines.
    if (timeline) drawTimeline(*timeline, plotPath, std::cerr);
}

// replay --settings --readings: check's errors and warnings on the settings (an error stops it
// there), then one InitSetting with the settings, one round per row; the readable log of run
// with its summary, or the trace. Throws std::runtime_error for files that cannot be read or
// used, ScriptError for bad rows.
void replayReadings(const std::string& pluginPath, const RecordedReplay& replay)
{
    const Json::Value settings = readSettingsFile(replay.settingsPath);
    requireWorkdir(replay.workdir);
    const DeviceIdentity identity = deviceIdentity(pluginPath, replay.dataId);
    const SettingsCheck check = checkBeforeRounds(
        replay.settingsPath,
        {replay.settingsPath, replay.workdir, identity.dataId, identity.deviceType}, std::cerr);
    const std::unique_ptr<std::istream> file = openRegularFile("readings", replay.readingsPath);
    ReadingsCsv readings(*file, replay.readingsPath, settings, knownReadingKeys(check.signals));
    if (!replay.plotPath.empty()) {
        requireGnuplot();
        checkOutputFile("--plot", replay.plotPath, {replay.settingsPath, replay.readingsPath});
    }

    PluginOutput pluginLines(replay.trace     ? PluginLines::Json
                             : replay.verbose ? PluginLines::Readable
                                              : PluginLines::Dropped);
    std::optional<TracePrinter> trace;
    std::optional<ReadableLog> log;
    standin::HostObserver* observer = nullptr;
    if (replay.trace) {
        observer = &trace.emplace();
    } else {
        observer = replay.deviceName.empty()
                       ? &log.emplace(pluginLines.output(), replay.quiet)
                       : &log.emplace(pluginLines.output(), replay.deviceName, replay.quiet);
    }
    if (log) log->flushRounds(false);
    const ObservedBy observed(observer);
    HostedDevice hosted(pluginPath);
    if (log) log->readingsFrom(hosted.jsonData(), readings.keys());
    applyHostSettings(hosted.device(), settings, replay.dataId);
    // Only a drawing keeps anything of the rounds, and then only what it draws.
    std::optional<AlarmTimeline> timeline;
    if (!replay.plotPath.empty()) timeline.emplace(observer);
    ReplayViews views;
    if (log) views.presenter = &*log;
    views.timeline = timeline ? &*timeline : nullptr;
    // Kept to the end: the summary and the timeline are in the recording's zone, as its rounds.
    std::optional<Replay> replayed;
    {
        InFolder inWorkdir(replay.workdir);
        replayed.emplace(hosted, readings, views);
        replayed->run(readings);
    }
    if (log) log->printSummary();
    if (timeline) {
        // Beside the trace's JSON Lines the line goes to standard error.
        drawTimeline(*timeline, replay.plotPath, log ? pluginLines.output() : std::cerr);
    }
}

// replay --site FILE --record DIR: each device of the site from its own recording, DIR/NAME.csv
// as run --record writes it, one device after another, the log of each naming it and shown as
// `shown` asks (--quiet, --verbose). Every recording must be there before the first is replayed.
void replaySite(const std::string& pluginPath, const std::string& sitePath,
                const std::string& recordDir, const RecordedReplay& shown)
{
    const SiteFile site = readSiteFile(sitePath);
    std::vector<RecordedReplay> replays;
    for (const SiteLine& line : site.lines) {
        for (const SiteDevice& device : line.devices) {
            RecordedReplay replay;
            replay.quiet = shown.quiet;
            replay.verbose = shown.verbose;
            replay.settingsPath = device.settingsPath;
            replay.readingsPath = recordingPath(recordDir, device.name);
            replay.dataId = device.dataId;
            replay.workdir = device.workdir;
            replay.deviceName = device.name;
            std::error_code ignored;
            if (!std::filesystem::is_regular_file(replay.readingsPath, ignored)) {
                throw std::runtime_error("no recording of " + device.name + ": " +
                                         replay.readingsPath +
                                         " is not a file (run --site --record writes it)");
            }
            replays.push_back(std::move(replay));
        }
    }
    for (const RecordedReplay& replay : replays) replayReadings(pluginPath, replay);
}

}  // namespace

int replayCommand(CommandCall& call)
{
    ReplayOptions options;
    if (!call.read(replaySyntax(options, call))) return 0;
    const std::string plugin = call.pluginPath();
    if (!options.sitePath.empty()) {
        replaySite(plugin, options.sitePath, options.recordDir, options.recorded);
    } else if (!options.recorded.readingsPath.empty()) {
        replayReadings(plugin, options.recorded);
    } else {
        replayScript(plugin, options.scriptPath, options.recorded.plotPath,
                     options.recorded.workdir);
    }
    return 0;
}

}  // namespace korvahost
