#pragma once
// What run and each device of a site file go through before the first round, in one place:
// the device given its settings as the unit's host gives them, its readings shown by its
// presenter (and recorded with --record), and the plan of its requests told.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <json/value.h>

#include "modbus/line_options.h"
#include "modbus/modbus_settings.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/log/run_presenter.h"
#include "tools/korva-host/polling/readings_recorder.h"

namespace korvahost {

// Where a device's settings come from and where it runs.
struct GivenSettings {
    std::string name;  // a site's device, named before messages; empty for run
    std::string settingsPath;
    std::string workdir;                  // whose ./ini/ the plug-in searches
    std::optional<std::uint32_t> dataId;  // nothing: the plug-in's
};

// Gives the device its settings as the unit's host does: the host's own parts of them, then
// InitSetting in the working folder, where `beforeInit` runs first if given. Returns the
// device's register map. Throws std::runtime_error naming the settings file (after the device's
// name): "meter-1: settings meter-1.json: WHAT", also when the settings have no
// "modbusSetting": nothing to poll.
const modbus::ModbusSettings& giveSettings(HostedDevice& hosted, const Json::Value& settings,
                                           const GivenSettings& given,
                                           const std::function<void()>& beforeInit = {});
// The same with the settings read from their file, which may fail in the same way;
// `beforeInit` is given the settings read.
const modbus::ModbusSettings& giveSettings(
    HostedDevice& hosted, const GivenSettings& given,
    const std::function<void(const Json::Value&)>& beforeInit = {});

// The device's readings, shown by its presenter and with --record DIR recorded as DIR/NAME.csv.
class ShownReadings {
public:
    // Throws std::runtime_error when the recording cannot be written (readings_recorder.h).
    ShownReadings(RunPresenter& presenter, HostedDevice& hosted,
                  const modbus::ModbusSettings& modbus, const std::string& recordDir,
                  const std::string& name);
    ShownReadings(const ShownReadings&) = delete;
    ShownReadings& operator=(const ShownReadings&) = delete;

    // The presenter to give the device's rounds to.
    RunPresenter& presenter() { return recorded_ ? *recorded_ : presenter_; }

private:
    RunPresenter& presenter_;
    std::optional<ReadingsRecorder> recorder_;
    std::optional<RecordingPresenter> recorded_;
};

// "4 registers in 3 requests": a round of the device as planned.
std::string plannedRequests(const modbus::ModbusSettings& modbus);
// On a serial line, the planned wire time of the device's round, before the first.
void showWirePlan(RunPresenter& presenter, const modbus::ModbusSettings& modbus,
                  const modbus::LineOptions& line);

}  // namespace korvahost
