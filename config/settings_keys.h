#pragma once
// Every member of a device's settings file that anything reads: the plug-in ("appSetting",
// "thresholdSetting") or korva-host, the stand-in for the unit's host ("modbusSetting",
// "aoSettings"). Each key is spelt once in the product code, as a constant of settings_key below:
// the readers look members up, and name them in their messages, only through these constants,
// and the list kSettingKeys is made of them, so a reader that names a key not here does not
// compile. A new key is a constant and its row of kSettingKeys, added together (nothing checks
// that a constant has its row). docs/settings.md, docs/settings.schema.json and korva-host
// check's unknown-key warnings are held against the list by tests/settings_keys_test.cpp.
//
// A path names a member by its parents: "thresholdSetting.*.UpValue" is "UpValue" inside any
// member of "thresholdSetting" ("*" stands for a name the integrator chooses),
// "modbusSetting.registers[].key" is "key" inside any entry of that array.
//
// Internal linkage on purpose, as kThresholdLevels: each program has its own copy, and the
// plug-in, which exports every symbol it defines, gains none.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>

// How a member is written.
enum class SettingKind {
    Object,        // a JSON object of the members listed under it
    NamedMembers,  // a JSON object whose members' names are free ("*" under it)
    Array,         // a JSON array of the entries listed under "[]"
    Text,          // a JSON string
    Choice,        // one of a few JSON strings
    Integer,       // a JSON number without a fraction
    Number,        // a JSON number
    Bool,          // true or false
    IntegerText,   // a whole number, as a JSON number or as a JSON string of its digits
    NumberText,    // a number, as a JSON number or as a JSON string of its decimal text
    IdText,        // a name or id: a JSON string, or a number taken as its text
};

// Who reads a member.
enum class SettingReader {
    None,       // ignored by every reader: "$schema", for editors
    Plugin,     // the plug-in's InitSetting
    KorvaHost,  // korva-host's stand-in host (run, replay, test, check)
};

// A listed member: its path, from the top level down ({kModbusSetting, kRegisters, kEachEntry,
// kKey}; the steps left over are null), how it is written and who reads it.
struct SettingKey {
    const char* path[4];
    SettingKind kind;
    SettingReader reader;
};

