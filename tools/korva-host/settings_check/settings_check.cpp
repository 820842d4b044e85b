/*
 * Judges a device's settings and gathers the findings together with the signals that rounds will
 * evaluate. checkSettingsFile first reports on the JSON text itself, then hands the parsed value
 * to checkSettings. That settles the working mode before anything else, because the mode chooses
 * which further parts run, and ends early when the mode lookup would throw. All parts write
 * through one Checker into the same SettingsCheck, so findings stand in call order and a later
 * part can use what an earlier one stored.
 */
#include "tools/korva-host/settings_check/settings_check.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include <json/reader.h>

#include "config/setting_text.h"
#include "config/settings_keys.h"
#include "config/working_mode_setting.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/settings/settings_file.h"
#include "tools/korva-host/settings_check/duplicate_keys.h"
#include "tools/korva-host/settings_check/settings_check_parts.h"
#include "tools/korva-host/settings_check/strict_json.h"
#include "tools/korva-host/text/json_text.h"

namespace korvahost {

namespace check {

// The header's extern declaration gives this constant external linkage; without it a const at
// namespace scope would be private to this file and the other parts would not link. It completes a
// sentence, so callers put the cause and a colon before it.
const char* const kInitSettingThrows =
    "InitSetting throws here: the plug-in reads no further and the host's own InitSetting does "
    "not run";

std::string intOverflow(const std::string& text)
{
    return "\"" + text +
           "\" is too large for an int: what atoi gives for it is undefined, the unit's C "
           "library decides";
}

namespace {

// Why the working mode is left as it is.
void keptMode(WorkingModeReading::Stop stop, const std::string& place, Checker& checker)
{
    const std::string appSetting = QuotedKey(settings_key::kAppSetting);
    switch (stop) {
        // Leaving the part out is only worth a note; the other cases warn, because something was
        // given and is ignored.
        case WorkingModeReading::Stop::NoAppSetting:
            checker.note(place, "there is no " + appSetting +
                                    ": a new device keeps working mode 1 (a device set up before "
                                    "keeps its mode)");
            break;
        case WorkingModeReading::Stop::AppSettingNotObject:
            checker.warn(
                place,
                appSetting + " is not an object: ignored, a new device keeps working mode 1");
            break;
        case WorkingModeReading::Stop::NoMode:
        case WorkingModeReading::Stop::Mode:
            checker.warn(place, appSetting + " has no " + QuotedKey(settings_key::kBMode) +
                                    ": ignored, a new device keeps working mode 1");
            break;
    }
}

// Where the working mode is given: "settings.json appSetting.b_mode".
std::string modePlace(const Checker& checker)
{
    return checker.inSettings(settings_key::kAppSetting, settings_key::kBMode);
}

// The working mode InitSetting will run in, as it reads "appSetting"/"b_mode"; a fresh device
// has 1. Nothing when the lookup throws.
std::optional<int> checkWorkingMode(const Json::Value& settings, Checker& checker)
{
    const std::string place = modePlace(checker);
    // Null passes on purpose: jsoncpp answers a member lookup on null with null, while a lookup on
    // any other non-object value is an error.
    if (!settings.isNull() && !settings.isObject()) {
        checker.error(checker.inSettings(""),
                      std::string("the settings are not a JSON object: ") + kInitSettingThrows);
        return std::nullopt;
    }
    const Json::Value& appSetting = settings[settings_key::kAppSetting];
    // isObject comes first because the lookup of the mode needs an object. An "appSetting" of
    // another type is no error here; it falls through to the reader below and ends in keptMode.
    if (appSetting.isObject() && HasNoTextForm(appSetting[settings_key::kBMode])) {
        checker.error(place,
                      std::string("is an array or object, not a number: ") + kInitSettingThrows);
        return std::nullopt;
    }
    WorkingModeReading reading;
    const std::optional<int> mode = WorkingModeSetting(settings, &reading);
    if (!mode) {
        keptMode(reading.stop, place, checker);
        // Having no mode in the settings still gives an answer, the one a new device has. The
        // empty optional is kept for the cases where InitSetting throws, which end the whole
        // check.
        return kSignalMapMode;
    }
    // Overflow is tested first, since no value can then be promised in an "is read as" text. The
    // check still goes on with the number it got.
    if (reading.number.overflows) {
        checker.error(place, intOverflow(reading.text));
    } else if (reading.number.fit != NumberFit::Whole) {
        // For example "5x" is read as 5, and "abc" as 0, which describeMode then warns about a
        // second time as a mode without meaning.
        checker.warn(place, "\"" + reading.text + "\" is read as " + std::to_string(*mode) +
                                " (the plug-in takes the leading whole number, 0 for none)");
    }
    return mode;
}

void describeMode(int mode, Checker& checker)
{
    const std::string place = modePlace(checker);
    const std::string name = "working mode " + std::to_string(mode) + ": ";
    const std::string thresholds = QuotedKey(settings_key::kThresholdSetting);
    switch (mode) {
        case kSignalMapMode:
            checker.note(place, name +
                                    "signal-map file from ./ini/; each round hands every AI "
                                    "reading to the host's threshold check and analog reports");
            break;
        case kIdentityPassMode:
            checker.note(place, name + "identity pass over " + thresholds +
                                    " at setting time only; rounds evaluate no alarm");
            break;
        case kThresholdLevelMode:
            checker.note(place, name +
                                    "up to four threshold levels per signal (Up, Up2, Low, "
                                    "Low2) from " +
                                    thresholds + ", evaluated every round");
            break;
        // An unknown number is still kept as the mode. With 7, checkSettings runs the parts common
        // to all modes and none of the mode-specific ones.
        default:
            checker.warn(place, name +
                                    "only 1, 3 and 5 mean anything to the plug-in: no alarm "
                                    "evaluation at all");
            break;
    }
}

}  // namespace

}  // namespace check

std::vector<std::string> EvaluatedSignals::evaluatedKeys() const
{
    std::vector<std::string> keys;
    // Both maps iterate in key order, so the result is sorted and free of duplicates: entries "t2"
    // and "t1" come out as t1, t2. Other modes evaluate nothing and give an empty list.
    if (mode == kThresholdLevelMode) {
        for (const auto& entry : thresholds) keys.push_back(entry.first);
    } else if (mode == kSignalMapMode) {
        for (const auto& entry : aiSignals) keys.push_back(entry.first);
    }
    return keys;
}

SettingsCheck checkSettings(const Json::Value& settings, const CheckContext& context)
{
    SettingsCheck result;
    // The checker holds references to context and result, so both must outlive it.
    check::Checker checker(context, result);
    const std::optional<int> mode = check::checkWorkingMode(settings, checker);
    if (!mode) {
        // signals.mode still has its default here, kSignalMapMode, so it does not show that a mode
        // was read.
        return result;
    }
    // Set before the parts run: they are passed no mode and can find it in checker.signals().
    result.signals.mode = *mode;
    check::describeMode(*mode, checker);
    check::checkUnknownKeys(settings, checker);
    // Must run before checkSignalMap, which compares the AI keys with the register keys stored
    // here and skips that comparison while registersKnown is false.
    check::checkModbusSettings(settings, checker);
    const bool aoSettingsRead = check::checkAoSettings(settings, checker);
    // Stays false in every mode but 1, and in mode 1 when no signal-map file was read whole.
    bool signalMapRead = false;
    check::checkValueLimits(settings, checker);
    switch (*mode) {
        case kSignalMapMode:
            signalMapRead = check::checkSignalMap(checker);
            break;
        case kIdentityPassMode:
            check::checkThresholdIdentities(settings, checker);
            check::checkSharedIds(settings, checker);
            break;
        case kThresholdLevelMode:
            check::checkThresholdLevels(settings, checker);
            check::checkSharedIds(settings, checker);
            break;
        default:
            break;
    }
    // Comes after the switch because signalMapRead and the AI signals are settled only there.
    // Settings that checkAoSettings refused have no ids worth judging.
    if (aoSettingsRead) check::checkAoSettingIds(settings, signalMapRead, checker);
    return result;
}

namespace {

// A warning at the first of each kind of text strict JSON refuses: the file works with the
// plug-in, but the tools an integrator edits and validates it with stop at it.
void warnOfStrictJson(const std::string& path, const std::string& text, Findings& findings)
{
    for (const check::StrictJsonDeparture& departure : check::strictJsonDepartures(text)) {
        const auto [line, column] = check::lineAndColumnAt(text, departure.offset);
        // The finding stands at the first place of its kind and only counts the others: with more
        // at 2 the text gains " (and 2 more)".
        const std::string more =
            departure.more == 0 ? "" : " (and " + std::to_string(departure.more) + " more)";
        findings.push_back(
            {Severity::Warning,
             path + " line " + std::to_string(line) + " column " + std::to_string(column),
             check::describeDeparture(departure) + more +
                 ": not strict JSON, which Python's json, editors and the settings schema's "
                 "validators refuse; the plug-in's reader takes it"});
    }
}

// The settings as JSON, or an error finding when the file is not JSON, and a warning per key
// given twice. Throws std::runtime_error when it cannot be read at all.
std::optional<Json::Value> readSettingsForCheck(const std::string& path, Findings& findings)
{
    SettingsFile file = loadSettingsFile(path);
    if (!file.parsed) {
        findings.push_back(
            {Severity::Error, path,
             "not valid JSON (" + file.problem + "): the host cannot hand these settings over"});
        return std::nullopt;
    }
    // This and the duplicate search work on the raw text, because the parsed value no longer shows
    // either: the reader has accepted the lenient syntax and kept one value per key.
    warnOfStrictJson(path, file.text, findings);
    for (const check::DuplicateKey& repeat : check::duplicateKeys(file.text)) {
        const std::string place = path + " line " + std::to_string(repeat.line);
        // Depth 1 is the top-level object. "thresholdSetting" given twice there is an error, while
        // "t1" given twice inside it is a warning.
        if (repeat.depth == 1) {
            // A whole part of the settings ("thresholdSetting", "modbusSetting") is lost.
            findings.push_back({Severity::Error, place,
                                "\"" + repeat.key +
                                    "\" is given twice at the top level: the JSON reader keeps "
                                    "this one, the plug-in never sees the earlier one"});
            continue;
        }
        findings.push_back({Severity::Warning, place,
                            "\"" + repeat.key +
                                "\" is given twice in one object: the JSON reader keeps this "
                                "value, the plug-in never sees the earlier one"});
    }
    // The move avoids copying the whole JSON tree, since a returned member is not moved
    // implicitly.
    return std::move(file.settings);
}

}  // namespace

SettingsCheck checkSettingsFile(const std::string& path, const CheckContext& context)
{
    // Kept apart from result, because the assignment below replaces result as a whole and would
    // drop findings already in it.
    Findings reading;
    SettingsCheck result;
    if (const auto settings = readSettingsForCheck(path, reading)) {
        result = checkSettings(*settings, context);
    }
    // Put in front so that findings on the file's text precede those on its meaning. When the file
    // is not JSON they are the only ones, and signals keeps its defaults.
    result.findings.insert(result.findings.begin(), reading.begin(), reading.end());
    return result;
}

}  // namespace korvahost
