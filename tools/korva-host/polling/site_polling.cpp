/*
 * Runs one device from its settings file to its totals: outputs are checked, the plug-in's device
 * is made and given its settings, the line is opened, and a session polls it. The line's options
 * come from the settings and the command line together, so they are worked out only after the
 * device has its settings. What the session reports passes through a chain of presenters that ends
 * at the caller's, with plotting and recording added as the options ask. The objects in pollSite
 * refer to one another, so the order they are declared in is also the order they depend on.
 */
#include "tools/korva-host/polling/site_polling.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "config/settings_keys.h"
#include "host/standin/device_history.h"
#include "host/standin/modbus_polling.h"
#include "tools/korva-host/hosting/host_clock.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/hosting/in_folder.h"
#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/io/output_target.h"
#include "tools/korva-host/plot/alarm_timeline.h"
#include "tools/korva-host/plot/timeline_plot.h"
#include "tools/korva-host/polling/device_line.h"
#include "tools/korva-host/polling/device_setup.h"
#include "tools/korva-host/polling/frame_tap.h"
#include "tools/korva-host/polling/line_health_recorder.h"
#include "tools/korva-host/polling/polling_session.h"
#include "tools/korva-host/polling/timeline_presenter.h"
#include "tools/korva-host/settings/settings_file.h"
#include "tools/korva-host/settings_check/findings_before_rounds.h"
#include "tools/korva-host/simulator/device_simulator.h"

namespace korvahost {

namespace {

// run's line: --serial, or the simulated device's terminal; --tcp; --baud, --parity, --stop-bits,
// --slave.
DeviceLine runLine(const PollingOptions& options, const DeviceSimulator* simulator)
{
    DeviceLine line;
    line.serial = simulator != nullptr ? simulator->devicePath() : options.serialDevice;
    line.tcp = options.tcpAddress;
    line.baud = options.baud;
    line.parity = options.parity;
    line.stopBits = options.stopBits;
    line.slave = options.slave;
    // Only a simulated peer is ever paced, so --unpaced changes nothing on a real serial device or
    // a gateway.
    line.pacedPeer = simulator != nullptr && !options.unpaced;
    return line;
}

// The simulated device answers one slave only.
void requireSimulatedSlave(const PollingOptions& options, const modbus::ModbusSettings& modbus)
{
    // --slave wins over the settings: with --slave 5 and "slave": 1 in the file, 5 is compared,
    // and the message then names --slave as the source.
    const int slave = options.slave.value_or(modbus.slave);
    if (slave != simulated::kSlave) {
        throw std::runtime_error(
            "--simulate: the simulated device answers slave " + std::to_string(simulated::kSlave) +
            " only, not slave " + std::to_string(slave) +
            (options.slave ? " (--slave)" : " (\"slave\" of \"modbusSetting\")"));
    }
}

// The line polled and, with --frames, the tap before it, whose frames the presenter shows: the
// tap opens the serial device, and the line the tap's terminal in its place.
class WatchedLine {
public:
    // The steps run in the order of the members below: the tap is made, the presenter is told of
    // it, then the line opens. If opening the line throws, the members already made are undone in
    // reverse, so the presenter still forgets the tap before it is destroyed.
    WatchedLine(const modbus::LineOptions& line, bool frames, RunPresenter& presenter)
        : tap_(frames ? std::make_unique<FrameTap>(line) : nullptr),
          untapped_(presenter, tap_.get()),
          line_(tapped(line))
    {
    }
    modbus::ModbusLine& line() { return line_; }

private:
    // The presenter is told of the tap, and forgets it before the tap goes.
    struct Untapped {
        Untapped(RunPresenter& shown, FrameTap* tap) : presenter(shown)
        {
            if (tap != nullptr) presenter.framesFrom(tap);
        }
        // Runs without a tap too, where it passes the presenter the same null.
        ~Untapped() { presenter.framesFrom(nullptr); }
        Untapped(const Untapped&) = delete;
        Untapped& operator=(const Untapped&) = delete;
        RunPresenter& presenter;
    };

    // Changes its own copy, so the caller's options still name the real serial device, which is
    // what the polling note shows. It reads tap_, so it may be called only once that member is
    // set.
    modbus::LineOptions tapped(modbus::LineOptions line) const
    {
        if (tap_) line.device = tap_->hostPath();
        return line;
    }