namespace settings_key {

// The top level.
constexpr char kSchema[] = "$schema";
constexpr char kAppSetting[] = "appSetting";
constexpr char kThresholdSetting[] = "thresholdSetting";
constexpr char kModbusSetting[] = "modbusSetting";
constexpr char kAoSettings[] = "aoSettings";

// In "appSetting".
constexpr char kBMode[] = "b_mode";

// In each member of "thresholdSetting": its identity, then the four levels' keys (their table
// with the level codes is config/threshold_levels.h).
constexpr char kSignalName[] = "SignalName";
constexpr char kId[] = "ID";
constexpr char kNmAlarmId[] = "NMAlarmID";
constexpr char kSignalNumber[] = "SignalNumber";
constexpr char kUpValue[] = "UpValue";
constexpr char kUpReconverValue[] = "UpReconverValue";
constexpr char kUpAlarmLevel[] = "UpAlarmLevel";
constexpr char kUp2Value[] = "Up2Value";
constexpr char kUp2ReconverValue[] = "Up2ReconverValue";
constexpr char kUp2AlarmLevel[] = "Up2AlarmLevel";
constexpr char kLowValue[] = "LowValue";
constexpr char kLowReconverValue[] = "LowReconverValue";
constexpr char kLowAlarmLevel[] = "LowAlarmLevel";
constexpr char kLow2Value[] = "Low2Value";
constexpr char kLow2ReconverValue[] = "Low2ReconverValue";
constexpr char kLow2AlarmLevel[] = "Low2AlarmLevel";

// In "modbusSetting".
constexpr char kSlave[] = "slave";
constexpr char kBaud[] = "baud";
constexpr char kParity[] = "parity";
constexpr char kStopBits[] = "stopBits";
constexpr char kTimeoutMs[] = "timeoutMs";
constexpr char kHorizonMs[] = "horizonMs";
constexpr char kMaxGap[] = "maxGap";
constexpr char kRegisters[] = "registers";

// In each entry of "registers".
constexpr char kKey[] = "key";
constexpr char kTable[] = "table";
constexpr char kAddress[] = "address";
constexpr char kType[] = "type";
constexpr char kBit[] = "bit";
constexpr char kByteOrder[] = "byteOrder";
constexpr char kWordOrder[] = "wordOrder";
constexpr char kScale[] = "scale";
constexpr char kOffset[] = "offset";
constexpr char kUnit[] = "unit";

// In each member of "aoSettings": the eight fields of the host's analog-report setting.
constexpr char kAbsEnabled[] = "absEnabled";
constexpr char kAbsDeadband[] = "absDeadband";
constexpr char kPctEnabled[] = "pctEnabled";
constexpr char kPctDeadband[] = "pctDeadband";
constexpr char kPeriodEnabled[] = "periodEnabled";
constexpr char kPeriodMinutes[] = "periodMinutes";
constexpr char kLastReportTime[] = "lastReportTime";
constexpr char kLastValue[] = "lastValue";

// Steps of a path that are no key: any member of an object whose members' names are free, and
// any entry of an array.
constexpr char kAnyName[] = "*";
constexpr char kEachEntry[] = "[]";

// The list, in the order of the reference; written in here, where the keys need no prefix.
constexpr SettingKey kSettingKeys[] = {
    {{kSchema}, SettingKind::Text, SettingReader::None},
    {{kAppSetting}, SettingKind::Object, SettingReader::Plugin},
    {{kAppSetting, kBMode}, SettingKind::IntegerText, SettingReader::Plugin},
    {{kThresholdSetting}, SettingKind::NamedMembers, SettingReader::Plugin},
    {{kThresholdSetting, kAnyName}, SettingKind::Object, SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kSignalName}, SettingKind::IdText, SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kId}, SettingKind::IdText, SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kNmAlarmId}, SettingKind::IdText, SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kSignalNumber}, SettingKind::IdText, SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kUpValue}, SettingKind::NumberText, SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kUpReconverValue},
     SettingKind::NumberText,
     SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kUpAlarmLevel}, SettingKind::IntegerText, SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kUp2Value}, SettingKind::NumberText, SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kUp2ReconverValue},
     SettingKind::NumberText,
     SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kUp2AlarmLevel},
     SettingKind::IntegerText,
     SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kLowValue}, SettingKind::NumberText, SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kLowReconverValue},
     SettingKind::NumberText,
     SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kLowAlarmLevel},
     SettingKind::IntegerText,
     SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kLow2Value}, SettingKind::NumberText, SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kLow2ReconverValue},
     SettingKind::NumberText,
     SettingReader::Plugin},
    {{kThresholdSetting, kAnyName, kLow2AlarmLevel},
     SettingKind::IntegerText,
     SettingReader::Plugin},
    {{kModbusSetting}, SettingKind::Object, SettingReader::KorvaHost},
    {{kModbusSetting, kSlave}, SettingKind::Integer, SettingReader::KorvaHost},
    {{kModbusSetting, kBaud}, SettingKind::Integer, SettingReader::KorvaHost},
    {{kModbusSetting, kParity}, SettingKind::Choice, SettingReader::KorvaHost},
    {{kModbusSetting, kStopBits}, SettingKind::Integer, SettingReader::KorvaHost},
    {{kModbusSetting, kTimeoutMs}, SettingKind::Integer, SettingReader::KorvaHost},
    {{kModbusSetting, kHorizonMs}, SettingKind::Integer, SettingReader::KorvaHost},
    {{kModbusSetting, kMaxGap}, SettingKind::Integer, SettingReader::KorvaHost},
    {{kModbusSetting, kRegisters}, SettingKind::Array, SettingReader::KorvaHost},
    {{kModbusSetting, kRegisters, kEachEntry}, SettingKind::Object, SettingReader::KorvaHost},
    {{kModbusSetting, kRegisters, kEachEntry, kKey}, SettingKind::Text, SettingReader::KorvaHost},
    {{kModbusSetting, kRegisters, kEachEntry, kTable},
     SettingKind::Choice,
     SettingReader::KorvaHost},
    {{kModbusSetting, kRegisters, kEachEntry, kAddress},
     SettingKind::Integer,
     SettingReader::KorvaHost},
    {{kModbusSetting, kRegisters, kEachEntry, kType},
     SettingKind::Choice,
     SettingReader::KorvaHost},
    {{kModbusSetting, kRegisters, kEachEntry, kBit},
     SettingKind::Integer,
     SettingReader::KorvaHost},
    {{kModbusSetting, kRegisters, kEachEntry, kByteOrder},
     SettingKind::Choice,
     SettingReader::KorvaHost},
    {{kModbusSetting, kRegisters, kEachEntry, kWordOrder},
     SettingKind::Choice,
     SettingReader::KorvaHost},
    {{kModbusSetting, kRegisters, kEachEntry, kScale},
     SettingKind::Number,
     SettingReader::KorvaHost},
    {{kModbusSetting, kRegisters, kEachEntry, kOffset},
     SettingKind::Number,
     SettingReader::KorvaHost},
    {{kModbusSetting, kRegisters, kEachEntry, kUnit}, SettingKind::Text, SettingReader::KorvaHost},
    {{kAoSettings}, SettingKind::NamedMembers, SettingReader::KorvaHost},
    {{kAoSettings, kAnyName}, SettingKind::Object, SettingReader::KorvaHost},
    {{kAoSettings, kAnyName, kAbsEnabled}, SettingKind::Bool, SettingReader::KorvaHost},
    {{kAoSettings, kAnyName, kAbsDeadband}, SettingKind::Number, SettingReader::KorvaHost},
    {{kAoSettings, kAnyName, kPctEnabled}, SettingKind::Bool, SettingReader::KorvaHost},
    {{kAoSettings, kAnyName, kPctDeadband}, SettingKind::Number, SettingReader::KorvaHost},
    {{kAoSettings, kAnyName, kPeriodEnabled}, SettingKind::Bool, SettingReader::KorvaHost},
    {{kAoSettings, kAnyName, kPeriodMinutes}, SettingKind::Number, SettingReader::KorvaHost},
    {{kAoSettings, kAnyName, kLastReportTime}, SettingKind::Integer, SettingReader::KorvaHost},
    {{kAoSettings, kAnyName, kLastValue}, SettingKind::Number, SettingReader::KorvaHost},
};

}  // namespace settings_key

