#pragma once
// The host's own part of a device's settings: how to poll it over Modbus RTU.
//   "modbusSetting": {"slave": 1, "baud": 9600, "parity": "N", "timeoutMs": 500,
//     "horizonMs": 10000, "maxGap": 0,
//     "registers": [{"key": "temp1", "table": "holding" | "input", "address": 0,
//                    "type": "u16" | "s16" | "u32" | "s32" | "f32",
//                    "wordOrder": "big" | "little", "scale": 1, "offset": 0,
//                    "unit": "°C"}]}
// Every member but a register's "key" and "address" may be left out (the values above, with
// "holding", "u16" and "big", are the defaults, "horizonMs" 20 x timeoutMs at least; a "unit" only
// labels drawings). "baud" must be a rate the serial line can be set to; "maxGap" lets one request
// read across up to that many unmapped registers.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/value.h>

namespace modbus {

// Modbus allows at most 125 registers in one read request.
constexpr int kMaxRegistersPerRead = 125;
// "horizonMs" at most: an hour.
constexpr int kLongestHorizonMs = 3600000;

enum class RegisterTable { Holding, Input };
enum class RegisterType { U16, S16, U32, S32, F32 };
enum class WordOrder { Big, Little };  // Big: the high word at the lower address

struct RegisterEntry {
    std::string key;  // where the reading is stored in the device's JSON data
    RegisterTable table = RegisterTable::Holding;
    int address = 0;
    RegisterType type = RegisterType::U16;
    WordOrder wordOrder = WordOrder::Big;
    double scale = 1.0;  // reading = raw value * scale + offset
    double offset = 0.0;
    std::string unit;  // of the scaled reading, for people: "°C"; may be empty

    int words() const { return type == RegisterType::U16 || type == RegisterType::S16 ? 1 : 2; }
};

struct ModbusSettings {
    int slave = 1;
    int baud = 9600;
    char parity = 'N';  // 'N', 'E' or 'O'
    int timeoutMs = 500;
    // How long a timed-out request's late reply is waited for; 0: the line's default, 20 x
    // timeoutMs or 10 s, whichever is longer (modbus/owed_replies.h).
    int horizonMs = 0;
    int maxGap = 0;  // unmapped registers one request may read across
    std::vector<RegisterEntry> registers;
};

// Settings that cannot be polled; the message names the member or register entry.
class ModbusSettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the value of "modbusSetting". Throws ModbusSettingsError.
ModbusSettings readModbusSettings(const Json::Value& modbusSetting);

// The "modbusSetting" of a device's settings, as the host reads it at InitSetting; nothing when
// the settings have none. Throws ModbusSettingsError.
std::optional<ModbusSettings> modbusSettingsIn(const Json::Value& settings);

const char* tableName(RegisterTable table);

}  // namespace modbus
