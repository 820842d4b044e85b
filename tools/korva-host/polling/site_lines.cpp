#include "tools/korva-host/polling/site_lines.h"

#include <unistd.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "host/standin/attached_line.h"
#include "host/standin/host_observer.h"
#include "host/standin/modbus_polling.h"
#include "modbus/modbus_line.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/plot/alarm_timeline.h"
#include "tools/korva-host/plot/timeline_plot.h"
#include "tools/korva-host/polling/command_input.h"
#include "tools/korva-host/polling/device_line.h"
#include "tools/korva-host/polling/device_setup.h"
#include "tools/korva-host/polling/frame_tap.h"
#include "tools/korva-host/polling/kept_history.h"
#include "tools/korva-host/polling/line_health_recorder.h"
#include "tools/korva-host/polling/simulated_site.h"
#include "tools/korva-host/polling/site_fault_commands.h"
#include "tools/korva-host/polling/site_outputs.h"
#include "tools/korva-host/polling/timeline_presenter.h"
#include "tools/korva-host/settings_check/site_check.h"

namespace korvahost {

namespace {

// Hands each host call to the observer of the device that made it.
class DeviceRouter : public standin::HostObserver {
public:
    // The observer is registered without naming a device, so the router stands in for all of them
    // and tells them apart by call.device. The destructor unregisters it while the map still
    // exists.
    DeviceRouter() { standin::setHostObserver(this); }
    ~DeviceRouter() override { standin::setHostObserver(nullptr); }
    // The host holds the address of this object, and a copy would unregister the observer when it
    // was destroyed.
    DeviceRouter(const DeviceRouter&) = delete;
    DeviceRouter& operator=(const DeviceRouter&) = delete;

    // Before the first call of that device.
    void route(const SMDVDevice* device, standin::HostObserver* observer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The observer may be null, for a presenter that has none; onHostCall() then drops that
        // device's calls.
        observers_[device] = observer;
    }
    void onHostCall(const standin::HostCall& call) override
    {
        standin::HostObserver* observer = nullptr;
        {
            // The lock covers the lookup alone, so that observers of devices on different lines
            // can run side by side, and an observer that causes another host call does not block
            // on this mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            const auto found = observers_.find(call.device);
            if (found != observers_.end()) observer = found->second;
        }
        if (observer != nullptr) observer->onHostCall(call);
    }

private:
    std::mutex mutex_;
    std::map<const SMDVDevice*, standin::HostObserver*> observers_;
};

// Where each device's presenter comes from, the router its host calls go through, what is
// written of each device (--record, --history, --plot) and the simulated site of --simulate.
struct SitePresenters {
    const SitePresenterFor& presenterFor;
    DeviceRouter& router;
    const PollingOptions& options;
    SimulatedSite* simulated = nullptr;
};

struct PolledDevice {
    const SiteDevice* site = nullptr;
    std::unique_ptr<HostedDevice> hosted;
    const modbus::ModbusSettings* modbus = nullptr;
    // What is added to the device's presenter, in this order: each passes everything on.
    std::optional<SimulatedNotes> simulated;  // --simulate: its unit's notes
    std::optional<AlarmTimeline> timeline;    // --plot
    std::optional<TimelinePresenter> plotted;
    std::optional<KeptHistory> history;  // --history
    std::optional<ShownReadings> shown;  // --record
    int slave = 1;
    SiteDeviceRounds rounds;

