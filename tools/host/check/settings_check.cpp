/*
 * Checks a settings file against the way the plug-in reads it and reports the result as findings.
 * checkCommand takes the device's identity from the plug-in, parses the file and hands the JSON to
 * checkSettings, which settles the working mode first and then runs the checks that belong to that
 * mode. The checks share one Checker, which gathers the findings and the signals in a single
 * result. When the mode lookup would throw in InitSetting, the check ends there with the findings
 * so far. The findings are printed as text or JSON and also decide the exit status.
 */
#include "tools/host/check/settings_check.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>

#include <json/reader.h>

#include "tools/host/hosted_device.h"
#include "tools/host/json_text.h"
#include "tools/host/check/settings_check_parts.h"

namespace korvahost {

namespace check {

// Closes the error messages about input that makes InitSetting throw. The signal-map check appends
// it as well, so it has to read on after a colon or an "and".
const char* const kInitSettingThrows =
    "InitSetting throws here: the plug-in reads no further and the host's own InitSetting does "
    "not run";

// Gives the text jsoncpp makes of a scalar: 5 becomes "5" and null becomes an empty string. Arrays
// and objects are sorted out first because asString throws for them.
std::optional<std::string> valueText(const Json::Value& value)
{
    if (value.isArray() || value.isObject()) {
        return std::nullopt;
    }
    return value.asString();
}

// Judges by where the C conversion stops. As an integer, "5" and "5 " are Whole, "5x" and "2.5"
// are Prefix, and "x" or an empty text is None; with integer false, "2.5" is Whole.
NumberFit numberFit(const std::string& text, bool integer)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    if (integer) {
        std::strtol(start, &end, 10);
    } else {
        std::strtod(start, &end);
    }
    if (end == start) {
        return NumberFit::None;
    }
    // Leading blanks were skipped by the conversion itself, so only trailing ones are left to
    // allow. The cast is needed because isspace is undefined for negative char values.
    while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    return *end == '\0' ? NumberFit::Whole : NumberFit::Prefix;
}

namespace {

// The working mode InitSetting will run in, as it reads "appSetting"/"b_mode"; a fresh device
// has 1. Nothing when the lookup throws.
std::optional<int> checkWorkingMode(const Json::Value& settings, Checker& checker)
{
    const std::string place = checker.inSettings("appSetting.b_mode");
    // Null settings pass this test, since looking up a key in a null value gives null and ends in
    // the "no appSetting" case below. Text, numbers and arrays would make the lookup throw.
    if (!settings.isNull() && !settings.isObject()) {
        checker.error(checker.inSettings(""),
                      std::string("the settings are not a JSON object: ") + kInitSettingThrows);
        return std::nullopt;
    }
    const Json::Value& appSetting = settings["appSetting"];
    // The order matters: "b_mode" is looked up only once "appSetting" is known to be an object, as
    // the lookup throws on a text or an array.
    if (!appSetting.isObject() || appSetting["b_mode"].isNull()) {
        const char* why = appSetting.isNull()      ? "there is no \"appSetting\""
                          : !appSetting.isObject() ? "\"appSetting\" is not an object"
                                                   : "\"appSetting\" has no \"b_mode\"";
        (appSetting.isNull()
             ? checker.note(place, std::string(why) + ": a new device keeps "
                                                      "working mode 1 (a device set up before "
                                                      "keeps its mode)")
             : checker.warn(place, std::string(why) + ": ignored, a new device "
                                                      "keeps working mode 1"));
        // The check carries on as for a new device, so the signal map of mode 1 is examined too.
        return 1;
    }
    const auto text = valueText(appSetting["b_mode"]);
    if (!text) {
        checker.error(place,
                      std::string("is an array or object, not a number: ") + kInitSettingThrows);
        return std::nullopt;
    }
    // atoi takes the same leading number that the warning describes: "5x" gives 5 and goes on as
    // mode 5, while "x" gives 0, which describeMode then reports as a mode without meaning.
    const int mode = std::atoi(text->c_str());
    if (numberFit(*text, true) != NumberFit::Whole) {
        checker.warn(place, "\"" + *text + "\" is read as " + std::to_string(mode) +
                                " (the plug-in takes the leading whole number, 0 for none)");
    }
    return mode;
}

void describeMode(int mode, Checker& checker)
{
    const std::string place = checker.inSettings("appSetting.b_mode");
    const std::string name = "working mode " + std::to_string(mode) + ": ";
    switch (mode) {
        case 1:
            checker.note(place, name +
                                    "signal-map file from ./ini/; each round hands every AI "
                                    "reading to the host's threshold check and analog reports");
            break;
        case 3:
            checker.note(place, name +
                                    "identity pass over \"thresholdSetting\" at setting time "
                                    "only; rounds evaluate no alarm");
            break;
        case 5:
            checker.note(place, name +
                                    "four threshold levels per signal from \"thresholdSetting\", "
                                    "evaluated every round");
            break;
        default:
            checker.warn(place, name +
                                    "only 1, 3 and 5 mean anything to the plug-in: no alarm "
                                    "evaluation at all");
            break;
    }
}

}  // namespace

}  // namespace check

