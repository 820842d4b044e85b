#pragma once
// What `run` and the demo share: read the settings file, make the device and give it its
// settings, open the line (to the simulated device with --simulate) and poll.

#include <string>

#include <json/value.h>

#include "host/sp_modbus.h"

#include "tools/korva-host/command_line.h"
#include "tools/korva-host/plugin_output.h"
#include "tools/korva-host/run/command_input.h"
#include "tools/korva-host/run/polling_session.h"
#include "tools/korva-host/run/run_presenter.h"

namespace korvahost {

// The settings file as JSON; throws std::runtime_error naming it when it cannot be read or is
// not JSON.
Json::Value readSettingsFile(const std::string& path);

// The host-side parts of the settings that the unit's host keeps for a device ("aoSettings"),
// and the data id of --data-id.
void applyHostSettings(SPModbus& device, const Json::Value& settings, const RunOptions& options);

// Throws std::runtime_error naming the file, the setting or the line that cannot be used.
PollingTotals pollSite(const std::string& pluginPath, const RunOptions& options,
                       RunPresenter& presenter, CommandSource& commands);

// Exit status of run when it ended without a completed round, or without a single reading.
constexpr int kNoRoundCompleted = 3;

// korva-host run: standard input gives the commands; the readable log (or the trace) goes to
// standard output, with a summary at the end. Returns the exit status: 0, or
// kNoRoundCompleted.
int runCommand(const std::string& pluginPath, const RunOptions& options);

}  // namespace korvahost
