#pragma once
// Polls one device over a Modbus line round after round, running the commands that come in
// between rounds, until the rounds asked for are done or a stop is requested. Everything runs
// on the calling thread, so the line, the device and its JSON data have one user at a time.
//
// The rounds keep their interval: between two rounds the commands run while the interval lasts,
// and at least kCommandsEachGap of them, so that a flood of commands holds the rounds back by no
// more than that many, while a short script given at once still runs at once (a fault and the
// writes it is for). Those that must wait are kept in order for the next gaps, a line saying how
// many wait; while kMaxWaitingCommands wait, no more input is read.

#include <chrono>
#include <cstddef>
#include <deque>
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
    // Commands run between two rounds, however long they take.
    static constexpr int kCommandsEachGap = 8;
    // Commands read and kept for the next gaps at most: some hundred bytes each.
    static constexpr std::size_t kMaxWaitingCommands = 1000;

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
    using Clock = std::chrono::steady_clock;

    void waitForNextRound(int intervalMs, CommandSource& commands, int round);
    // Runs waiting commands, in order, until `deadline`, and at least kCommandsEachGap in each
    // gap (`ran` counts those run in it so far).
    void runWaiting(Clock::time_point deadline, int& ran);
    void write(const HostCommand& command);
    int askStatus(IoctlOutcome& outcome);
    void showJson();
    void setFault(const std::string& name);

    HostedDevice& hosted_;
    modbus::ModbusLine& line_;
    RunPresenter& presenter_;
    DeviceSimulator* simulator_;
    std::deque<std::string> waiting_;  // commands read, not yet run
};

}  // namespace korvahost
