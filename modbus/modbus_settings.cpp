/*
 * Turns the JSON value of a device's Modbus setting into a ModbusSettings, throwing at the first
 * member that does not fit, so a caller gets complete settings or none. readModbusSettings takes
 * the members of the line first, then passes each array element to readEntry, which has its layout
 * decided by takeLayout before it reads the address. The small readers of one member share a rule:
 * absent or null gives the fallback, anything else must fit. The text tables serve both
 * directions, from text to enumerator here and back again in the name functions.
 */
#include "modbus/modbus_settings.h"

#include <set>

#include "config/settings_keys.h"
#include "modbus/entry_layout.h"
#include "modbus/line_speed.h"

namespace modbus {

namespace {

// `where` is empty for the setting itself or brings its own leading space. Being noreturn lets
// choiceMember end on a call to it without returning a value.
[[noreturn]] void refuse(const std::string& where, const std::string& what)
{
    throw ModbusSettingsError(settings_key::kModbusSetting + where + ": " + what);
}

// Without this a misspelt member would go unnoticed and its default would apply.
void refuseUnknownMembers(const Json::Value& object, const std::string& where,
                          const std::set<std::string>& known)
{
    for (const auto& name : object.getMemberNames()) {
        if (known.count(name) == 0) {
            refuse(where, "unknown member \"" + name + "\"");
        }
    }
}

// The fallback is not checked against the range, so a caller can pass one outside it to mark an
// absent member.
int intMember(const Json::Value& object, const char* name, int fallback, int low, int high,
              const std::string& where)
{
    const Json::Value& value = object[name];
    if (value.isNull()) {
        return fallback;
    }
    // isInt comes first because asInt throws on a value that does not fit an int.
    if (!value.isInt() || value.asInt() < low || value.asInt() > high) {
        // A range of two values reads as a choice: 1 and 2 give "1 or 2", 1 and 247 give "an
        // integer from 1 to 247".
        const std::string range = high == low + 1
                                      ? std::to_string(low) + " or "
                                      : "an integer from " + std::to_string(low) + " to ";
        refuse(where, std::string("\"") + name + "\" must be " + range + std::to_string(high));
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
            // The position becomes the enumerator: "little", at index 1 of kWordOrders, gives
            // WordOrder::Little.
            return static_cast<Enum>(i);
        }
    }
    std::string list;
    for (std::size_t i = 0; i < N; ++i) {
        // Three choices come out as "N", "E" or "O", each in quotes.
        list += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + "\"" + choices[i] + "\"";
    }
    refuse(where, std::string("\"") + name + "\" must be " + list);
}

// The order of the first three tables must follow the enumerators in modbus_settings.h, and that
// of kParities the letters "NEO" in readModbusSettings, since positions are converted without a
// check.
const char* const kTables[] = {"holding", "input", "coil", "discrete"};
const char* const kTypes[] = {"u16", "s16", "u32", "s32", "f32", "u64", "s64", "f64"};
const char* const kWordOrders[] = {"big", "little"};
const char* const kParities[] = {"N", "E", "O"};

// A member the entry gives, or nothing.
template <typename Enum, std::size_t N>
std::optional<Enum> givenChoice(const Json::Value& entry, const char* name,
                                const char* const (&choices)[N], const std::string& where)
{
    // Keeps an absent member apart from one given with its default value, a difference
    // choiceMember alone would lose.
    if (entry[name].isNull()) return std::nullopt;
    return choiceMember(entry, name, Enum{}, choices, where);
}

// Table, type, bit and byte order, by the rules of entry_layout.h.
void readLayout(const Json::Value& entry, const std::string& where, RegisterEntry& read)
{
    LayoutGiven given;
    given.table = choiceMember(entry, settings_key::kTable, RegisterTable::Holding, kTables, where);
    given.type = givenChoice<RegisterType>(entry, settings_key::kType, kTypes, where);
    if (!entry[settings_key::kBit].isNull()) {
        given.bit = intMember(entry, settings_key::kBit, 0, 0, 15, where);
    }
    given.wordOrder = givenChoice<WordOrder>(entry, settings_key::kWordOrder, kWordOrders, where);
    const Json::Value& byteOrder = entry[settings_key::kByteOrder];
    if (!byteOrder.isNull()) {
        // Not a text: refused as a name of no order.
        given.byteOrder = byteOrder.isString() ? byteOrder.asString() : std::string();
    }
    const bool scale = !entry[settings_key::kScale].isNull();
    // Either member makes the entry scaled; if both are given, a refusal names the scale.
    given.scaled = scale || !entry[settings_key::kOffset].isNull();
    const LayoutNames names{QuotedKey(settings_key::kType), QuotedKey(settings_key::kBit),
                            QuotedKey(settings_key::kWordOrder),
                            QuotedKey(settings_key::kByteOrder),
                            QuotedKey(scale ? settings_key::kScale : settings_key::kOffset)};
    const std::string refusal = takeLayout(given, names, read);
    if (!refusal.empty()) {
        refuse(where, refusal);
    }
}

RegisterEntry readEntry(const Json::Value& entry, Json::ArrayIndex index)
{
    std::string where =
        std::string(" ") + settings_key::kRegisters + "[" + std::to_string(index) + "]";
    if (!entry.isObject()) {
        refuse(where, "is not an object");
    }
    // The key is checked before the other members because every later message names the entry by
    // it as well as by its index.
    if (!entry[settings_key::kKey].isString() || entry[settings_key::kKey].asString().empty()) {
        refuse(where, "needs a " + QuotedKey(settings_key::kKey) + " text");
    }
    RegisterEntry read;
    read.key = entry[settings_key::kKey].asString();
    where += " (\"" + read.key + "\")";
    refuseUnknownMembers(entry, where,
                         SettingKeysUnder({settings_key::kModbusSetting, settings_key::kRegisters,
                                           settings_key::kEachEntry}));
    // intMember would read a missing address as 0, so absence has to be refused here.
    if (entry[settings_key::kAddress].isNull()) {
        refuse(where, "needs an " + QuotedKey(settings_key::kAddress));
    }
    readLayout(entry, where, read);
    // Must follow readLayout, since words() depends on the table, type and bit. The whole value
    // has to lie within 0 to 65535: an f64 takes 4 registers, so its highest address is 65532,
    // while a u16 may sit at 65535.
    read.address = intMember(entry, settings_key::kAddress, 0, 0, 65536 - read.words(), where);
    read.scale = numberMember(entry, settings_key::kScale, 1.0, where);
    read.offset = numberMember(entry, settings_key::kOffset, 0.0, where);
    if (!entry[settings_key::kUnit].isNull() && !entry[settings_key::kUnit].isString()) {
        refuse(where, QuotedKey(settings_key::kUnit) + " must be a text");
    }
    // A null value converts to an empty text, so an absent unit ends up empty.
    read.unit = entry[settings_key::kUnit].asString();
    return read;
}

}  // namespace

