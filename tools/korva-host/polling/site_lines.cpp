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

#include "host/standin/host_observer.h"
#include "host/standin/modbus_polling.h"
#include "modbus/modbus_line.h"
#include "modbus/pseudo_terminal.h"
#include "modbus/register_reads.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/hosting/in_folder.h"
#include "tools/korva-host/polling/command_input.h"
#include "tools/korva-host/polling/readings_recorder.h"
#include "tools/korva-host/settings/settings_file.h"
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

struct PolledDevice {
    const SiteDevice* site = nullptr;
    std::unique_ptr<HostedDevice> hosted;
    RunPresenter* presenter = nullptr;
    std::optional<ReadingsRecorder> recorder;
    std::optional<RecordingPresenter> recorded;
    int slave = 1;
    SiteDeviceRounds rounds;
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

// Gives the device its settings as the unit's host does, in the device's working folder.
void giveSettings(PolledDevice& polled)
{
    const SiteDevice& device = *polled.site;
    SPModbus& object = polled.hosted->device();
    try {
        const Json::Value settings = readSettingsFile(device.settingsPath);
        RunOptions hostPart;
        hostPart.dataId = device.dataId;
        applyHostSettings(object, settings, hostPart);
        InFolder inWorkdir(device.workdir);
        object.InitSetting(settings);
    } catch (const std::exception& e) {
        throw std::runtime_error(device.name + ": settings " + device.settingsPath + ": " +
                                 e.what());
    }
    const modbus::ModbusSettings* modbus = standin::modbusSettingsOf(object);
    if (modbus == nullptr) {
        throw std::runtime_error(device.name + ": settings " + device.settingsPath +
                                 " have no \"modbusSetting\": nothing to poll");
    }
    polled.slave = device.slave.value_or(modbus->slave);
}

std::string pollingNote(const PolledLine& line, const PolledDevice& device)
{
    const modbus::ModbusSettings& modbus = *standin::modbusSettingsOf(device.hosted->device());
    const modbus::LineOptions& options = line.line->options();
    const std::string rate = options.tcp.empty() ? ", " + std::to_string(options.baud) +
                                                       " baud, parity " + options.parity
                                                 : "";
    return "polling on " + line.site->name + " (" + line.line->name() + "): slave " +
           std::to_string(device.slave) + rate + "; " + std::to_string(modbus.registers.size()) +
           " registers in " +
           std::to_string(modbus::planReads(modbus.registers, modbus.maxGap).size()) + " requests";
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
            device->presenter->roundStarted(round);
            const standin::RoundOutcome outcome = standin::pollRound(
                device->hosted->device(), *line.line, device->hosted->jsonData());
            for (const std::string& notice : outcome.notices) device->presenter->note(notice);
            device->presenter->roundEnded(round, outcome);
            ++(outcome.completed ? device->rounds.completed : device->rounds.notCompleted);
            device->rounds.readings += outcome.readings;
        }
        if (rounds && round == *rounds) break;
        waitInterval(intervalMs);
    }
}

}  // namespace

std::vector<SiteDeviceRounds> pollSiteLines(const std::string& pluginPath, const SiteFile& site,
                                            const RunOptions& options,
                                            const SitePresenterFor& presenterFor,
                                            std::ostream& findings)
{
    checkSiteBeforeRounds(site, pluginPath, findings);
    std::vector<std::unique_ptr<PolledDevice>> devices;
    std::vector<PolledLine> lines;
    DeviceRouter router;
    for (const SiteLine& siteLine : site.lines) {
        PolledLine line;
        line.site = &siteLine;
        for (const SiteDevice& siteDevice : siteLine.devices) {
            auto polled = std::make_unique<PolledDevice>();
            polled->site = &siteDevice;
            polled->rounds.name = siteDevice.name;
            // One provider, as the unit's host has: create() once per device.
            polled->hosted = devices.empty() ? std::make_unique<HostedDevice>(pluginPath)
                                             : std::make_unique<HostedDevice>(
                                                   pluginPath, *devices.front()->hosted);
            polled->presenter = &presenterFor(siteLine, siteDevice);
            router.route(&polled->hosted->device(), polled->presenter->hostObserver());
            giveSettings(*polled);
            polled->presenter->readingsFrom(
                polled->hosted->jsonData(),
                registerKeys(*standin::modbusSettingsOf(polled->hosted->device())));
            if (!options.recordDir.empty()) {
                polled->recorder.emplace(
                    recordingPath(options.recordDir, siteDevice.name),
                    registerKeys(*standin::modbusSettingsOf(polled->hosted->device())));
                polled->recorded.emplace(*polled->presenter, *polled->recorder,
                                         polled->hosted->jsonData());
                polled->presenter = &*polled->recorded;
            }
            line.devices.push_back(polled.get());
            devices.push_back(std::move(polled));
        }
        modbus::LineOptions serial;
        serial.device = siteLine.serial;
        serial.baud = siteLine.baud;
        serial.parity = siteLine.parity;
        serial.slave = line.devices.front()->slave;
        serial.timeoutMs = siteLine.timeoutMs;
        // A pseudo-terminal carries a reply at once (see site_polling.cpp).
        serial.repliesTakeWireTime =
            siteLine.tcp.empty() && !modbus::isPseudoTerminal(siteLine.serial);
        serial.tcp = siteLine.tcp;
        line.line = std::make_unique<modbus::ModbusLine>(serial);
        for (PolledDevice* device : line.devices) {
            const modbus::ModbusSettings& modbus =
                *standin::modbusSettingsOf(device->hosted->device());
            device->presenter->note(pollingNote(line, *device));
            if (siteLine.tcp.empty()) {
                device->presenter->wirePlanned(
                    modbus::wireTimeMs(modbus::planReads(modbus.registers, modbus.maxGap),
                                       serial.baud, serial.parity));
            }
            standin::attachModbusLine(device->hosted->device(), line.line.get());
        }
        lines.push_back(std::move(line));
    }
    const int intervalMs = options.intervalGiven ? options.intervalMs : site.intervalMs;
    std::vector<std::exception_ptr> failures(lines.size());
    {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            threads.emplace_back([&lines, &failures, &options, intervalMs, i] {
                try {
                    pollLine(lines[i], options.rounds, intervalMs);
                } catch (...) {
                    failures[i] = std::current_exception();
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
    std::vector<SiteDeviceRounds> result;
    result.reserve(devices.size());
    for (const auto& device : devices) result.push_back(device->rounds);
    return result;
}

}  // namespace korvahost
