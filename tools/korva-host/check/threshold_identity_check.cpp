// "thresholdSetting" in working mode 3, as the plug-in's identity pass reads it.

#include "config/setting_text.h"
#include "tools/korva-host/check/settings_check_parts.h"

namespace korvahost::check {

// Checks the members in order and stops at the first error, so the closing note appears only when
// no member was refused.
void checkThresholdIdentities(const Json::Value& settings, Checker& checker)
{
    const Json::Value& thresholds = settings["thresholdSetting"];
    const std::string place = checker.inSettings("thresholdSetting");
    // A const lookup of an absent key yields null, so a missing "thresholdSetting" and an explicit
    // null both end here.
    if (thresholds.isNull()) {
        checker.note(place, "none: the identity pass logs nothing but \"here 1\"");
        return;
    }
    // Members are looked up by name, which an array refuses.
    if (thresholds.isArray() && !thresholds.empty()) {
        // An empty array gets past this test: the loop below has nothing to visit and the note
        // reports 0 members.
        checker.error(place, std::string("is an array: ") + kInitSettingThrows);
        return;
    }
    for (auto it = thresholds.begin(); it != thresholds.end(); ++it) {
        // Looking up a key in a string or number would throw, so such members are passed over;
        // size() below still counts them.
        if (!it->isObject()) continue;
        for (const char* key : {"SignalName", "NMAlarmID", "ID", "SignalNumber"}) {
            if (HasNoTextForm((*it)[key])) {
                checker.error(place + "." + it.name() + " " + key,
                              std::string("is an array or object: ") + kInitSettingThrows);
                // One refused value ends the check, so later members are not reported.
                return;
            }
        }
    }
    checker.note(place, std::to_string(thresholds.size()) +
                            " members: their identities are logged, no level is loaded");
}

}  // namespace korvahost::check
