#pragma once
// What --plot draws: per completed round, the reading of every evaluated signal, which of its
// threshold levels has its alarm raised, and the analog reports made. It sees the host calls
// the plug-in makes (as a link in front of the log's or the trace's observer) and is told when
// a round is complete.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "host/standin/host_observer.h"
#include "tools/korva-host/check/settings_check.h"

class SPModbus;

namespace korvahost {

struct TimelineRound {
    int round = 0;
    std::map<std::string, double> readings;               // evaluated key to its numeric reading
    std::map<std::string, std::set<std::string>> active;  // signal to its raised levels ("Up")
    std::set<std::string> reported;                       // keys with an analog report
};

class AlarmTimeline : public standin::HostObserver {
public:
    // Installs itself as the host observer, passing every call on to `next` (may be null),
    // which is installed again when this goes.
    explicit AlarmTimeline(standin::HostObserver* next);
    ~AlarmTimeline() override;
    AlarmTimeline(const AlarmTimeline&) = delete;
    AlarmTimeline& operator=(const AlarmTimeline&) = delete;

    // The signals rounds evaluate, read from the settings the device is given (as check reads
    // them); alarm states start cleared, as InitSetting leaves them.
    void settingsGiven(const Json::Value& settings, const SPModbus& device);
    const EvaluatedSignals& signals() const { return signals_; }

    void onHostCall(const standin::HostCall& call) override;
    // The calls since the last round belong to this one.
    void roundDone(int round, const Json::Value& jsonData);

    const std::vector<TimelineRound>& rounds() const { return rounds_; }

private:
    std::string levelOf(const std::string& signal, const std::string& alarmId) const;

    standin::HostObserver* next_;
    EvaluatedSignals signals_;
    std::map<std::string, std::set<std::string>> active_;
    std::set<std::string> reported_;
    std::vector<TimelineRound> rounds_;
};

}  // namespace korvahost
