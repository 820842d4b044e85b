#include "tools/korva-host/commands/report/report_command.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "config/settings_keys.h"
#include "modbus/modbus_settings.h"
#include "tools/korva-host/commands/report/report_options.h"
#include "tools/korva-host/commands/report/report_page.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/hosting/in_folder.h"
#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/io/output_target.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/log/run_presenter.h"
#include "tools/korva-host/plot/alarm_timeline.h"
#include "tools/korva-host/plot/timeline_plot.h"
#include "tools/korva-host/settings/device_modbus_settings.h"
#include "tools/korva-host/settings/settings_file.h"
#include "tools/korva-host/steps/readings_csv.h"
#include "tools/korva-host/steps/step_replay.h"
#include "tools/korva-host/suite/file_run.h"

namespace korvahost {

namespace {

// Keeps what the replay has to say (a step the device failed) for the page.
class NotedRounds : public RunPresenter {
public:
    explicit NotedRounds(std::vector<std::string>& notes) : notes_(notes) {}
    void roundStarted(int) override {}
    void roundEnded(int, const standin::RoundOutcome&) override {}
    bool judgesWrites() const override { return false; }
    void writeDone(const IoctlOutcome&, const WriteResult&) override {}
    void statusDone(const IoctlOutcome&, int) override {}
    void jsonDone(const IoctlOutcome&, const std::string&) override {}
    void note(const std::string& text) override { notes_.push_back(text); }

private:
    std::vector<std::string>& notes_;
};

// A map that cannot be polled is left out: check's findings say why.
void addModbus(ReportContent& content, const Json::Value& settings)
{
    content.modbus = deviceModbusSettings(settings);
    if (content.modbus) content.plan = requestPlan(*content.modbus);
}

// Replays the recording as `replay --readings` does, in the folder the unit's host runs in,
// into the timeline; the plug-in's own lines are dropped.
void replayRecording(const std::string& pluginPath, const ReportOptions& options,
                     const Json::Value& settings, ReportContent& content, AlarmTimeline& timeline)
{
    const std::unique_ptr<std::istream> file = openRegularFile("readings", options.readingsPath);
    ReadingsCsv readings(*file, options.readingsPath, settings,
                         knownReadingKeys(content.check.signals));
    PluginOutput pluginOutput;
    NotedRounds noted(content.replayNotes);
    HostedDevice hosted(pluginPath);
    applyHostSettings(hosted.device(), settings, options.dataId);
    ReplayViews views;
    views.presenter = &noted;
    views.timeline = &timeline;
    const InFolder inFolder(options.workdir);
    try {
        Replay(hosted, readings, views).run(readings);
    } catch (const ScriptError&) {
        throw;
    } catch (const std::exception& e) {
        content.replayNotes.push_back(e.what());
    }
}

int writeReport(const std::string& pluginPath, const ReportOptions& options)
{
    std::vector<std::string> inputs = {options.settingsPath, options.readingsPath};
    inputs.insert(inputs.end(), options.testFiles.begin(), options.testFiles.end());
    checkOutputFile("--output", options.outputPath, inputs);
    const DeviceIdentity identity = deviceIdentity(pluginPath, options.dataId);
    ReportContent content;
    content.settingsPath = options.settingsPath;
    content.pluginPath = pluginPath;
    content.generatedAt = localTimeText();
    content.check = checkSettingsFile(options.settingsPath, {options.settingsPath, options.workdir,
                                                             identity.dataId, identity.deviceType});
    // Settings that are not JSON have findings to show and nothing to poll or replay.
    std::optional<Json::Value> settings;
    try {
        settings = readSettingsFile(options.settingsPath);
    } catch (const std::runtime_error&) {
    }
    if (settings) addModbus(content, *settings);
    if (!options.testFiles.empty()) {
        content.tests = runTestFiles(pluginPath, options.testFiles);
        content.testsGiven = true;
    }
    AlarmTimeline timeline(nullptr);
    if (!options.readingsPath.empty()) {
        content.readingsPath = options.readingsPath;
        if (!settings) {
            content.replayNotes.push_back("the settings cannot be read: nothing was replayed");
        } else {
            replayRecording(pluginPath, options, *settings, content, timeline);
            content.timeline = &timeline;
            if (!haveGnuplot()) {
                // The events are still worth handing over.
                content.replayNotes.push_back(
                    "no drawing: gnuplot is not on PATH (Debian: apt-get install gnuplot-nox)");
            } else {
                try {
                    content.timelineSvg = timelineSvg(timeline);
                } catch (const std::runtime_error& e) {
                    content.replayNotes.push_back(std::string("no drawing: ") + e.what());
                }
            }
        }
    }
    writeOutputFile("--output", options.outputPath, reportPage(content));
    std::cout << "report written: " << options.outputPath << std::endl;
    return 0;
}

}  // namespace

int reportCommand(CommandCall& call)
{
    ReportOptions options;
    if (!call.read(reportSyntax(options, call))) return 0;
    return writeReport(call.pluginPath(), options);
}

}  // namespace korvahost
