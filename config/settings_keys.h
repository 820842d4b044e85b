#pragma once
// Every member of a device's settings file that anything reads: the plug-in ("appSetting",
// "thresholdSetting") or korva-host, the stand-in for the unit's host ("modbusSetting",
// "aoSettings"). docs/settings.md, docs/settings.schema.json and korva-host check's unknown-key
// warnings are held against this one list by tests/settings_keys_test.cpp, which also scans the
// readers' sources for the keys they look up: a key added to a reader and not here fails it.
//
// A path names a member by its parents: "thresholdSetting.*.UpValue" is "UpValue" inside any
// member of "thresholdSetting" ("*" stands for a name the integrator chooses),
// "modbusSetting.registers[].key" is "key" inside any entry of that array.

#include <cstddef>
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

struct SettingKey {
    const char* path;
    SettingKind kind;
    SettingReader reader;
};

// Internal linkage on purpose, as kThresholdLevels: each program has its own copy.
constexpr SettingKey kSettingKeys[] = {
    {"$schema", SettingKind::Text, SettingReader::None},
    {"appSetting", SettingKind::Object, SettingReader::Plugin},
    {"appSetting.b_mode", SettingKind::IntegerText, SettingReader::Plugin},
    {"thresholdSetting", SettingKind::NamedMembers, SettingReader::Plugin},
    {"thresholdSetting.*", SettingKind::Object, SettingReader::Plugin},
    {"thresholdSetting.*.SignalName", SettingKind::IdText, SettingReader::Plugin},
    {"thresholdSetting.*.ID", SettingKind::IdText, SettingReader::Plugin},
    {"thresholdSetting.*.NMAlarmID", SettingKind::IdText, SettingReader::Plugin},
    {"thresholdSetting.*.SignalNumber", SettingKind::IdText, SettingReader::Plugin},
    {"thresholdSetting.*.UpValue", SettingKind::NumberText, SettingReader::Plugin},
    {"thresholdSetting.*.UpReconverValue", SettingKind::NumberText, SettingReader::Plugin},
    {"thresholdSetting.*.UpAlarmLevel", SettingKind::IntegerText, SettingReader::Plugin},
    {"thresholdSetting.*.Up2Value", SettingKind::NumberText, SettingReader::Plugin},
    {"thresholdSetting.*.Up2ReconverValue", SettingKind::NumberText, SettingReader::Plugin},
    {"thresholdSetting.*.Up2AlarmLevel", SettingKind::IntegerText, SettingReader::Plugin},
    {"thresholdSetting.*.LowValue", SettingKind::NumberText, SettingReader::Plugin},
    {"thresholdSetting.*.LowReconverValue", SettingKind::NumberText, SettingReader::Plugin},
    {"thresholdSetting.*.LowAlarmLevel", SettingKind::IntegerText, SettingReader::Plugin},
    {"thresholdSetting.*.Low2Value", SettingKind::NumberText, SettingReader::Plugin},
    {"thresholdSetting.*.Low2ReconverValue", SettingKind::NumberText, SettingReader::Plugin},
    {"thresholdSetting.*.Low2AlarmLevel", SettingKind::IntegerText, SettingReader::Plugin},
    {"modbusSetting", SettingKind::Object, SettingReader::KorvaHost},
    {"modbusSetting.slave", SettingKind::Integer, SettingReader::KorvaHost},
    {"modbusSetting.baud", SettingKind::Integer, SettingReader::KorvaHost},
    {"modbusSetting.parity", SettingKind::Choice, SettingReader::KorvaHost},
    {"modbusSetting.timeoutMs", SettingKind::Integer, SettingReader::KorvaHost},
    {"modbusSetting.maxGap", SettingKind::Integer, SettingReader::KorvaHost},
    {"modbusSetting.registers", SettingKind::Array, SettingReader::KorvaHost},
    {"modbusSetting.registers[]", SettingKind::Object, SettingReader::KorvaHost},
    {"modbusSetting.registers[].key", SettingKind::Text, SettingReader::KorvaHost},
    {"modbusSetting.registers[].table", SettingKind::Choice, SettingReader::KorvaHost},
    {"modbusSetting.registers[].address", SettingKind::Integer, SettingReader::KorvaHost},
    {"modbusSetting.registers[].type", SettingKind::Choice, SettingReader::KorvaHost},
    {"modbusSetting.registers[].wordOrder", SettingKind::Choice, SettingReader::KorvaHost},
    {"modbusSetting.registers[].scale", SettingKind::Number, SettingReader::KorvaHost},
    {"modbusSetting.registers[].offset", SettingKind::Number, SettingReader::KorvaHost},
    {"modbusSetting.registers[].unit", SettingKind::Text, SettingReader::KorvaHost},
    {"aoSettings", SettingKind::NamedMembers, SettingReader::KorvaHost},
    {"aoSettings.*", SettingKind::Object, SettingReader::KorvaHost},
    {"aoSettings.*.absEnabled", SettingKind::Bool, SettingReader::KorvaHost},
    {"aoSettings.*.absDeadband", SettingKind::Number, SettingReader::KorvaHost},
    {"aoSettings.*.pctEnabled", SettingKind::Bool, SettingReader::KorvaHost},
    {"aoSettings.*.pctDeadband", SettingKind::Number, SettingReader::KorvaHost},
    {"aoSettings.*.periodEnabled", SettingKind::Bool, SettingReader::KorvaHost},
    {"aoSettings.*.periodMinutes", SettingKind::Number, SettingReader::KorvaHost},
    {"aoSettings.*.lastReportTime", SettingKind::Integer, SettingReader::KorvaHost},
    {"aoSettings.*.lastValue", SettingKind::Number, SettingReader::KorvaHost},
};

// The names of the members listed directly under a path ("" for the top level): for
// "modbusSetting.registers[]", {"key", "table", ...}.
inline std::set<std::string> SettingKeysUnder(const std::string& parent)
{
    const std::string prefix = parent.empty() ? "" : parent + ".";
    std::set<std::string> names;
    for (const SettingKey& key : kSettingKeys) {
        const std::string path = key.path;
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = path.substr(prefix.size());
        if (!rest.empty() && rest != "*" && rest.find('.') == std::string::npos &&
            rest.find("[]") == std::string::npos) {
            names.insert(rest);
        }
    }
    return names;
}
