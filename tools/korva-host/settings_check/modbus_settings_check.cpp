// "modbusSetting", the stand-in host's register map: what run refuses, registers read twice,
// and spans the 125-register limit of one request splits.

#include <optional>
#include <string>

#include "config/settings_keys.h"
#include "modbus/modbus_settings.h"
#include "modbus/register_reads.h"
#include "tools/korva-host/settings/device_modbus_settings.h"
#include "tools/korva-host/settings_check/nearest_key.h"
#include "tools/korva-host/settings_check/settings_check_parts.h"

namespace korvahost::check {

namespace {

std::string entryName(const std::vector<modbus::RegisterEntry>& entries, std::size_t index)
{
    return std::string(settings_key::kRegisters) + "[" + std::to_string(index) + "] (\"" +
           entries[index].key + "\")";
}

// Two entries decode the same register or bit: two bits of one register each decode their own.
bool overlap(const modbus::RegisterEntry& a, const modbus::RegisterEntry& b)
{
    // Both spans are half-open: two words at 10 cover 10 and 11, so an entry at 11 overlaps (11 <
    // 12) and one at 12 does not. Different tables never overlap, whatever the addresses.
    const bool sameSpan = a.table == b.table && a.address < b.address + b.words() &&
                          b.address < a.address + a.words();
    // A negative bit means the entry takes the whole value. Two such entries clash, as do two with
    // the same bit number, but a whole register beside one of its bits does not.
    return sameSpan && ((a.bit < 0 && b.bit < 0) || a.bit == b.bit);
}

std::string span(const modbus::RegisterEntry& entry)
{
    // The last address is inclusive, so four words at 20 read "20-23" and a single word just "20".
    const int last = entry.address + entry.words() - 1;
    return std::string(modbus::tableName(entry.table)) + " " + std::to_string(entry.address) +
           (last > entry.address ? "-" + std::to_string(last) : "");
}

void checkOverlaps(const std::vector<modbus::RegisterEntry>& entries, Checker& checker)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Starting at i + 1 compares each pair once and puts the warning on the later entry. Three
        // entries on one register therefore give three warnings.
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            const auto& a = entries[i];
            const auto& b = entries[j];
            if (overlap(a, b)) {
                checker.warn(
                    checker.inSettings(settings_key::kModbusSetting, entryName(entries, j)),
                    span(b) + " overlaps " + entryName(entries, i) + " at " + span(a) +
                        ": both decode the same register");
            }
        }
    }
}

// planReads caps a request at 125 registers; neighbours it had to part are worth knowing.
void checkSplits(const std::vector<modbus::ReadRequest>& requests, Checker& checker)
{
    for (std::size_t i = 1; i < requests.size(); ++i) {
        const auto& before = requests[i - 1];
        const auto& after = requests[i];
        // The requests touch or overlap when the second starts no later than the register after
        // the first: 125 registers from 0 followed by a request at 125 is noted, one at 126 is
        // not. Only requests next to each other in the list are compared.
        if (before.table == after.table && after.address <= before.address + before.count) {
            checker.note(checker.inSettings(settings_key::kModbusSetting, settings_key::kRegisters),
                         "neighbouring registers " + before.describe() + " and " +
                             after.describe() +
                             " are read in two requests: one request reads at most " +
                             std::to_string(modbus::kMaxRegistersPerRead) + " registers");
        }
    }
}

// For the reader's "unknown member \"NAME\"", the member meant, where one is close.
std::string unknownMemberSuggestion(const std::string& message)
{
    const std::string marker = "unknown member \"";
    const auto at = message.find(marker);
    if (at == std::string::npos) return "";
    const auto start = at + marker.size();
    const std::string name = message.substr(start, message.find('"', start) - start);
    // An entry's place, " registers[", standing before the marker means the unknown name sits
    // inside a register entry, so the suggestion comes from the entry's keys. Otherwise it comes
    // from the keys directly under "modbusSetting".
    const bool inRegister = message.find(std::string(" ") + settings_key::kRegisters + "[") < at;
    return didYouMean(
        name, inRegister ? SettingKeysUnder({settings_key::kModbusSetting, settings_key::kRegisters,
                                             settings_key::kEachEntry})
                         : SettingKeysUnder({settings_key::kModbusSetting}));
}

}  // namespace

// Gives explainRegisterLayouts the same entry name the checks here use, so findings on one
// register share one place. The index must be within modbus.registers.
std::string registerEntryName(const modbus::ModbusSettings& modbus, std::size_t index)
{
    return entryName(modbus.registers, index);
}

void checkModbusSettings(const Json::Value& settings, Checker& checker)
{
    const std::string place = checker.inSettings(settings_key::kModbusSetting);
    std::string refusal;
    // Three outcomes follow: no value and no refusal means there is no register map, which is a
    // warning; no value with a refusal is an error; a value goes on to the checks below.
    const std::optional<modbus::ModbusSettings> read = deviceModbusSettings(settings, &refusal);
    if (!read && refusal.empty()) {
        checker.warn(place,
                     "none: korva-host run has nothing to poll, and no reading key can be "
                     "matched to a register");
        return;
    }
    if (!read) {
        // "modbusSetting registers[2] ("x"): what": the place, then what is wrong there.
        const std::string& message = refusal;
        const auto colon = message.find(": ");
        std::string where = message.substr(0, colon);
        const std::string prefix = std::string(settings_key::kModbusSetting) + " ";
        // The space after "modbusSetting" becomes a dot, so "modbusSetting registers[2]" is shown
        // as "modbusSetting.registers[2]", like the places of other findings.
        if (where.compare(0, prefix.size(), prefix) == 0) {
            where[prefix.size() - 1] = '.';
        }
        checker.error(checker.inSettings(where),
                      message.substr(colon + 2) + unknownMemberSuggestion(message) +
                          ": the host refuses this register map at InitSetting");
        return;
    }
    const modbus::ModbusSettings& modbus = *read;
    EvaluatedSignals& signals = checker.signals();
    // Set only once the map has been read, so both early returns leave the flag and the key list
    // untouched. Keys are then added in entry order, repeats included.
    signals.registersKnown = true;
    for (std::size_t i = 0; i < modbus.registers.size(); ++i) {
        signals.registerKeys.push_back(modbus.registers[i].key);
        if (const auto warning = controlCharacterWarning(modbus.registers[i].key)) {
            checker.warn(
                checker.inSettings(settings_key::kModbusSetting, entryName(modbus.registers, i)),
                "its key " + *warning);
        }
    }
    const auto requests = modbus::planReads(modbus.registers, modbus.maxGap);
    checker.note(place, std::to_string(modbus.registers.size()) + " registers in " +
                            std::to_string(requests.size()) + " read requests");
    checkRequestPlan(modbus, checker);
    // Needs the raw settings as well as the parsed map, because it looks up by index whether an
    // entry gave "byteOrder" itself. It also adds the keys of bit entries to the shared signals.
    explainRegisterLayouts(settings, modbus, checker);
    checkOverlaps(modbus.registers, checker);
    checkSplits(requests, checker);
}

}  // namespace korvahost::check
