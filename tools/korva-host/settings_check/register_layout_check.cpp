// "modbusSetting": what an entry's value is, where the register map gives more than a 16-bit
// number or the two words of a 32-bit one: a coil, a discrete input or a bit of a register,
// stored as true or false, and what the working mode makes of it; a 64-bit value or a
// "byteOrder", with the bytes each register carries.

#include <string>

#include "config/settings_keys.h"
#include "config/working_mode_setting.h"
#include "modbus/entry_layout.h"
#include "tools/korva-host/settings_check/settings_check_parts.h"

namespace korvahost::check {

namespace {

// What the working mode's rounds make of a reading that is true or false.
std::string boolInMode(int mode)
{
    switch (mode) {
        case kSignalMapMode:
            return "working mode 1 hands it to the host's threshold check and analog reports as 1 "
                   "or 0 when the signal map names it";
        case kThresholdLevelMode:
            return "working mode 5's levels skip it (not a number): no alarm of it is ever raised";
        default:
            return "working mode " + std::to_string(mode) + " evaluates no reading";
    }
}

std::string bitText(const modbus::RegisterEntry& entry)
{
    const std::string address = std::to_string(entry.address);
    if (modbus::isBitTable(entry.table)) {
        return std::string(modbus::tableName(entry.table)) + " " + address + " is one bit (" +
               (entry.table == modbus::RegisterTable::Coil ? "function 01" : "function 02") + ")";
    }
    return "bit " + std::to_string(entry.bit) + " of " + modbus::tableName(entry.table) + " " +
           address + " (0 the lowest)";
}

// "holding 20-23 is a u64 in byte order GHEFCDAB: 20 carries its bytes G H, 21 E F, ...".
std::string orderText(const modbus::RegisterEntry& entry)
{
    const int words = modbus::typeWords(entry.type);
    const std::string name = modbus::byteOrderName(entry.byteOrder, words);
    std::string text = std::string(modbus::tableName(entry.table)) + " " +
                       std::to_string(entry.address) + "-" +
                       std::to_string(entry.address + words - 1) + " is " +
                       modbus::aTypeName(entry.type) + " in byte order " + name + ": ";
    for (int i = 0; i < words; ++i) {
        text += (i == 0 ? std::to_string(entry.address) + " carries its bytes "
                        : ", " + std::to_string(entry.address + i) + " ") +
                name[2 * i] + " " + name[2 * i + 1];
    }
    return text + " (A the most significant)";
}

}  // namespace

void explainRegisterLayouts(const Json::Value& settings, const modbus::ModbusSettings& modbus,
                            Checker& checker)
{
    const Json::Value& given = settings[settings_key::kModbusSetting][settings_key::kRegisters];
    const int mode = checker.signals().mode;
    for (std::size_t i = 0; i < modbus.registers.size(); ++i) {
        const modbus::RegisterEntry& entry = modbus.registers[i];
        const std::string place =
            checker.inSettings(settings_key::kModbusSetting, registerEntryName(modbus, i));
        if (entry.isBit()) {
            checker.signals().bitKeys.insert(entry.key);
            checker.note(place, bitText(entry) + ", stored as true or false: " + boolInMode(mode));
        } else if (modbus::typeWords(entry.type) == 4 ||
                   given[static_cast<Json::ArrayIndex>(i)].isMember(settings_key::kByteOrder)) {
            checker.note(place, orderText(entry));
        }
    }
}

}  // namespace korvahost::check