    RunPresenter& presenter() { return shown->presenter(); }
};

struct PolledLine {
    const SiteLine* site = nullptr;
    std::unique_ptr<FrameTap> tap;  // --frames: between the line and its serial device
    std::unique_ptr<modbus::ModbusLine> line;
    std::vector<PolledDevice*> devices;
    std::unique_ptr<LineHealthRecorder> health;  // with --record
};

// A gateway's line has no serial device for --frames to tap, nor one the simulated bus could
// stand in for.
void requireSerialLines(const SiteFile& site, const PollingOptions& options)
{
    if (!options.frames && !options.simulate) return;
    for (const SiteLine& line : site.lines) {
        if (line.tcp.empty()) continue;
        throw std::runtime_error(
            "line " + line.name + " (" + line.place + ") is a Modbus TCP gateway: " +
            (options.simulate ? "--simulate simulates serial lines only"
                              : "--frames shows a serial line's frames, not a gateway's"));
    }
}

// Notes are skipped, and other findings are printed, but errors alone are counted. The exception
// waits until the loop is over, so that the user gets the whole list at once.
void checkSiteBeforeRounds(const SiteFile& site, const std::string& pluginPath,
                           std::ostream& findings)
{
    const DeviceIdentity identity = deviceIdentity(pluginPath, std::nullopt);
    int errors = 0;
    for (const Finding& finding : checkSite(site, identity.dataId, identity.deviceType).findings) {
        if (finding.severity == Severity::Note) continue;
        errors += finding.severity == Severity::Error;
        printFinding(findings, finding);
    }
    if (errors > 0) {
        throw std::runtime_error("site " + site.path + ": " + std::to_string(errors) +
                                 (errors == 1 ? " error" : " errors") +
                                 " above, no round is run (korva-host check --site " + site.path +
                                 " lists every finding)");
    }
}

// A device's line as its site gives it: the line's device or gateway, rate, parity, stop bits and
// reply timeout, and the device's own slave, if given.
DeviceLine siteDeviceLine(const SiteLine& line, const SiteDevice& device)
{
    DeviceLine given;
    given.serial = line.serial;
    given.tcp = line.tcp;
    given.baud = line.baud;
    given.parity = line.parity;
    given.stopBits = line.stopBits;
    given.timeoutMs = line.timeoutMs;
    given.slave = device.slave;
    return given;
}

// What is added to the device's presenter once it has its settings: its simulated unit's notes,
// the timeline of --plot, the history of --history and the recording of --record.
void addPresenters(PolledDevice& polled, RunPresenter& presenter, const SiteLine& line,
                   const SitePresenters& presenters)
{
    const SiteDevice& device = *polled.site;
    SPModbus& hosted = polled.hosted->device();
    RunPresenter* shownBy = &presenter;
    if (presenters.simulated != nullptr) {
        SimulatedUnit& unit = presenters.simulated->add(line, device, *polled.modbus, polled.slave,
                                                        hosted.dataId_, hosted.deviceType_);
        shownBy = &polled.simulated.emplace(*shownBy, unit);
    }
    if (polled.timeline) {
        shownBy = &polled.plotted.emplace(*shownBy, *polled.timeline, polled.hosted->jsonData());
    }
    const std::string& historyDir = presenters.options.historyPath;
    if (!historyDir.empty()) {
        const std::string path = historyPath(historyDir, device.name);
        makeFolderOf("--history", path);
        shownBy = &polled.history.emplace(*shownBy, hosted, path);
    }
    polled.shown.emplace(*shownBy, *polled.hosted, *polled.modbus, presenters.options.recordDir,
                         device.name);
}

// A device of the loaded plug-in made (`first`'s sibling, but for the first), given its
// settings as the unit's host does in the device's working folder, its readings shown by its
// presenter.
std::unique_ptr<PolledDevice> makeDevice(const std::string& pluginPath, const HostedDevice* first,
                                         const SiteLine& line, const SiteDevice& device,
                                         const SitePresenters& presenters)
{
    auto polled = std::make_unique<PolledDevice>();
    polled->site = &device;
    polled->rounds.name = device.name;
    // One provider, as the unit's host has: create() once per device.
    polled->hosted = first == nullptr ? std::make_unique<HostedDevice>(pluginPath)
                                      : std::make_unique<HostedDevice>(pluginPath, *first);
    RunPresenter& presenter = presenters.presenterFor(line, device);
    if (!presenters.options.plotPath.empty()) {
        polled->timeline.emplace(presenter.hostObserver(), AlarmTimeline::Routed{});
    }
    presenters.router.route(&polled->hosted->device(),
                            polled->timeline ? &*polled->timeline : presenter.hostObserver());
    const GivenSettings given{device.name, device.settingsPath, device.workdir, device.dataId};
    polled->modbus = &giveSettings(*polled->hosted, given, [&polled](const Json::Value& settings) {
        if (polled->timeline) polled->timeline->settingsGiven(settings, polled->hosted->device());
    });
    polled->slave = lineOptionsFor(*polled->modbus, siteDeviceLine(line, device)).slave;
    addPresenters(*polled, presenter, line, presenters);
    return polled;
}

// What the line is: the site's serial device or gateway (not the terminal of a tap or of the
// simulated bus that stands in for it).
std::string pollingNote(const PolledLine& line, const PolledDevice& device, bool simulated)
{
    const modbus::LineOptions& options = line.line->options();
    const std::string rate = options.tcp.empty() ? ", " + modbus::rateText(options.format()) : "";
    const std::string what = simulated                ? "simulated"
                             : line.site->tcp.empty() ? "serial device " + line.site->serial
                                                      : "gateway " + line.site->tcp;
    return "polling on " + line.site->name + " (" + what + "): slave " +
           std::to_string(device.slave) + rate + "; " + plannedRequests(*device.modbus);
}

// A line of the site as its first device's settings and the site give it (simulated: its bus,
// in its serial device's place). One that cannot be opened at the start is taken as lost: tried
// again as a lost line is, its devices' rounds not completed meanwhile, while the other lines
// poll.
modbus::LineOptions siteLineOptions(const PolledLine& line, const SitePresenters& presenters)
{
    const PolledDevice& first = *line.devices.front();
    DeviceLine given = siteDeviceLine(*line.site, *first.site);
    if (presenters.simulated != nullptr) {
        given.serial = presenters.simulated->pathOf(*line.site);
        given.pacedPeer = presenters.simulated->paced();
    }
    modbus::LineOptions options = lineOptionsFor(*first.modbus, given);
    options.openLater = true;
    return options;
}

// Opens the line with its first device's slave (with --frames through a tap), and attaches it
// to each of its devices.
void openLine(PolledLine& line, const SitePresenters& presenters)
{
    modbus::LineOptions options = siteLineOptions(line, presenters);
    if (presenters.options.frames) {
        line.tap = std::make_unique<FrameTap>(options);
        options.device = line.tap->hostPath();
    }
    line.line = std::make_unique<modbus::ModbusLine>(options);
    for (PolledDevice* device : line.devices) {
        device->presenter().info(pollingNote(line, *device, presenters.simulated != nullptr));
        showWirePlan(device->presenter(), *device->modbus, line.line->options());
        if (line.tap) device->presenter().framesFrom(line.tap.get());
        standin::attachModbusLine(device->hosted->device(), line.line.get());
    }
}

// With --record, what the line sees of each of its devices, beside their recordings.
void recordLineHealth(PolledLine& line, const std::string& recordDir, int intervalMs)
{
    if (recordDir.empty()) return;
    std::vector<LineHealthRecorder::Device> devices;
    for (const PolledDevice* device : line.devices) {
        devices.push_back({device->site->name, device->slave, device->modbus});
    }
    line.health = std::make_unique<LineHealthRecorder>(
        recordDir, LineHealthRecorder::Line{line.site->name, line.line->options(), intervalMs},
        std::move(devices));
    line.health->attach(*line.line);
}

// Waits intervalMs, in short steps so that a stop is seen at once.
void waitInterval(int intervalMs)
{
    using Clock = std::chrono::steady_clock;
    // A steady clock, so that setting the wall clock neither stretches nor cuts the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(intervalMs);
    while (!stopRequested() && Clock::now() < deadline) {
        // The last step is cut to what is left: an interval of 50 ms sleeps for about 20, 20 and
        // 10 ms. An interval of 0 does not sleep at all.
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::milliseconds(20), deadline - Clock::now()));
    }
}

