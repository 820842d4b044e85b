// "thresholdSetting" in working mode 3, as the plug-in's identity pass reads it: the pass itself
// runs on scratch maps with its log lines discarded, and says where it stops.

#include <map>
#include <mutex>
#include <sstream>

#include "config/settings_keys.h"
#include "config/threshold_identity_pass.h"
#include "tools/korva-host/settings_check/settings_check_parts.h"

namespace korvahost::check {

// Runs the plug-in's own pass rather than repeating its rules, then turns the stop recorded in
// reading, or the exception, into an error or a note.
void checkThresholdIdentities(const Json::Value& settings, Checker& checker)
{
    using Stop = ThresholdIdentityReading::Stop;
    const std::string place = checker.inSettings(settings_key::kThresholdSetting);
    std::map<std::string, std::string> signalNames;
    std::map<std::string, std::string> nmAlarmIds;
    std::map<std::string, int> hostAlarmLevels;
    std::map<std::string, float> hostAlarmValues;
    std::mutex dataMutex;
    std::ostringstream discarded;
    // Declared outside the try because the handler needs it after the pass has thrown: stop tells
    // which case it was, member and key tell where.
    ThresholdIdentityReading reading;
    try {
        RunThresholdIdentityPass(settings,
                                 {checker.context().dataId, signalNames, nmAlarmIds,
                                  hostAlarmLevels, hostAlarmValues, dataMutex, discarded},
                                 &reading);
    } catch (const std::exception&) {
        if (reading.stop == Stop::MemberArray) {
            checker.error(place, std::string("is an array: ") + kInitSettingThrows);
        } else if (reading.stop == Stop::NoTextForm) {
            checker.error(place + "." + reading.member + " " + reading.key,
                          std::string("is an array or object: ") + kInitSettingThrows);
        } else {
            // An exception that reading.stop does not account for is no finding about the
            // settings, so it goes on to the caller.
            throw;
        }
        // The notes below describe a pass that ran to its end, so a pass that threw must not reach
        // them.
        return;
    }
    if (reading.stop == Stop::NoThresholds) {
        checker.note(place, "none: the identity pass logs nothing but \"here 1\"");
        return;
    }
    checker.note(place, std::to_string(settings[settings_key::kThresholdSetting].size()) +
                            " members: their identities are logged, no level is loaded");
}

}  // namespace korvahost::check
