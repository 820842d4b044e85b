#include "tools/korva-host/polling/site_lines.h"

#include <chrono>
#include <exception>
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
#include "tools/korva-host/io/output_target.h"
#include "tools/korva-host/polling/command_input.h"
#include "tools/korva-host/polling/device_line.h"
#include "tools/korva-host/polling/device_setup.h"
#include "tools/korva-host/settings_check/site_check.h"

namespace korvahost {

namespace {

// Hands each host call to the observer of the device that made it.
class DeviceRouter : public standin::HostObserver {
public:
    DeviceRouter() { standin::setHostObserver(this); }
    ~DeviceRouter() override { standin::setHostObserver(nullptr); }
    DeviceRouter(const DeviceRouter&) = delete;
    DeviceRouter& operator=(const DeviceRouter&) = delete;

    // Before the first call of that device.
    void route(const SMDVDevice* device, standin::HostObserver* observer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        observers_[device] = observer;
    }
    void onHostCall(const standin::HostCall& call) override
    {
        standin::HostObserver* observer = nullptr;
        {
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

// Where each device's presenter comes from, the router its host calls go through, and --record.
struct SitePresenters {
    const SitePresenterFor& presenterFor;
    DeviceRouter& router;
    const std::string& recordDir;
};

struct PolledDevice {
    const SiteDevice* site = nullptr;
    std::unique_ptr<HostedDevice> hosted;
    const modbus::ModbusSettings* modbus = nullptr;
    std::optional<ShownReadings> shown;
    int slave = 1;
    SiteDeviceRounds rounds;

    RunPresenter& presenter() { return shown->presenter(); }
};

struct PolledLine {
    const SiteLine* site = nullptr;
    std::unique_ptr<modbus::ModbusLine> line;
    std::vector<PolledDevice*> devices;
};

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
    presenters.router.route(&polled->hosted->device(), presenter.hostObserver());
    const GivenSettings given{device.name, device.settingsPath, device.workdir, device.dataId};
    polled->modbus = &giveSettings(*polled->hosted, given);
    polled->slave = lineOptionsFor(*polled->modbus, siteDeviceLine(line, device)).slave;
    polled->shown.emplace(presenter, *polled->hosted, *polled->modbus, presenters.recordDir,
                          device.name);
    return polled;
}

std::string pollingNote(const PolledLine& line, const PolledDevice& device)
{
    const modbus::LineOptions& options = line.line->options();
    const std::string rate = options.tcp.empty() ? ", " + modbus::rateText(options.format()) : "";
    return "polling on " + line.site->name + " (" + line.line->name() + "): slave " +
           std::to_string(device.slave) + rate + "; " + plannedRequests(*device.modbus);
}

// A line of the site as its first device's settings and the site give it. One that cannot be
// opened at the start is taken as lost: tried again as a lost line is, its devices' rounds not
// completed meanwhile, while the other lines poll.
modbus::LineOptions siteLineOptions(const PolledLine& line)
{
    const PolledDevice& first = *line.devices.front();
    modbus::LineOptions options =
        lineOptionsFor(*first.modbus, siteDeviceLine(*line.site, *first.site));
    options.openLater = true;
    return options;
}

// Opens the line with its first device's slave, and attaches it to each of its devices.
void openLine(PolledLine& line)
{
    line.line = std::make_unique<modbus::ModbusLine>(siteLineOptions(line));
    for (PolledDevice* device : line.devices) {
        device->presenter().info(pollingNote(line, *device));
        showWirePlan(device->presenter(), *device->modbus, line.line->options());
        standin::attachModbusLine(device->hosted->device(), line.line.get());
    }
}

// Waits intervalMs, in short steps so that a stop is seen at once.
void waitInterval(int intervalMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(intervalMs);
    while (!stopRequested() && Clock::now() < deadline) {
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::milliseconds(20), deadline - Clock::now()));
    }
}

void pollLine(PolledLine& line, std::optional<int> rounds, int intervalMs)
{
    for (int round = 1; !rounds || round <= *rounds; ++round) {
        if (stopRequested()) break;
        for (PolledDevice* device : line.devices) {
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
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace

std::vector<SiteDeviceRounds> pollSiteLines(const std::string& pluginPath, const SiteFile& site,
                                            const PollingOptions& options,
                                            const SitePresenterFor& presenterFor,
                                            std::ostream& findings)
{
    if (!options.recordDir.empty()) checkOutputFolder("--record", options.recordDir);
    checkSiteBeforeRounds(site, pluginPath, findings);
    std::vector<std::unique_ptr<PolledDevice>> devices;
    std::vector<PolledLine> lines;
    DeviceRouter router;
    const SitePresenters presenters{presenterFor, router, options.recordDir};
    for (const SiteLine& siteLine : site.lines) {
        PolledLine line;
        line.site = &siteLine;
        for (const SiteDevice& siteDevice : siteLine.devices) {
            const HostedDevice* first = devices.empty() ? nullptr : devices.front()->hosted.get();
            devices.push_back(makeDevice(pluginPath, first, siteLine, siteDevice, presenters));
            line.devices.push_back(devices.back().get());
        }
        openLine(line);
        lines.push_back(std::move(line));
    }
    pollLines(lines, options.rounds, options.intervalGiven ? options.intervalMs : site.intervalMs);
    std::vector<SiteDeviceRounds> result;
    result.reserve(devices.size());
    for (const auto& device : devices) result.push_back(device->rounds);
    return result;
}

}  // namespace korvahost
