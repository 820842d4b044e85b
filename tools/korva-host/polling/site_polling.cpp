#include "tools/korva-host/polling/site_polling.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "host/standin/device_history.h"
#include "host/standin/modbus_polling.h"
#include "modbus/pseudo_terminal.h"
#include "modbus/register_reads.h"
#include "tools/korva-host/hosting/host_clock.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/hosting/in_folder.h"
#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/io/output_target.h"
#include "tools/korva-host/plot/alarm_timeline.h"
#include "tools/korva-host/plot/timeline_plot.h"
#include "tools/korva-host/polling/frame_tap.h"
#include "tools/korva-host/polling/polling_session.h"
#include "tools/korva-host/polling/readings_recorder.h"
#include "tools/korva-host/settings/settings_file.h"
#include "tools/korva-host/settings_check/findings_before_rounds.h"
#include "tools/korva-host/simulator/device_simulator.h"

namespace korvahost {

namespace {

modbus::LineOptions lineOptions(const modbus::ModbusSettings& modbus, const RunOptions& options,
                                const std::string& device)
{
    modbus::LineOptions line;
    line.device = device;
    line.baud = options.baud.value_or(modbus.baud);
    line.parity = options.parity.value_or(modbus.parity);
    line.slave = options.slave.value_or(modbus.slave);
    line.timeoutMs = modbus.timeoutMs;
    // A pseudo-terminal carries a reply at once: only a serial device, or the paced simulated
    // device, lets a reply too early for its request be known as another's.
    line.repliesTakeWireTime =
        options.simulate ? !options.unpaced : !modbus::isPseudoTerminal(device);
    line.tcp = options.tcpAddress;
    return line;
}

modbus::LineOptions tapped(modbus::LineOptions line, const std::optional<FrameTap>& tap)
{
    if (tap) line.device = tap->hostPath();
    return line;
}

std::string pollingNote(const modbus::LineOptions& line, const modbus::ModbusSettings& modbus,
                        bool simulated)
{
    std::ostringstream note;
    note << "polling ";
    if (!line.tcp.empty()) {
        note << "gateway " << line.tcp << ": slave " << line.slave << "; ";
    } else {
        note << (simulated ? "the simulated device" : line.device) << ": slave " << line.slave
             << ", " << line.baud << " baud, parity " << line.parity << "; ";
    }
    note << modbus.registers.size() << " registers in "
         << modbus::planReads(modbus.registers, modbus.maxGap).size() << " requests";
    return note.str();
}

// Passes everything on to the presenter, and each completed round to the timeline.
class TimelinePresenter : public ForwardingPresenter {
public:
    TimelinePresenter(RunPresenter& inner, AlarmTimeline& timeline, const Json::Value& jsonData)
        : ForwardingPresenter(inner), timeline_(timeline), jsonData_(jsonData)
    {
    }
    void roundEnded(int round, const standin::RoundOutcome& outcome) override
    {
        inner_.roundEnded(round, outcome);
        // The host's clock: the one --clock stopped, or the real one to the millisecond.
        std::time_t seconds = std::time(nullptr);
        int millisecond = 0;
        if (!fixedClock()) {
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            seconds = static_cast<std::time_t>(now.count() / 1000);
            millisecond = static_cast<int>(now.count() % 1000);
        }
        if (outcome.completed) {
            timeline_.roundDone(round, jsonData_, seconds, millisecond);
        } else {
            timeline_.roundFailed(round, seconds, millisecond);
        }
    }
    standin::HostObserver* hostObserver() override { return &timeline_; }

private:
    AlarmTimeline& timeline_;
    const Json::Value& jsonData_;
};

}  // namespace

PollingTotals pollSite(const std::string& pluginPath, const RunOptions& options,
                       RunPresenter& presenter, CommandSource& commands)
{
    const Json::Value settings = readSettingsFile(options.settingsPath);
    if (!options.historyPath.empty()) {
        standin::setDeviceHistoryFile(options.historyPath);
    }
    if (!options.plotPath.empty()) {
        requireGnuplot();
        requireWritable("--plot", options.plotPath);
    }
    requireWorkdir(options.workdir);
    HostedDevice hosted(pluginPath);
    SPModbus& device = hosted.device();
    checkBeforeRounds(options.settingsPath,
                      {options.settingsPath, options.workdir,
                       options.dataId.value_or(device.dataId_), device.deviceType_},
                      std::cerr);
    std::optional<AlarmTimeline> timeline;
    if (!options.plotPath.empty()) timeline.emplace(presenter.hostObserver());
    try {
        applyHostSettings(device, settings, options);
        // The plug-in searches ./ini/ of the folder it runs in.
        InFolder inWorkdir(options.workdir);
        if (timeline) timeline->settingsGiven(settings, device);
        device.InitSetting(settings);
    } catch (const std::exception& e) {
        throw std::runtime_error("settings " + options.settingsPath + ": " + e.what());
    }
    const modbus::ModbusSettings* modbus = standin::modbusSettingsOf(device);
    if (modbus == nullptr) {
        throw std::runtime_error("settings " + options.settingsPath +
                                 " have no \"modbusSetting\": nothing to poll");
    }
    std::optional<DeviceSimulator> simulator;
    if (options.simulate) {
        const int slave = options.slave.value_or(modbus->slave);
        if (slave != simulated::kSlave) {
            throw std::runtime_error(
                "--simulate: the simulated device answers slave " +
                std::to_string(simulated::kSlave) + " only, not slave " + std::to_string(slave) +
                (options.slave ? " (--slave)" : " (\"slave\" of \"modbusSetting\")"));
        }
        simulator.emplace();
    }
    modbus::LineOptions line =
        lineOptions(*modbus, options, simulator ? simulator->devicePath() : options.serialDevice);
    if (simulator && !options.unpaced) {
        simulator->pace(line.baud, line.parity);
    }
    // The tap opens the serial device; the line opens the tap's terminal in its place.
    std::optional<FrameTap> tap;
    struct Untapped {
        RunPresenter& presenter;
        ~Untapped() { presenter.framesFrom(nullptr); }  // the tap goes before the presenter
    } untapped{presenter};
    if (options.frames) {
        tap.emplace(line);
        presenter.framesFrom(&*tap);
    }
    modbus::ModbusLine modbusLine(tapped(line, tap));
    presenter.info(pollingNote(line, *modbus, options.simulate));
    if (line.tcp.empty()) {
        presenter.wirePlanned(modbus::wireTimeMs(
            modbus::planReads(modbus->registers, modbus->maxGap), line.baud, line.parity));
    }
    presenter.readingsFrom(hosted.jsonData(), registerKeys(*modbus));
    std::optional<TimelinePresenter> plotted;
    if (timeline) plotted.emplace(presenter, *timeline, hosted.jsonData());
    RunPresenter& plottedOrNot = plotted ? static_cast<RunPresenter&>(*plotted) : presenter;
    std::optional<ReadingsRecorder> recorder;
    std::optional<RecordingPresenter> recorded;
    if (!options.recordDir.empty()) {
        recorder.emplace(recordingPath(options.recordDir,
                                       std::filesystem::path(options.settingsPath).stem().string()),
                         registerKeys(*modbus));
        recorded.emplace(plottedOrNot, *recorder, hosted.jsonData());
    }
    RunPresenter& shown = recorded ? static_cast<RunPresenter&>(*recorded) : plottedOrNot;
    PollingTotals totals;
    {
        PollingSession session(hosted, modbusLine, shown, simulator ? &*simulator : nullptr);
        totals = session.run(options.rounds, options.intervalMs, commands);
    }
    // Beside the trace's JSON Lines the line goes to standard error.
    if (timeline) {
        drawTimeline(*timeline, options.plotPath, options.trace ? std::cerr : hostOutput());
    }
    return totals;
}

}  // namespace korvahost
