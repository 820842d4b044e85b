#pragma once
// A round whose readings are given (a script's round step, a recorded row, a test's round),
// completed as the host completes a polled one: the readings are stored in the device's JSON
// data; a NaN or an infinity is a failed read of its key, which is taken out of the data and
// reported to the device with on_error; RoundDone is called only when nothing failed.

#include <json/value.h>

#include "host/standin/modbus_polling.h"
#include "tools/korva-host/hosting/hosted_device.h"

namespace korvahost {

// The outcome names each failed read "KEY: nan, not a reading".
standin::RoundOutcome completeRound(HostedDevice& hosted, const Json::Value& readings);

}  // namespace korvahost
