#pragma once
// The parts of `check`, one per part of the settings, and what they share.

#include <optional>
#include <string>

#include <json/value.h>

#include "modbus/modbus_settings.h"
#include "tools/korva-host/settings_check/settings_check.h"

namespace korvahost::check {

// Where the findings go, and the context they are made in.
class Checker {
public:
    Checker(const CheckContext& context, SettingsCheck& result) : context_(context), result_(result)
    {
    }

    const CheckContext& context() const { return context_; }
    EvaluatedSignals& signals() { return result_.signals; }

    void note(const std::string& place, const std::string& text, Repeats repeats = Repeats::Nothing)
    {
        add(Severity::Note, place, text);
        result_.findings.back().repeats = repeats;
    }
    void warn(const std::string& place, const std::string& text)
    {
        add(Severity::Warning, place, text);
    }
    void error(const std::string& place, const std::string& text)
    {
        add(Severity::Error, place, text);
    }
    // A place in the settings file: "settings.json thresholdSetting.t1".
    std::string inSettings(const std::string& key) const
    {
        return context_.settingsName + (key.empty() ? "" : " " + key);
    }
    // A member by its name: inSettings(settings_key::kThresholdSetting, "t1") is the place
    // above.
    std::string inSettings(const char* parent, const std::string& member) const
    {
        return inSettings(std::string(parent) + "." + member);
    }

private:
    void add(Severity severity, const std::string& place, const std::string& text)
    {
        result_.findings.push_back({severity, place, text});
    }

    const CheckContext& context_;
    SettingsCheck& result_;
};

// What an error escaping InitSetting means, for the findings that name one.
extern const char* const kInitSettingThrows;

// The error of an integer text too large for atoi: what it gives is undefined.
std::string intOverflow(const std::string& text);

// Why an id, name or key deserves a warning, or nothing: a NUL byte, bytes that are not UTF-8,
// a control character.
std::optional<std::string> textWarning(const std::string& text);
// A control character other than NUL (a line end, ESC, DEL, a C1 control), or nothing.
std::optional<std::string> controlCharacterWarning(const std::string& text);

// "modbusSetting": its findings and the register keys.
void checkModbusSettings(const Json::Value& settings, Checker& checker);
// "registers[2] (\"door\")", as findings name an entry of the register map.
std::string registerEntryName(const modbus::ModbusSettings& modbus, std::size_t index);
// The entries whose value is a bit, 64 bits wide or given a "byteOrder": what each is, and what
// the working mode makes of a bit. Keeps the keys of bits in the signals.
void explainRegisterLayouts(const Json::Value& settings, const modbus::ModbusSettings& modbus,
                            Checker& checker);
// Register "scale" and "offset" and "aoSettings" numbers that do not fit what reads them.
void checkValueLimits(const Json::Value& settings, Checker& checker);
// The read requests of one round and their wire time.
void checkRequestPlan(const modbus::ModbusSettings& modbus, Checker& checker);
// Working mode 1: the signal-map file search and the file; whether a file was read whole.
bool checkSignalMap(Checker& checker);
// Working mode 5: "thresholdSetting" as the four-level pass loads it.
void checkThresholdLevels(const Json::Value& settings, Checker& checker);
// Working mode 3: "thresholdSetting" as the identity pass reads it.
void checkThresholdIdentities(const Json::Value& settings, Checker& checker);

// Members no reader reads, with the known key nearest to each.
void checkUnknownKeys(const Json::Value& settings, Checker& checker);
// "aoSettings" through korva-host's own reader; false when it refuses them.
bool checkAoSettings(const Json::Value& settings, Checker& checker);
// Working mode 1: "aoSettings" ids that name no signal of the signal map read whole; other
// modes: that no analog report uses them.
void checkAoSettingIds(const Json::Value& settings, bool signalMapRead, Checker& checker);
// Working modes 3 and 5: "thresholdSetting" members sharing one "ID".
void checkSharedIds(const Json::Value& settings, Checker& checker);

}  // namespace korvahost::check
