#pragma once
// The stand-in SPModbus's polling. SPModbus::InitSetting reads the device's register map from
// "modbusSetting"; a program that attaches a ModbusLine to the device then makes its register
// writes go out on that line (the reply reaching process_payload), and runs polling rounds.
// Without an attached line, writes are only reported, as before.

#include <string>
#include <vector>

#include <json/value.h>

#include "host/sp_modbus.h"
#include "host/standin/modbus_line.h"
#include "host/standin/modbus_settings.h"

namespace standin {

// The register map the device's last InitSetting read, or nullptr if its settings had no
// "modbusSetting".
const ModbusSettings* modbusSettingsOf(const SPModbus& device);

// From now on the device's register writes go out on this line; nullptr detaches. The line
// must stay alive while it is attached.
void attachModbusLine(SPModbus& device, ModbusLine* line);

struct RoundOutcome {
    bool completed = false;             // every request answered, and RoundDone called
    int readings = 0;                   // readings stored
    std::vector<std::string> failures;  // one per failed request: what it read, and why
};

// One polling round over the device's register map: each request's readings are decoded,
// scaled and stored in the JSON data (the address the device handed out with command 803).
// A failed request calls the device's on_error and stores nothing for its keys; the round is
// completed with RoundDone only when every request was answered. Throws std::logic_error if the
// device has no register map.
RoundOutcome pollRound(SPModbus& device, ModbusLine& line, Json::Value& jsonData);

// Called by SPModbus itself: InitSetting stores the map, the destructor forgets the device, the
// register writes use the attached line.
void storeModbusSettings(const SPModbus& device, const ModbusSettings& settings);
void forgetModbusDevice(const SPModbus& device);
ModbusLine* attachedLine(const SPModbus& device);

}  // namespace standin
