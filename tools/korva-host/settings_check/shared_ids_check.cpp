// "thresholdSetting" members that give one "ID": their levels get the same alarm ids, so the
// host cannot tell their alarms apart.

#include <map>

#include "config/setting_text.h"
#include "config/settings_keys.h"
#include "config/threshold_levels.h"
#include "tools/korva-host/settings_check/settings_check_parts.h"

namespace korvahost::check {

// Remembers the first member seen with each id and warns at every later one, naming that first
// member. If t1, t2 and t3 all give "A", t2 and t3 are each reported as sharing with t1.
void checkSharedIds(const Json::Value& settings, Checker& checker)
{
    // Both tests guard the lookups that follow, which need an object.
    if (!settings.isObject() || !settings[settings_key::kThresholdSetting].isObject()) return;
    const Json::Value& thresholds = settings[settings_key::kThresholdSetting];
    std::map<std::string, std::string> firstWithId;
    for (auto it = thresholds.begin(); it != thresholds.end(); ++it) {
        if (!it->isObject() || HasNoTextForm((*it)[settings_key::kId])) continue;
        const std::optional<std::string> id = PresentText((*it)[settings_key::kId]);
        // Members without an id, or with an empty one, are not compared with each other.
        if (!id || id->empty()) continue;
        // emplace leaves an existing entry alone, so first still names the earliest member.
        const auto [first, inserted] = firstWithId.emplace(*id, it.name());
        if (!inserted) {
            checker.warn(checker.inSettings(settings_key::kThresholdSetting, it.name()),
                         std::string("shares ") + settings_key::kId + " \"" + *id + "\" with " +
                             first->second + ": their alarms get the same alarm ids (" + *id +
                             kThresholdLevels[0].code + " ...), which the host cannot tell apart");
        }
    }
}

}  // namespace korvahost::check
