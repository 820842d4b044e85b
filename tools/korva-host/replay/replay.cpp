/*
 * Runs a Replay from one of two sources: a script of steps, or a settings file with recorded
 * readings. Both functions open their input and check the plot target before they make the hosted
 * device, then run the steps and draw the timeline last. The outputs are declared before the
 * device and so are destroyed after it.
 */
#include "tools/korva-host/replay/replay.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "tools/korva-host/check/settings_check.h"
#include "tools/korva-host/hosted_device.h"
#include "tools/korva-host/output_target.h"
#include "tools/korva-host/plot/alarm_timeline.h"
#include "tools/korva-host/plot/timeline_plot.h"
#include "tools/korva-host/plugin_output.h"
#include "tools/korva-host/readable_log.h"
#include "tools/korva-host/replay/script_reader.h"
#include "tools/korva-host/settings_file.h"
#include "tools/korva-host/steps/readings_csv.h"
#include "tools/korva-host/steps/step_replay.h"
#include "tools/korva-host/trace_printer.h"

namespace korvahost {

void replayScript(const std::string& pluginPath, const std::string& scriptPath,
                  const std::string& plotPath)
{
    std::ifstream file;
    if (scriptPath != "-") {
        file.open(scriptPath);
        if (!file) {
            throw std::runtime_error("cannot read script " + scriptPath + ": " +
                                     std::strerror(errno));
        }
    }
    // Checked up front, so that a missing gnuplot or an unwritable path ends the command before
    // any step has run.
    if (!plotPath.empty()) {
        requireGnuplot();
        requireWritable("--plot", plotPath);
    }
    // For "-" the file was never opened, and the steps come from standard input.
    std::istream& in = scriptPath == "-" ? std::cin : file;
    PluginOutput pluginLines(PluginLines::Json);
    TracePrinter trace;
    HostedDevice hosted(pluginPath);
    ScriptReader reader(in, scriptPath);
    // A script names no settings file: the timeline takes the signals from its init steps.
    AlarmTimeline timeline(&trace);
    ReplayViews views;
    views.timeline = plotPath.empty() ? nullptr : &timeline;
    Replay(hosted, reader, views).run(reader);
    if (!plotPath.empty()) drawTimeline(timeline, plotPath);
}

void replayReadings(const std::string& pluginPath, const RecordedReplay& replay)
{
    const Json::Value settings = readSettingsFile(replay.settingsPath);
    const DeviceIdentity identity = deviceIdentity(pluginPath, replay.dataId);
    // Only the signals are used here: they decide which reading keys the CSV may name.
    const SettingsCheck check =
        checkSettings(settings, {replay.settingsPath, ".", identity.dataId, identity.deviceType});
    std::ifstream file(replay.readingsPath);
    if (!file) {
        throw std::runtime_error("cannot read readings " + replay.readingsPath + ": " +
                                 std::strerror(errno));
    }
    ReadingsCsv readings(file, replay.readingsPath, settings, knownReadingKeys(check.signals));
    if (!replay.plotPath.empty()) {
        requireGnuplot();
        requireWritable("--plot", replay.plotPath);
    }

    RunOptions host;
    host.dataId = replay.dataId;
    // The trace wins over verbose: with both set, the plug-in's lines are JSON.
    PluginOutput pluginLines(replay.trace     ? PluginLines::Json
                             : replay.verbose ? PluginLines::Readable
                                              : PluginLines::Dropped);
    // Just one of the two is built. They are declared out here because `observer` points into the
    // one that was, and the timeline keeps using it during the run.
    std::optional<TracePrinter> trace;
    std::optional<ReadableLog> log;
    standin::HostObserver* observer = nullptr;
    if (replay.trace) {
        observer = &trace.emplace();
    } else {
        observer = &log.emplace(pluginLines.output(), replay.quiet);
    }
    HostedDevice hosted(pluginPath);
    if (log) log->readingsFrom(hosted.jsonData(), readings.keys());
    applyHostSettings(hosted.device(), settings, host);
    AlarmTimeline timeline(observer);
    ReplayViews views;
    // With a trace there is no log, so the presenter stays null and the rounds are printed as JSON
    // step lines.
    if (log) views.presenter = &*log;
    // Set even without a plot path, unlike in replayScript: `observer` is handed to the timeline
    // alone.
    views.timeline = &timeline;
    Replay(hosted, readings, views).run(readings);
    if (log) log->printSummary();
    if (!replay.plotPath.empty()) drawTimeline(timeline, replay.plotPath);
}

}  // namespace korvahost