// Follows the mode: the threshold keys in mode 5, the signal-map keys in mode 1. Mode 3 and
// unknown modes give an empty list, as their rounds evaluate no alarm.
std::vector<std::string> EvaluatedSignals::evaluatedKeys() const
{
    std::vector<std::string> keys;
    if (mode == 5) {
        for (const auto& entry : thresholds) keys.push_back(entry.first);
    } else if (mode == 1) {
        for (const auto& entry : aiSignals) keys.push_back(entry.first);
    }
    return keys;
}

SettingsCheck checkSettings(const Json::Value& settings, const CheckContext& context)
{
    SettingsCheck result;
    check::Checker checker(context, result);
    const std::optional<int> mode = check::checkWorkingMode(settings, checker);
    if (!mode) {
        return result;
    }
    // Has to be stored along with the signals, because evaluatedKeys picks its source by it.
    result.signals.mode = *mode;
    check::describeMode(*mode, checker);
    // Runs before the switch because checkSignalMap compares its keys with the registers held in
    // the shared signals.
    check::checkModbusSettings(settings, checker);
    switch (*mode) {
        case 1:
            check::checkSignalMap(checker);
            break;
        case 3:
            check::checkThresholdIdentities(settings, checker);
            break;
        case 5:
            check::checkThresholdLevels(settings, checker);
            break;
        default:
            break;
    }
    return result;
}

namespace {

// The settings as JSON, or an error finding when the file is not JSON. Throws
// std::runtime_error when it cannot be read at all.
std::optional<Json::Value> readSettingsForCheck(const std::string& path, Findings& findings)
{
    // A file that cannot be opened is an exception, while one that opens but does not parse
    // becomes a finding, so the second case still gets a printed report and an exit status.
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read settings " + path + ": " + std::strerror(errno));
    }
    Json::CharReaderBuilder builder;
    Json::Value settings;
    std::string problem;
    if (!Json::parseFromStream(builder, file, &settings, &problem)) {
        findings.push_back({Severity::Error, path,
                            "not valid JSON (" + oneLineMessage(problem) +
                                "): the host cannot hand these settings over"});
        return std::nullopt;
    }
    return settings;
}

}  // namespace

int checkCommand(const std::string& pluginPath, const CheckOptions& options)
{
    CheckContext context;
    context.settingsName = options.settingsPath;
    context.workdir = options.workdir;
    const DeviceIdentity identity = deviceIdentity(pluginPath, options.dataId);
    context.dataId = identity.dataId;
    context.deviceType = identity.deviceType;
    SettingsCheck result;
    // A parse error is added to result.findings directly. On success the whole result is replaced,
    // which loses nothing because no finding has been added by then.
    if (const auto settings = readSettingsForCheck(options.settingsPath, result.findings)) {
        result = checkSettings(*settings, context);
    }
    if (options.json) {
        printFindingsJson(std::cout, result.findings);
    } else {
        printFindings(std::cout, result.findings);
    }
    return checkExitStatus(result.findings);
}

}  // namespace korvahost
