#pragma once
// Polls one device over a Modbus line round after round, running the commands that come in
// between rounds, until the rounds asked for are done or a stop is requested. Everything runs
// on the calling thread, so the line, the device and its JSON data have one user at a time.

#include <optional>
#include <string>

#include "modbus/modbus_line.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/log/run_presenter.h"
#include "tools/korva-host/polling/command_input.h"
#include "tools/korva-host/polling/host_commands.h"
#include "tools/korva-host/simulator/device_simulator.h"

namespace korvahost {

// What a session's rounds came to.
struct PollingTotals {
    int completed = 0;  // rounds the device completed
    int readings = 0;   // readings stored, over all rounds
};

class PollingSession {
public:
    // Attaches the line to the device for the session's lifetime. The simulator, if any, is
    // what the fault command acts on. Throws std::logic_error when the device was given no
    // register map (HostedDevice::initSetting).
    PollingSession(HostedDevice& hosted, modbus::ModbusLine& line, RunPresenter& presenter,
                   DeviceSimulator* simulator);
    ~PollingSession();
    PollingSession(const PollingSession&) = delete;
    PollingSession& operator=(const PollingSession&) = delete;

    // Polls `rounds` rounds (nothing: until a stop is requested), intervalMs apart.
    PollingTotals run(std::optional<int> rounds, int intervalMs, CommandSource& commands);

    // One command line (see host_commands.h); a line it cannot run is noted and skipped.
    void command(const std::string& line);

private:
    void waitForNextRound(int intervalMs, CommandSource& commands, int round);
    void write(const HostCommand& command);
    int askStatus(IoctlOutcome& outcome);
    void showJson();
    void setFault(const std::string& name);

    HostedDevice& hosted_;
    modbus::ModbusLine& line_;
    RunPresenter& presenter_;
    DeviceSimulator* simulator_;
};

}  // namespace korvahost
