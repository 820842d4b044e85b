#include "config/threshold_identity_pass.h"

#include <iostream>
#include <optional>

#include "config/setting_text.h"

namespace {

// "NMAlarmID;ID;SignalNumber;", a missing identifier logged and left empty.
std::string JoinedAlarmIds(const Json::Value& member, std::uint32_t dataId)
{
    struct Identifier {
        const char* key;
        const char* missingLine;
    };
    static const Identifier kIdentifiers[] = {
        {"NMAlarmID", " NMAlarmID is missing"},
        {"ID", " ID is missing"},
        {"SignalNumber", " SignalNumber is missing"},
    };
    std::string joined;
    for (const Identifier& identifier : kIdentifiers) {
        if (const std::optional<std::string> text = PresentText(member[identifier.key])) {
            joined += *text;
        } else {
            std::cout << dataId << identifier.missingLine << std::endl;
        }
        joined += ";";
    }
    return joined;
}

void RecordMember(const std::string& name, const Json::Value& member,
                  const ThresholdIdentityTarget& target)
{
    if (const std::optional<std::string> signalName = PresentText(member["SignalName"])) {
        std::lock_guard<std::mutex> lock(target.dataMutex);
        target.signalNames[name] = *signalName;
    }

    const std::string joined = JoinedAlarmIds(member, target.dataId);
    // The host's maps are read insert-on-miss: a name they lack is added with 0.
    std::cout << "tesmar:" << name << ":" << joined << " level:" << target.hostAlarmLevels[name]
              << " value:" << target.hostAlarmValues[name] << std::endl;

    std::lock_guard<std::mutex> lock(target.dataMutex);
    target.nmAlarmIds[name] = joined;
}

}  // namespace

void RunThresholdIdentityPass(const Json::Value& settings, const ThresholdIdentityTarget& target)
{
    std::cout << "here 1" << std::endl;
    const Json::Value& thresholds = settings["thresholdSetting"];
    if (thresholds.isNull()) {
        return;
    }
    std::cout << "here 2" << std::endl;

    for (auto it = thresholds.begin(); it != thresholds.end(); ++it) {
        // The member's name as its key gives it: for an array, the index ("here 0").
        const std::string name = it.key().asString();
        std::cout << "here " << name << std::endl;
        // Looked up by name: an array of members fails here as a settings error.
        const Json::Value& member = thresholds[name];
        if (member.isObject()) {
            RecordMember(name, member, target);
        }
    }
}
