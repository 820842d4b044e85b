#pragma once
// The stand-in SPModbus's polling round: what the unit's host does each round for a device over
// its register map. SPModbus::InitSetting refuses a register map that cannot be polled; the
// program that hosts the device keeps the map, with what its rounds learn of it, as a
// DevicePolling, and hands both to each round.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "host/sp_modbus.h"
#include "modbus/modbus_line.h"
#include "modbus/modbus_settings.h"
#include "modbus/register_reads.h"

namespace standin {

// An answered request and how long the device took to answer it (ModbusLine::lastTurnaroundMs,
// empty where the line cannot tell), and its reply's time after it (ModbusLine::lastReplyMs).
struct AnsweredRequest {
    std::string request;  // "holding 0-1 (temp1, hum1)"
    std::optional<double> turnaroundMs;
    double replyMs = 0;
};

struct RoundOutcome {
    bool completed = false;             // every request answered, and RoundDone called
    int readings = 0;                   // readings stored
    std::vector<std::string> readKeys;  // the keys of those readings, in the order stored
    std::vector<std::string> failures;  // one per failed read: what it read, and why
    // What the round found out once: a register the device refuses, the line lost or back, a
    // reading that cannot be right.
    std::vector<std::string> notices;
    // The keys of readings that cannot be right (plausible_value.h), each named in the notices
    // the first round it is read so.
    std::vector<std::string> doubtful;
    std::vector<AnsweredRequest> answered;
    double elapsedMs = 0;  // the round's time on the line, RoundDone not included
};

// A register entry the device refuses: when to try it alone again, and the rounds till then.
struct Refusal {
    int retryRound = 0;
    int interval = 1;
};

// What the rounds have learnt about a device's register map.
struct PollState {
    int round = 0;
    std::map<std::string, Refusal> refused;  // by key
    modbus::RefusedRegisters refusedGaps;    // refused registers no entry maps
    std::set<std::string> doubted;           // keys named for a reading that cannot be right
};

// A device's register map, as its settings' "modbusSetting" gives it, and what the rounds have
// learnt of it. The host keeps one per device; settings given anew start a new one.
struct DevicePolling {
    explicit DevicePolling(modbus::ModbusSettings map) : settings(std::move(map)) {}
    modbus::ModbusSettings settings;
    PollState learnt;
};

// One polling round over the device's register map: each request's readings are decoded,
// scaled and stored in the JSON data (the address the device handed out with command 803); a
// coil, a discrete input and a bit of a register as true or false. A float or 64-bit value that
// cannot be right (plausible_value.h) is stored as read and named once per key in the notices.
// A failed request calls the device's on_error and stores nothing for its keys; a float that
// decodes to NaN or an infinity, and a reading that scale and offset take beyond a
// single-precision float, is a failed read of its entry, and its key is taken out of the JSON
// data. The round is completed with RoundDone only when nothing failed.
//
// A request the device answers with exception 02 or 03 (illegal data address or value) is
// split in halves and read again in the same round, down to the entry it refuses. That entry is
// reported once, taken out of the JSON data and left out of the rounds; it is tried alone
// again after 1, 2, 4, ... up to 64 rounds and rejoins once it is answered. A refused register
// in a gap read across ("maxGap") is never read across again.
RoundOutcome pollRound(SPModbus& device, DevicePolling& polling, modbus::ModbusLine& line,
                       Json::Value& jsonData);

}  // namespace standin
