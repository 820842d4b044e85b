#pragma once
// The stand-in SPModbus's polling. SPModbus::InitSetting reads the device's register map from
// "modbusSetting"; a program that attaches a ModbusLine to the device then makes its register
// writes go out on that line (the reply reaching process_payload), and runs polling rounds.
// Without an attached line, writes are only reported, as before.

#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "host/sp_modbus.h"
#include "modbus/modbus_line.h"
#include "modbus/modbus_settings.h"

namespace standin {

// The register map the device's last InitSetting read, or nullptr if its settings had no
// "modbusSetting".
const modbus::ModbusSettings* modbusSettingsOf(const SPModbus& device);

// From now on the device's register writes go out on this line; nullptr detaches. The line
// must stay alive while it is attached.
void attachModbusLine(SPModbus& device, modbus::ModbusLine* line);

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
    // What the round found out once: a register the device refuses, the line lost or back.
    std::vector<std::string> notices;
    std::vector<AnsweredRequest> answered;
    double elapsedMs = 0;  // the round's time on the line, RoundDone not included
};

// One polling round over the device's register map: each request's readings are decoded,
// scaled and stored in the JSON data (the address the device handed out with command 803).
// A failed request calls the device's on_error and stores nothing for its keys; a float that
// decodes to NaN or an infinity, and a reading that scale and offset take beyond a
// single-precision float, is a failed read of its entry, and its key is taken out of the JSON
// data. The round is completed with RoundDone only when nothing failed.
//
// A request the device answers with exception 02 or 03 (illegal data address or value) is
// split in halves and read again in the same round, down to the entry it refuses. That entry is
// reported once, taken out of the JSON data and left out of the rounds; it is tried alone
// again after 1, 2, 4, ... up to 64 rounds and rejoins once it is answered. A refused register
// in a gap read across ("maxGap") is never read across again. Throws std::logic_error if the
// device has no register map.
RoundOutcome pollRound(SPModbus& device, modbus::ModbusLine& line, Json::Value& jsonData);

// Called by SPModbus itself: InitSetting stores the map, the destructor forgets the device, the
// register writes use the attached line.
void storeModbusSettings(const SPModbus& device, const modbus::ModbusSettings& settings);
void forgetModbusDevice(const SPModbus& device);
modbus::ModbusLine* attachedLine(const SPModbus& device);

}  // namespace standin