    // Keep this order: members are made from top to bottom and destroyed from bottom to top, so
    // the line goes first, then the presenter's link to the tap, and the tap last.
    std::unique_ptr<FrameTap> tap_;
    Untapped untapped_;
    modbus::ModbusLine line_;
};

std::string pollingNote(const modbus::LineOptions& line, const modbus::ModbusSettings& modbus,
                        bool simulated)
{
    std::ostringstream note;
    note << "polling ";
    if (!line.tcp.empty()) {
        note << "gateway " << line.tcp << ": slave " << line.slave << "; ";
    } else {
        // The rate is told for serial lines only; a gateway's note has just the address and the
        // slave.
        note << (simulated ? "the simulated device" : line.device) << ": slave " << line.slave
             << ", " << modbus::rateText(line.format()) << "; ";
    }
    note << plannedRequests(modbus);
    return note.str();
}

// With --record, what the line sees of the device, beside its recording: the line as the log
// names it, its interval the budget of a round.
std::unique_ptr<LineHealthRecorder> lineHealth(const PollingOptions& options,
                                               const modbus::ModbusLine& line,
                                               const modbus::ModbusSettings& modbus,
                                               const std::string& name)
{
    // Null means no recording is wanted; pollSite tests for it before adding the presenter and
    // before finishing.
    if (options.recordDir.empty()) return nullptr;
    // The device is named as its recording is, and the slave is the one the opened line uses, so a
    // --slave given on the command line counts here as well.
    auto health = std::make_unique<LineHealthRecorder>(
        options.recordDir,
        LineHealthRecorder::Line{options.simulate ? "the simulated device" : line.name(),
                                 line.options(), options.intervalMs},
        std::vector<LineHealthRecorder::Device>{{name, line.options().slave, &modbus}});
    health->attach(line);
    return health;
}

// The outputs of run that are checked before the first round: --history, --plot, --workdir.
void prepareOutputs(const PollingOptions& options)
{
    // No output may be the settings file itself, which is passed to the file checks as an input.
    const std::vector<std::string> inputs = {options.settingsPath};
    if (!options.recordDir.empty()) checkOutputFolder("--record", options.recordDir);
    if (!options.plotPath.empty()) {
        requireGnuplot();
        checkOutputFile("--plot", options.plotPath, inputs);
    }
    if (!options.historyPath.empty()) {
        checkOutputFile("--history", options.historyPath, inputs);
        // pollSite calls this before it makes the hosted device, so the history file is set by the
        // time the device exists.
        standin::setDeviceHistoryFile(options.historyPath);
    }
    requireWorkdir(options.workdir);
}

}  // namespace

PollingTotals pollSite(const std::string& pluginPath, const PollingOptions& options,
                       RunPresenter& presenter, CommandSource& commands)
{
    const Json::Value settings = readSettingsFile(options.settingsPath);
    prepareOutputs(options);
    HostedDevice hosted(pluginPath);
    SPModbus& device = hosted.device();
    // The data id given by option comes first, otherwise the device's own is used; this is why the
    // device has to be made before the check.
    checkBeforeRounds(options.settingsPath,
                      {options.settingsPath, options.workdir,
                       options.dataId.value_or(device.dataId_), device.deviceType_},
                      std::cerr);
    std::optional<AlarmTimeline> timeline;
    // Made before the settings are given, because the callback below hands them to the timeline.
    // It takes the presenter's own host observer, if there is one.
    if (!options.plotPath.empty()) timeline.emplace(presenter.hostObserver());
    const modbus::ModbusSettings& modbus = giveSettings(
        hosted, settings, {"", options.settingsPath, options.workdir, options.dataId}, [&] {
            if (timeline) timeline->settingsGiven(settings, device);
        });
    // Declared before the line, so the simulated device and its terminal outlive the line that
    // opens them.
    std::optional<DeviceSimulator> simulator;
    if (options.simulate) {
        requireSimulatedSlave(options, modbus);
        simulator.emplace();
    }
    const modbus::LineOptions line =
        lineOptionsFor(modbus, runLine(options, simulator ? &*simulator : nullptr));
    // Pacing needs the final line format, and the line options need the simulator's path, so the
    // simulator is made first and paced only here.
    if (simulator && !options.unpaced) {
        simulator->pace(line.format());
    }
    WatchedLine watched(line, options.frames, presenter);
    presenter.info(pollingNote(line, modbus, options.simulate));
    showWirePlan(presenter, modbus, line);
    std::optional<TimelinePresenter> plotted;
    if (timeline) plotted.emplace(presenter, *timeline, hosted.jsonData());
    // The file's name without folder or last ending names the recording: "plant/pump.json" gives
    // "pump".
    const std::string name = std::filesystem::path(options.settingsPath).stem().string();
    // Wraps the plotting presenter where there is one, so the readings reach the timeline as well
    // as the caller's presenter.
    ShownReadings shown(plotted ? static_cast<RunPresenter&>(*plotted) : presenter, hosted, modbus,
                        options.recordDir, name);
    const std::unique_ptr<LineHealthRecorder> health =
        lineHealth(options, watched.line(), modbus, name);
    std::optional<LineHealthPresenter> healthShown;
    // Outermost in the chain when recording, so the session calls it first; without --record the
    // session gets the readings' presenter directly.
    if (health) healthShown.emplace(shown.presenter(), *health);
    PollingTotals totals;
    {
        // The inner block ends the session before the line health is finished and the timeline
        // drawn. An exception from the run skips both of these steps and leaves through the
        // destructors.
        PollingSession session(hosted, watched.line(),
                               healthShown ? *healthShown : shown.presenter(),
                               simulator ? &*simulator : nullptr);
        totals = session.run(options.rounds, options.intervalMs, commands);
    }
    if (health) health->finish();
    // Beside the trace's JSON Lines the line goes to standard error.
    if (timeline) {
        drawTimeline(*timeline, options.plotPath, options.trace ? std::cerr : hostOutput());
    }
    return totals;
}

}  // namespace korvahost
