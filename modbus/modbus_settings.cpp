#include "modbus/modbus_settings.h"

#include <set>

#include "config/settings_keys.h"
#include "modbus/line_speed.h"

namespace modbus {

namespace {

[[noreturn]] void refuse(const std::string& where, const std::string& what)
{
    throw ModbusSettingsError(settings_key::kModbusSetting + where + ": " + what);
}

void refuseUnknownMembers(const Json::Value& object, const std::string& where,
                          const std::set<std::string>& known)
{
    for (const auto& name : object.getMemberNames()) {
        if (known.count(name) == 0) {
            refuse(where, "unknown member \"" + name + "\"");
        }
    }
}

int intMember(const Json::Value& object, const char* name, int fallback, int low, int high,
              const std::string& where)
{
    const Json::Value& value = object[name];
    if (value.isNull()) {
        return fallback;
    }
    if (!value.isInt() || value.asInt() < low || value.asInt() > high) {
        refuse(where, std::string("\"") + name + "\" must be an integer from " +
                          std::to_string(low) + " to " + std::to_string(high));
    }
    return value.asInt();
}

double numberMember(const Json::Value& object, const char* name, double fallback,
                    const std::string& where)
{
    const Json::Value& value = object[name];
    if (value.isNull()) {
        return fallback;
    }
    if (!value.isNumeric()) {
        refuse(where, std::string("\"") + name + "\" must be a number");
    }
    return value.asDouble();
}

// One of a few texts, by its position in `choices`.
template <typename Enum, std::size_t N>
Enum choiceMember(const Json::Value& object, const char* name, Enum fallback,
                  const char* const (&choices)[N], const std::string& where)
{
    const Json::Value& value = object[name];
    if (value.isNull()) {
        return fallback;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (value.isString() && value.asString() == choices[i]) {
            return static_cast<Enum>(i);
        }
    }
    std::string list;
    for (std::size_t i = 0; i < N; ++i) {
        list += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + "\"" + choices[i] + "\"";
    }
    refuse(where, std::string("\"") + name + "\" must be " + list);
}

const char* const kTables[] = {"holding", "input"};
const char* const kTypes[] = {"u16", "s16", "u32", "s32", "f32"};
const char* const kWordOrders[] = {"big", "little"};
const char* const kParities[] = {"N", "E", "O"};

RegisterEntry readEntry(const Json::Value& entry, Json::ArrayIndex index)
{
    std::string where =
        std::string(" ") + settings_key::kRegisters + "[" + std::to_string(index) + "]";
    if (!entry.isObject()) {
        refuse(where, "is not an object");
    }
    if (!entry[settings_key::kKey].isString() || entry[settings_key::kKey].asString().empty()) {
        refuse(where, "needs a " + QuotedKey(settings_key::kKey) + " text");
    }
    RegisterEntry read;
    read.key = entry[settings_key::kKey].asString();
    where += " (\"" + read.key + "\")";
    refuseUnknownMembers(entry, where,
                         SettingKeysUnder({settings_key::kModbusSetting, settings_key::kRegisters,
                                           settings_key::kEachEntry}));
    if (entry[settings_key::kAddress].isNull()) {
        refuse(where, "needs an " + QuotedKey(settings_key::kAddress));
    }
    read.table = choiceMember(entry, settings_key::kTable, RegisterTable::Holding, kTables, where);
    read.type = choiceMember(entry, settings_key::kType, RegisterType::U16, kTypes, where);
    read.wordOrder =
        choiceMember(entry, settings_key::kWordOrder, WordOrder::Big, kWordOrders, where);
    read.address = intMember(entry, settings_key::kAddress, 0, 0, 65536 - read.words(), where);
    read.scale = numberMember(entry, settings_key::kScale, 1.0, where);
    read.offset = numberMember(entry, settings_key::kOffset, 0.0, where);
    if (!entry[settings_key::kUnit].isNull() && !entry[settings_key::kUnit].isString()) {
        refuse(where, QuotedKey(settings_key::kUnit) + " must be a text");
    }
    read.unit = entry[settings_key::kUnit].asString();
    return read;
}

}  // namespace

ModbusSettings readModbusSettings(const Json::Value& modbusSetting)
{
    if (!modbusSetting.isObject()) {
        refuse("", "is not an object");
    }
    refuseUnknownMembers(modbusSetting, "", SettingKeysUnder({settings_key::kModbusSetting}));
    ModbusSettings settings;
    settings.slave = intMember(modbusSetting, settings_key::kSlave, 1, 1, 247, "");
    settings.baud = intMember(modbusSetting, settings_key::kBaud, 9600, 50, 4000000, "");
    if (!isLineBaudRate(settings.baud)) {
        refuse("", QuotedKey(settings_key::kBaud) + " " + std::to_string(settings.baud) +
                       " is not a rate the serial line can be set to: " + lineBaudRatesText());
    }
    settings.parity = "NEO"[static_cast<int>(
        choiceMember(modbusSetting, settings_key::kParity, 0, kParities, ""))];
    settings.timeoutMs = intMember(modbusSetting, settings_key::kTimeoutMs, 500, 1, 60000, "");
    settings.horizonMs =
        intMember(modbusSetting, settings_key::kHorizonMs, 0, 1, kLongestHorizonMs, "");
    settings.maxGap =
        intMember(modbusSetting, settings_key::kMaxGap, 0, 0, kMaxRegistersPerRead - 2, "");
    const Json::Value& registers = modbusSetting[settings_key::kRegisters];
    if (!registers.isNull() && !registers.isArray()) {
        refuse("", QuotedKey(settings_key::kRegisters) + " must be an array");
    }
    std::set<std::string> keys;
    for (Json::ArrayIndex i = 0; i < registers.size(); ++i) {
        RegisterEntry entry = readEntry(registers[i], i);
        if (!keys.insert(entry.key).second) {
            refuse(std::string(" ") + settings_key::kRegisters + "[" + std::to_string(i) + "] (\"" +
                       entry.key + "\")",
                   "the key is used by an earlier entry");
        }
        settings.registers.push_back(entry);
    }
    return settings;
}

std::optional<ModbusSettings> modbusSettingsIn(const Json::Value& settings)
{
    if (!settings.isObject() || !settings.isMember(settings_key::kModbusSetting)) {
        return std::nullopt;
    }
    return readModbusSettings(settings[settings_key::kModbusSetting]);
}

const char* tableName(RegisterTable table)
{
    return kTables[static_cast<int>(table)];
}

}  // namespace modbus