void pollLine(PolledLine& line, std::optional<int> rounds, int intervalMs)
{
    for (int round = 1; !rounds || round <= *rounds; ++round) {
        if (stopRequested()) break;
        for (std::size_t index = 0; index < line.devices.size(); ++index) {
            PolledDevice* device = line.devices[index];
            line.line->setSlave(device->slave);
            RunPresenter& presenter = device->presenter();
            presenter.roundStarted(round);
            HostedDevice& hosted = *device->hosted;
            const standin::RoundOutcome outcome = standin::pollRound(
                hosted.device(), *hosted.polling(), *line.line, hosted.jsonData());
            for (const std::string& notice : outcome.notices) presenter.note(notice);
            presenter.roundEnded(round, outcome);
            ++(outcome.completed ? device->rounds.completed : device->rounds.notCompleted);
            device->rounds.readings += outcome.readings;
            if (line.health) line.health->roundEnded(index, outcome);
        }
        if (rounds && round == *rounds) break;
        waitInterval(intervalMs);
    }
}

// Polls every line in a thread of its own until each is done, or one fails; then detaches the
// lines from their devices, and passes on the first line's failure, if any.
void pollLines(std::vector<PolledLine>& lines, std::optional<int> rounds, int intervalMs)
{
    std::vector<std::exception_ptr> failures(lines.size());
    {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            threads.emplace_back([&lines, &failures, rounds, intervalMs, i] {
                try {
                    pollLine(lines[i], rounds, intervalMs);
                } catch (...) {
                    failures[i] = std::current_exception();
                    requestStop();  // the run ends with this failure: the other lines too
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    for (PolledLine& line : lines) {
        for (PolledDevice* device : line.devices) {
            standin::attachModbusLine(device->hosted->device(), nullptr);
            if (line.tap) device->presenter().framesFrom(nullptr);
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    for (PolledLine& line : lines) {
        if (line.health) line.health->finish();
    }
}

// Polls the lines, simulated ones behind their buses; with options.faultCommands the fault
// commands of standard input are read meanwhile.
void pollLinesOf(const SiteFile& site, std::vector<PolledLine>& lines,
                 const PollingOptions& options, SimulatedSite* simulated)
{
    const int intervalMs = options.intervalGiven ? options.intervalMs : site.intervalMs;
    if (simulated != nullptr) simulated->start();
    if (simulated == nullptr || !options.faultCommands) {
        pollLines(lines, options.rounds, intervalMs);
        return;
    }
    SiteFaultCommands commands(STDIN_FILENO, *simulated, std::cerr);
    pollLines(lines, options.rounds, intervalMs);
    commands.finish();
}

// --plot: each device's timeline, drawn once every line is done.
void drawTimelines(const std::vector<std::unique_ptr<PolledDevice>>& devices,
                   const PollingOptions& options)
{
    for (const auto& device : devices) {
        if (!device->timeline) continue;
        const std::string path = timelinePath(options.plotPath, device->site->name);
        makeFolderOf("--plot", path);
        // Beside the trace's JSON Lines the line goes to standard error.
        drawTimeline(*device->timeline, path, options.trace ? std::cerr : hostOutput());
    }
}

}  // namespace

std::vector<SiteDeviceRounds> pollSiteLines(const std::string& pluginPath, const SiteFile& site,
                                            const PollingOptions& options,
                                            const SitePresenterFor& presenterFor,
                                            std::ostream& findings)
{
    prepareSiteOutputs(site, options);
    requireSerialLines(site, options);
    checkSiteBeforeRounds(site, pluginPath, findings);
    // The units outlive the devices whose presenters take their notes.
    std::optional<SimulatedSite> simulated;
    if (options.simulate) simulated.emplace(!options.unpaced);
    std::vector<std::unique_ptr<PolledDevice>> devices;
    std::vector<PolledLine> lines;
    DeviceRouter router;
    const SitePresenters presenters{presenterFor, router, options,
                                    simulated ? &*simulated : nullptr};
    const int intervalMs = options.intervalGiven ? options.intervalMs : site.intervalMs;
    for (const SiteLine& siteLine : site.lines) {
        PolledLine line;
        line.site = &siteLine;
        for (const SiteDevice& siteDevice : siteLine.devices) {
            const HostedDevice* first = devices.empty() ? nullptr : devices.front()->hosted.get();
            devices.push_back(makeDevice(pluginPath, first, siteLine, siteDevice, presenters));
            line.devices.push_back(devices.back().get());
        }
        openLine(line, presenters);
        recordLineHealth(line, options.recordDir, intervalMs);
        lines.push_back(std::move(line));
    }
    pollLinesOf(site, lines, options, presenters.simulated);
    drawTimelines(devices, options);
    std::vector<SiteDeviceRounds> result;
    result.reserve(devices.size());
    for (const auto& device : devices) result.push_back(device->rounds);
    return result;
}

}  // namespace korvahost