ModbusSettings readModbusSettings(const Json::Value& modbusSetting)
{
    // Comes first because JsonCpp's lookups by member name fail on a value that is not an object.
    if (!modbusSetting.isObject()) {
        refuse("", "is not an object");
    }
    refuseUnknownMembers(modbusSetting, "", SettingKeysUnder({settings_key::kModbusSetting}));
    ModbusSettings settings;
    settings.slave = intMember(modbusSetting, settings_key::kSlave, 1, 1, 247, "");
    settings.baud = intMember(modbusSetting, settings_key::kBaud, 9600, 50, 4000000, "");
    // The range above is only a coarse bound; a number inside it may still be no rate of the line.
    if (!isLineBaudRate(settings.baud)) {
        refuse("", QuotedKey(settings_key::kBaud) + " " + std::to_string(settings.baud) +
                       " is not a rate the serial line can be set to: " + lineBaudRatesText());
    }
    // Parity has no enum, so the choice is read as an int and picks the letter: "E" is at index 1
    // and gives 'E', an absent member gives index 0, 'N'.
    settings.parity = "NEO"[static_cast<int>(
        choiceMember(modbusSetting, settings_key::kParity, 0, kParities, ""))];
    settings.stopBits = intMember(modbusSetting, settings_key::kStopBits, 1, 1, 2, "");
    settings.timeoutMs = intMember(modbusSetting, settings_key::kTimeoutMs, 500, 1, 60000, "");
    // Absent gives 0, which stands for the line's default; a 0 written in the settings is below
    // the range and is refused.
    settings.horizonMs =
        intMember(modbusSetting, settings_key::kHorizonMs, 0, 1, kLongestHorizonMs, "");
    // A request that reads across a gap needs at least one wanted register on each side: 1 + 123 +
    // 1 makes the 125 allowed.
    settings.maxGap =
        intMember(modbusSetting, settings_key::kMaxGap, 0, 0, kMaxRegistersPerRead - 2, "");
    // An absent list is null with size 0, so the loop below does not run and the settings simply
    // have no registers.
    const Json::Value& registers = modbusSetting[settings_key::kRegisters];
    if (!registers.isNull() && !registers.isArray()) {
        refuse("", QuotedKey(settings_key::kRegisters) + " must be an array");
    }
    std::set<std::string> keys;
    for (Json::ArrayIndex i = 0; i < registers.size(); ++i) {
        RegisterEntry entry = readEntry(registers[i], i);
        // insert reports false for a key already present. Readings are stored by key, so two
        // entries with the same one would collide; the later entry is the one named.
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
    // Only a missing member means no Modbus setting. One that is present but null goes on to
    // readModbusSettings and is refused as not an object.
    if (!settings.isObject() || !settings.isMember(settings_key::kModbusSetting)) {
        return std::nullopt;
    }
    return readModbusSettings(settings[settings_key::kModbusSetting]);
}

const char* tableName(RegisterTable table)
{
    return kTables[static_cast<int>(table)];
}

const char* typeName(RegisterType type)
{
    return kTypes[static_cast<int>(type)];
}

std::string aTypeName(RegisterType type)
{
    const std::string name = typeName(type);
    // The article follows the spoken letter: "a u16", but "an s16" and "an f32".
    return (name[0] == 'u' ? "a " : "an ") + name;
}

int typeWords(RegisterType type)
{
    switch (type) {
        case RegisterType::U16:
        case RegisterType::S16:
            return 1;
        case RegisterType::U32:
        case RegisterType::S32:
        case RegisterType::F32:
            return 2;
        case RegisterType::U64:
        case RegisterType::S64:
        case RegisterType::F64:
            // The 64-bit types leave the switch for the return of 4 below. With no default case, a
            // compiler can warn when a new enumerator is not handled.
            break;
    }
    return 4;
}

bool isFloatType(RegisterType type)
{
    return type == RegisterType::F32 || type == RegisterType::F64;
}

}  // namespace modbus
