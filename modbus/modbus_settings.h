#pragma once
// The host's own part of a device's settings: how to poll it over Modbus RTU.
//   "modbusSetting": {"slave": 1, "baud": 9600, "parity": "N", "stopBits": 1, "timeoutMs": 500,
//     "horizonMs": 10000, "maxGap": 0,
//     "registers": [{"key": "temp1", "table": "holding" | "input" | "coil" | "discrete",
//                    "address": 0,
//                    "type": "u16" | "s16" | "u32" | "s32" | "f32" | "u64" | "s64" | "f64",
//                    "bit": 0 to 15, "byteOrder": "ABCD" | "CDAB" | "BADC" | "DCBA",
//                    "wordOrder": "big" | "little", "scale": 1, "offset": 0,
//                    "unit": "°C"}]}
// Every member but a register's "key" and "address" may be left out (the values above, with
// "holding", "u16" and "ABCD", are the defaults, "horizonMs" 20 x timeoutMs at least; a "unit" only
// labels drawings). A coil, a discrete input and a "bit" of a register are read as true or false
// (entry_layout.h says what goes with what). "baud" must be a rate the serial line can be set to;
// "maxGap" lets one request read across up to that many unmapped registers or bits.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/value.h>

#include "modbus/byte_order.h"
#include "modbus/frame_timing.h"

namespace modbus {

// Modbus allows at most 125 registers, or 2000 coils or discrete inputs, in one read request.
constexpr int kMaxRegistersPerRead = 125;
constexpr int kMaxBitsPerRead = 2000;
// "horizonMs" at most: an hour.
constexpr int kLongestHorizonMs = 3600000;

// Holding and input registers (functions 03 and 04), coils and discrete inputs (01 and 02).
enum class RegisterTable { Holding, Input, Coil, Discrete };
enum class RegisterType { U16, S16, U32, S32, F32, U64, S64, F64 };
enum class WordOrder { Big, Little };  // Big: the high word at the lower address

// Whether the table's items are bits: coils and discrete inputs.
inline bool isBitTable(RegisterTable table)
{
    return table == RegisterTable::Coil || table == RegisterTable::Discrete;
}
// How many the table gives one read request.
inline int maxPerRead(RegisterTable table)
{
    return isBitTable(table) ? kMaxBitsPerRead : kMaxRegistersPerRead;
}
// The registers a value of the type takes: 1, 2 or 4.
int typeWords(RegisterType type);
bool isFloatType(RegisterType type);

struct RegisterEntry {
    std::string key;  // where the reading is stored in the device's JSON data
    RegisterTable table = RegisterTable::Holding;
    int address = 0;
    RegisterType type = RegisterType::U16;
    int bit = -1;  // 0 to 15: only that bit of the register, read as true or false
    ByteOrder byteOrder = ByteOrder::ABCD;
    double scale = 1.0;  // reading = raw value * scale + offset
    double offset = 0.0;
    std::string unit;  // of the scaled reading, for people: "°C"; may be empty

    // Whether the reading is true or false: a coil, a discrete input or a bit of a register.
    bool isBit() const { return bit >= 0 || isBitTable(table); }
    // The addresses it takes in its table: its registers, or one coil or discrete input.
    int words() const { return isBit() ? 1 : typeWords(type); }
};

struct ModbusSettings {
    int slave = 1;
    int baud = 9600;
    char parity = 'N';  // 'N', 'E' or 'O'
    int stopBits = 1;   // 1 or 2
    int timeoutMs = 500;
    // How long a timed-out request's late reply is waited for; 0: the line's default, 20 x
    // timeoutMs or 10 s, whichever is longer (modbus/owed_replies.h).
    int horizonMs = 0;
    int maxGap = 0;  // unmapped registers one request may read across
    std::vector<RegisterEntry> registers;

    SerialFormat format() const { return {baud, parity, stopBits}; }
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

const char* tableName(RegisterTable table);  // "holding", "input", "coil" or "discrete"
const char* typeName(RegisterType type);     // "u16" ...
std::string aTypeName(RegisterType type);    // "a u16", "an s16", "an f32", as a message says it

}  // namespace modbus
