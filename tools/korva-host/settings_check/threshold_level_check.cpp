// "thresholdSetting" in working mode 5, member by member in the order the JSON library iterates
// them (ascending names), read with the plug-in's level table, text rule and conversions.

#include <algorithm>
#include <cmath>
#include <set>

#include "config/setting_text.h"
#include "config/settings_keys.h"
#include "config/threshold_level_pass.h"
#include "host/standin/host_call.h"
#include "tools/korva-host/settings_check/settings_check_parts.h"

namespace korvahost::check {

namespace {

std::string number(float value)
{
    return standin::shortestFloatText(value);
}

// The thrown-out state: once InitSetting throws, nothing after it is loaded.
struct Thrown {};

void throwsAt(const std::string& place, Checker& checker)
{
    checker.error(place, std::string("is an array or object: ") + kInitSettingThrows);
    throw Thrown{};
}

// A key's text when present and not empty; a warning (skipped) or an error (throws).
std::optional<std::string> usableText(const Json::Value& member, const char* key,
                                      const std::string& place, Checker& checker)
{
    const Json::Value& value = member[key];
    if (HasNoTextForm(value)) {
        throwsAt(place + " " + key, checker);
    }
    const std::optional<std::string> text = PresentText(value);
    if (!text) {
        checker.warn(place, std::string("has no \"") + key + "\": skipped");
    } else if (text->empty()) {
        checker.warn(place, std::string("has an empty \"") + key + "\": skipped");
    } else if (const auto warning = textWarning(*text)) {
        checker.warn(place + " " + key, *warning);
    }
    return text && !text->empty() ? text : std::nullopt;
}

// The three texts of a level as the level pass reads them, or nothing (with a warning when the
// level is only partly given or has an empty text) where the plug-in skips it.
std::optional<ThresholdLevelTexts> levelTexts(const Json::Value& member, const std::string& place,
                                              const ThresholdLevel& level, Checker& checker)
{
    using Stop = ThresholdLevelTextReading::Stop;
    ThresholdLevelTextReading reading;
    std::optional<ThresholdLevelTexts> texts;
    try {
        texts = ThresholdLevelTextsOf(member, level, &reading);
    } catch (const std::exception&) {
        if (reading.stop != Stop::NoTextForm) throw;
        throwsAt(place + " " + reading.key, checker);
    }
    if (reading.stop == Stop::Missing) {
        std::string missing;
        for (const char* key : reading.missing) {
            missing += (missing.empty() ? "\"" : ", \"") + std::string(key) + "\"";
        }
        checker.warn(place, "skipped: " + missing + " missing");
    } else if (reading.stop == Stop::Empty) {
        checker.warn(place, std::string("skipped: \"") + reading.key + "\" is empty");
    }
    return texts;  // nothing, too, for a level the member does not give at all
}

// What a threshold (raising) or recovery value (clearing) that is not finite does to the
// level's alarm. Upper levels raise at a reading >= the threshold and clear at one <= the
// recovery value, lower levels the other way round; NaN compares false with everything.
std::string nonFiniteEffect(float value, bool upper, bool raising)
{
    const bool beyondEveryReading = !std::isnan(value) && (value > 0) == upper;
    if (raising) {
        return std::isnan(value) || beyondEveryReading ? "no reading ever raises the alarm"
                                                       : "every reading raises the alarm";
    }
    return std::isnan(value) || !beyondEveryReading
               ? "a raised alarm never clears"
               : "every reading clears a raised alarm, which the next round raises again";
}

// A threshold or recovery text: an error when it reads as a value no alarm can work with, a
// warning when only part of it, or none, is a number.
void judgeFloatText(const std::string& place, const std::string& text, const NumberReading& reading,
                    float value, bool upper, bool raising, Checker& checker)
{
    if (!std::isfinite(value)) {
        checker.error(place, "\"" + text + "\"" +
                                 (reading.overflows ? " is too large for a float and reads as "
                                                    : " reads as ") +
                                 number(value) + ": " + nonFiniteEffect(value, upper, raising));
    } else if (reading.fit == NumberFit::None) {
        checker.warn(place, "\"" + text + "\" is not a number: the plug-in uses 0");
    } else if (reading.fit == NumberFit::Prefix) {
        checker.warn(place, "\"" + text + "\" is read as " + number(value) +
                                " (the plug-in ignores the rest)");
    }
}

void judgeLevelText(const std::string& place, const std::string& text, const NumberReading& reading,
                    int value, Checker& checker)
{
    if (reading.overflows) {
        checker.error(place, intOverflow(text));
    } else if (reading.fit == NumberFit::None) {
        checker.warn(place, "\"" + text + "\" is not a number: the plug-in uses 0");
    } else if (reading.fit == NumberFit::Prefix) {
        checker.warn(place, "\"" + text + "\" is read as " + std::to_string(value) +
                                " (the plug-in ignores the rest)");
    }
}

void describe(const std::string& place, const LevelSetting& s, Checker& checker)
{
    const char* raise = s.upper ? ">=" : "<=";
    const char* clear = s.upper ? "<=" : ">=";
    checker.note(place,
                 "alarm " + s.alarmId + " (level " + std::to_string(s.alarmLevel) + ") raised at " +
                     raise + " " + number(s.threshold) + ", cleared at " + clear + " " +
                     number(s.recovery),
                 Repeats::AlarmTable);
    const bool wrongSide = s.upper ? s.recovery > s.threshold : s.recovery < s.threshold;
    if (wrongSide) {
        checker.warn(place, "the recovery value " + number(s.recovery) + " lies " +
                                (s.upper ? "above" : "below") + " the threshold " +
                                number(s.threshold) +
                                ": a reading between them raises and clears the alarm in "
                                "turn, every round");
    }
}

int levelIndex(const std::string& name)
{
    for (int i = 0; i < kThresholdLevelCount; ++i) {
        if (name == kThresholdLevels[i].name) return i;
    }
    return kThresholdLevelCount;
}

// Into the signal's levels, replacing the same level given by an earlier member, in level order.
void store(EvaluatedSignals& signals, const std::string& signal, const LevelSetting& setting)
{
    auto& levels = signals.thresholds[signal];
    for (auto& known : levels) {
        if (known.level == setting.level) {
            known = setting;
            return;
        }
    }
    levels.push_back(setting);
    std::stable_sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) {
        return levelIndex(a.level) < levelIndex(b.level);
    });
}

