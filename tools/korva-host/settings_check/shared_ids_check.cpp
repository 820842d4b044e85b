// "thresholdSetting" members that give one "ID": their levels get the same alarm ids, so the
// host cannot tell their alarms apart.

#include <map>

#include "config/setting_text.h"
#include "config/threshold_levels.h"
#include "tools/korva-host/settings_check/settings_check_parts.h"

namespace korvahost::check {

void checkSharedIds(const Json::Value& settings, Checker& checker)
{
    if (!settings.isObject() || !settings["thresholdSetting"].isObject()) return;
    const Json::Value& thresholds = settings["thresholdSetting"];
    std::map<std::string, std::string> firstWithId;
    for (auto it = thresholds.begin(); it != thresholds.end(); ++it) {
        if (!it->isObject() || HasNoTextForm((*it)["ID"])) continue;
        const std::optional<std::string> id = PresentText((*it)["ID"]);
        if (!id || id->empty()) continue;
        const auto [first, inserted] = firstWithId.emplace(*id, it.name());
        if (!inserted) {
            checker.warn(checker.inSettings("thresholdSetting." + it.name()),
                         "shares ID \"" + *id + "\" with " + first->second +
                             ": their alarms get the same alarm ids (" + *id +
                             kThresholdLevels[0].code + " ...), which the host cannot tell apart");
        }
    }
}

}  // namespace korvahost::check
