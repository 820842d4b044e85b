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

// The replies of a device that came after timeoutMs (RTU: while they were still owed).
struct LateReplies {
    int count = 0;
    double latestMs = 0;  // the latest, after its request
    int timeoutMs = 0;    // the line's
    int holdingMs = 0;    // a timeoutMs that would hold them: twice the latest
};

struct RoundOutcome {
    bool completed = false;             // every request answered, and RoundDone called
    int readings = 0;                   // readings stored
    std::vector<std::string> readKeys;  // the keys of those readings, in the order stored
    std::vector<std::string> failures;  // one per failed read: what it read, and why
    // Readings the round read but did not publish, by key, and why: the line was out of step,
    // so a reply may have been another request's.
    std::vector<std::string> withheld;
    std::string withheldWhy;
    LateReplies late;  // so far, when the device has given any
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

// What the rounds have learnt about a device's register map, and about its silence.
struct PollState {
    int round = 0;
    std::map<std::string, Refusal> refused;  // by key
    modbus::RefusedRegisters refusedGaps;    // refused registers no entry maps
    std::set<std::string> doubted;           // keys named for a reading that cannot be right
    // Rounds in a row the device was asked and gave no reply, and the round it is asked again.
    int silentRounds = 0;
    int silentSince = 0;  // the first of those rounds
    int askedAgain = 0;
    long repliesSeen = 0;  // the line's replies from the device when its last round ended
    int lateNamed = 0;     // late replies when the log last named them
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
// Each reading is published (stored in the JSON data, counted in readKeys) only once the round
// is known to be in step (ModbusLine::confirmRound); a round found out of step publishes none
// and names them in `withheld`. After a request times out the device's other requests that
// round are not sent; a device silent for a round is asked again after 1, 2, 4, then every 8
// rounds, and every round again from its first reply. A device whose replies come after
// timeoutMs is named once they keep coming, with what they took and the timeoutMs that would
// hold them.
//
// A request the device answers with exception 02 or 03 (illegal data address or value) is
// split in halves and read again in the same round, down to the entry it refuses. That entry is
// reported once, taken out of the JSON data and left out of the rounds; it is tried alone
// again after 1, 2, 4, ... up to 64 rounds and rejoins once it is answered. A refused register
// in a gap read across ("maxGap") is never read across again.
RoundOutcome pollRound(SPModbus& device, DevicePolling& polling, modbus::ModbusLine& line,
                       Json::Value& jsonData);

}  // namespace standin