// One level of one member as the plug-in loads it; true when it is loaded.
bool checkLevel(const Json::Value& member, const std::string& memberPlace, const std::string& id,
                const std::string& signal, const std::string& name, const ThresholdLevel& level,
                Checker& checker)
{
    const std::string place = memberPlace + " level " + level.name;
    const auto texts = levelTexts(member, place, level, checker);
    if (!texts) return false;
    ThresholdLevelReadings readings;
    const ThresholdEntry entry = ThresholdLevelEntry(id, level, *texts, &readings);
    LevelSetting setting;
    setting.level = level.name;
    setting.upper = level.upper;
    setting.alarmId = std::get<kAlarmId>(entry);
    setting.threshold = std::get<kThreshold>(entry);
    setting.recovery = std::get<kRecoverValue>(entry);
    setting.alarmLevel = std::get<kAlarmLevel>(entry);
    setting.member = name;
    judgeFloatText(place + " " + level.valueKey, texts->value, readings.value, setting.threshold,
                   level.upper, true, checker);
    judgeFloatText(place + " " + level.recoverKey, texts->recover, readings.recover,
                   setting.recovery, level.upper, false, checker);
    judgeLevelText(place + " " + level.levelKey, texts->alarmLevel, readings.alarmLevel,
                   setting.alarmLevel, checker);
    describe(place, setting, checker);
    store(checker.signals(), signal, setting);
    return true;
}

// Members that name the same signal: the later one's levels replace the earlier one's.
class SharedSignalNames {
public:
    void member(const std::string& place, const std::string& name, const std::string& signal,
                const std::vector<std::string>& given, Checker& checker)
    {
        auto& earlier = membersOf_[signal];
        if (!earlier.empty()) {
            std::string levels;
            for (const auto& level : given) levels += (levels.empty() ? "" : ", ") + level;
            checker.warn(place, std::string("shares ") + settings_key::kSignalName + " \"" +
                                    signal + "\" with " + earlier +
                                    ", read before it: the levels it gives (" +
                                    (levels.empty() ? "none" : levels) +
                                    ") replace theirs, the others stay");
        }
        earlier += (earlier.empty() ? "" : ", ") + name;
    }

private:
    std::map<std::string, std::string> membersOf_;  // signal name to the members naming it
};

void checkMember(const std::string& name, const Json::Value& member, SharedSignalNames& shared,
                 Checker& checker)
{
    const std::string place = checker.inSettings(settings_key::kThresholdSetting, name);
    if (!member.isObject()) {
        checker.warn(place, "is not an object: skipped");
        return;
    }
    // "ID" is read before "SignalName", and only when it is usable.
    const auto id = usableText(member, settings_key::kId, place, checker);
    if (!id) return;
    const auto signal = usableText(member, settings_key::kSignalName, place, checker);
    if (!signal) return;
    std::vector<std::string> given;
    for (const ThresholdLevel& level : kThresholdLevels) {
        if (checkLevel(member, place, *id, *signal, name, level, checker)) {
            given.push_back(level.name);
        }
    }
    if (given.empty()) {
        checker.warn(place, "loads no level: \"" + *signal + "\" is not evaluated by it");
    }
    shared.member(place, name, *signal, given, checker);
}

// Signal names no register provides, or one that gives true or false, which the levels skip:
// their alarms can never be raised.
void unprovidedSignals(Checker& checker)
{
    const EvaluatedSignals& signals = checker.signals();
    if (!signals.registersKnown) return;
    const std::set<std::string> keys(signals.registerKeys.begin(), signals.registerKeys.end());
    for (const auto& [signal, levels] : signals.thresholds) {
        const std::string place =
            checker.inSettings(settings_key::kThresholdSetting, levels.back().member);
        const std::string name = std::string(settings_key::kSignalName) + " \"" + signal + "\"";
        if (keys.count(signal) == 0) {
            checker.warn(place, name + " is a reading no register of " +
                                    QuotedKey(settings_key::kModbusSetting) +
                                    " provides: its alarms can never be raised");
        } else if (signals.bitKeys.count(signal) != 0) {
            checker.warn(place, name +
                                    " is read as true or false, which the levels skip (not a "
                                    "number): its alarms can never be raised");
        }
    }
}

}  // namespace

void checkThresholdLevels(const Json::Value& settings, Checker& checker)
{
    const std::string place = checker.inSettings(settings_key::kThresholdSetting);
    const Json::Value& thresholds = settings[settings_key::kThresholdSetting];
    if (!thresholds.isObject()) {
        checker.warn(place, std::string(thresholds.isNull() ? "none" : "not an object") +
                                ": working mode 5 evaluates nothing");
        return;
    }
    SharedSignalNames shared;
    try {
        for (auto it = thresholds.begin(); it != thresholds.end(); ++it) {
            checkMember(it.name(), *it, shared, checker);
        }
    } catch (const Thrown&) {
        return;
    }
    if (checker.signals().thresholds.empty()) {
        checker.warn(place, "no level is loaded: working mode 5 evaluates nothing");
    }
    unprovidedSignals(checker);
}

}  // namespace korvahost::check