using settings_key::kSettingKeys;

// The text of a path: its steps joined by dots, each "[]" joined to the step before it.
// {kModbusSetting, kRegisters, kEachEntry, kKey} is "modbusSetting.registers[].key".
inline std::string SettingPathText(const char* const* first, const char* const* last)
{
    std::string text;
    for (; first != last && *first != nullptr; ++first) {
        if (!text.empty() && std::strcmp(*first, settings_key::kEachEntry) != 0) text += '.';
        text += *first;
    }
    return text;
}

inline std::string SettingPathText(std::initializer_list<const char*> steps)
{
    return SettingPathText(steps.begin(), steps.end());
}

inline std::string SettingPathText(const SettingKey& key)
{
    return SettingPathText(std::begin(key.path), std::end(key.path));
}

// A key as messages name it: "\"modbusSetting\"".
inline std::string QuotedKey(const char* key)
{
    return std::string("\"") + key + "\"";
}

// How many steps a listed path has: 2 for {kAppSetting, kBMode}.
inline std::size_t SettingPathDepth(const SettingKey& key)
{
    return static_cast<std::size_t>(std::find(std::begin(key.path), std::end(key.path), nullptr) -
                                    std::begin(key.path));
}

// The names of the members listed directly under a path ({} for the top level): under
// {kModbusSetting, kRegisters, kEachEntry}, {"key", "table", ...}.
inline std::set<std::string> SettingKeysUnder(std::initializer_list<const char*> parent)
{
    const auto sameStep = [](const char* a, const char* b) { return std::strcmp(a, b) == 0; };
    std::set<std::string> names;
    for (const SettingKey& key : kSettingKeys) {
        if (SettingPathDepth(key) != parent.size() + 1 ||
            !std::equal(parent.begin(), parent.end(), key.path, sameStep)) {
            continue;
        }
        const std::string name = key.path[parent.size()];
        if (name != settings_key::kAnyName && name != settings_key::kEachEntry) names.insert(name);
    }
    return names;
}
