// "aoSettings", the host's analog-report settings: read by the very reader run, replay and test
// use, so what they refuse is an error here in their words; then, in working mode 1, whether
// each id names a signal of the signal map.

#include <map>
#include <set>

#include "config/settings_keys.h"
#include "config/working_mode_setting.h"
#include "tools/korva-host/hosting/host_state.h"
#include "tools/korva-host/settings_check/nearest_key.h"
#include "tools/korva-host/settings_check/settings_check_parts.h"

namespace korvahost::check {

namespace {

// The reader's "... has an unknown field NAME" with the field meant, where one is close.
std::string withSuggestion(const std::string& message)
{
    const std::string marker = "has an unknown field ";
    const auto at = message.find(marker);
    if (at == std::string::npos) return message;
    return message +
           didYouMean(message.substr(at + marker.size()),
                      SettingKeysUnder({settings_key::kAoSettings, settings_key::kAnyName}));
}

// The ids CheckAOReport looks up for the AI entries: each signal id, and its derived id, whose
// setting is copied to a signal id that has none.
std::set<std::string> reportIds(const EvaluatedSignals& signals)
{
    std::set<std::string> ids;
    for (const auto& [key, signal] : signals.aiSignals) {
        const std::string& id = signal.first;
        ids.insert(id);
        if (id.size() >= 9) {
            std::string derived = id;
            derived[3] = '6';
            derived[8] = '1';
            ids.insert(derived);
        }
    }
    return ids;
}

}  // namespace

bool checkAoSettings(const Json::Value& settings, Checker& checker)
{
    if (!settings.isObject() || !settings.isMember(settings_key::kAoSettings)) return true;
    try {
        readAoSettings(settings[settings_key::kAoSettings]);
    } catch (const HostStateError& e) {
        checker.error(checker.inSettings(settings_key::kAoSettings),
                      withSuggestion(e.what()) +
                          ": korva-host refuses these settings (run, replay and test stop)");
        return false;
    }
    return true;
}

void checkAoSettingIds(const Json::Value& settings, bool signalMapRead, Checker& checker)
{
    if (!settings.isObject() || !settings[settings_key::kAoSettings].isObject()) return;
    const Json::Value& aoSettings = settings[settings_key::kAoSettings];
    const EvaluatedSignals& signals = checker.signals();
    if (signals.mode != kSignalMapMode) {
        if (!aoSettings.empty()) {
            checker.warn(checker.inSettings(settings_key::kAoSettings),
                         "working mode " + std::to_string(signals.mode) +
                             " makes no analog reports: these settings are not used");
        }
        return;
    }
    if (!signalMapRead) return;  // without a signal map no id can be judged
    const std::set<std::string> used = reportIds(signals);
    for (const std::string& id : aoSettings.getMemberNames()) {
        if (used.count(id) == 0) {
            checker.warn(checker.inSettings(settings_key::kAoSettings, id),
                         "\"" + id +
                             "\" names no signal of the device: no AI entry has it as its "
                             "signal id or derived id, so no analog report uses it" +
                             didYouMean(id, used));
        }
    }
}

}  // namespace korvahost::check
