#include "config/threshold_identity_pass.h"

#include <optional>

#include "config/setting_text.h"
#include "config/settings_keys.h"

namespace {

using Stop = ThresholdIdentityReading::Stop;

// The text of a member's key, as PresentText reads it; reading names the key first when the
// read throws.
std::optional<std::string> IdentityText(const Json::Value& member, const char* key,
                                        ThresholdIdentityReading* reading)
{
    const Json::Value& value = member[key];
    if (reading != nullptr && HasNoTextForm(value)) {
        reading->stop = Stop::NoTextForm;
        reading->key = key;
    }
    return PresentText(value);  // throws for an array or object
}

// "NMAlarmID;ID;SignalNumber;", a missing identifier logged and left empty.
std::string JoinedAlarmIds(const Json::Value& member, const ThresholdIdentityTarget& target,
                           ThresholdIdentityReading* reading)
{
    static const char* const kIdentifiers[] = {settings_key::kNmAlarmId, settings_key::kId,
                                               settings_key::kSignalNumber};
    std::string joined;
    for (const char* key : kIdentifiers) {
        if (const std::optional<std::string> text = IdentityText(member, key, reading)) {
            joined += *text;
        } else {
            target.log << target.dataId << " " << key << " is missing" << std::endl;
        }
        joined += ";";
    }
    return joined;
}

void RecordMember(const std::string& name, const Json::Value& member,
                  const ThresholdIdentityTarget& target, ThresholdIdentityReading* reading)
{
    if (const std::optional<std::string> signalName =
            IdentityText(member, settings_key::kSignalName, reading)) {
        std::lock_guard<std::mutex> lock(target.dataMutex);
        target.signalNames[name] = *signalName;
    }

    const std::string joined = JoinedAlarmIds(member, target, reading);
    // The host's maps are read insert-on-miss: a name they lack is added with 0.
    target.log << "tesmar:" << name << ":" << joined << " level:" << target.hostAlarmLevels[name]
               << " value:" << target.hostAlarmValues[name] << std::endl;

    std::lock_guard<std::mutex> lock(target.dataMutex);
    target.nmAlarmIds[name] = joined;
}

}  // namespace

void RunThresholdIdentityPass(const Json::Value& settings, const ThresholdIdentityTarget& target,
                              ThresholdIdentityReading* reading)
{
    target.log << "here 1" << std::endl;
    const Json::Value& thresholds = settings[settings_key::kThresholdSetting];
    if (thresholds.isNull()) {
        return;
    }
    target.log << "here 2" << std::endl;

    for (auto it = thresholds.begin(); it != thresholds.end(); ++it) {
        // The member's name as its key gives it: for an array, the index ("here 0").
        const std::string name = it.key().asString();
        target.log << "here " << name << std::endl;
        if (reading != nullptr) {
            reading->member = name;
            if (thresholds.isArray()) reading->stop = Stop::MemberArray;
        }
        // Looked up by name: an array of members fails here as a settings error.
        const Json::Value& member = thresholds[name];
        if (member.isObject()) {
            RecordMember(name, member, target, reading);
        }
    }
    if (reading != nullptr) {
        reading->stop = Stop::Done;
        reading->member.clear();
    }
}
