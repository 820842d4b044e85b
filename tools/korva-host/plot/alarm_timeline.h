#pragma once
// What --plot and the report draw: per polling round, its time when the rounds have one, the
// reading of every evaluated signal, which of its threshold levels has its alarm raised, the
// analog reports made and the events a person reads (alarms raised and cleared, reports). It
// sees the host calls the plug-in makes (as a link in front of the log's or the trace's
// observer) and is told when a round is over.

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "host/standin/host_observer.h"
#include "tools/korva-host/log/round_events.h"
#include "tools/korva-host/settings_check/settings_check.h"

class SPModbus;

namespace korvahost {

// Signal to its raised levels ("Up").
using RaisedLevels = std::map<std::string, std::set<std::string>>;

struct TimelineRound {
    int round = 0;
    std::optional<std::time_t> time;         // the host's clock when the round was over
    int millisecond = 0;                     // past `time`, where the clock has them (run)
    bool completed = true;                   // false: a round whose reads failed (no readings)
    std::map<std::string, double> readings;  // evaluated key to its numeric reading
    // The levels raised after the round. Rounds share one copy until a level changes, so that a
    // long recording costs little more than its readings: equal pointers, equal states.
    std::shared_ptr<const RaisedLevels> raised;
    std::set<std::string> reported;  // keys with an analog report
    std::vector<RoundEvent> events;  // in the order the host was told
};

class AlarmTimeline : public standin::HostObserver {
public:
    // Installs itself as the host observer, passing every call on to `next` (may be null),
    // which is installed again when this goes.
    explicit AlarmTimeline(standin::HostObserver* next);
    // The timeline of one device of a site: not installed, it is handed that device's host calls
    // (by the site's router), and passes each on to `next`.
    struct Routed {};
    AlarmTimeline(standin::HostObserver* next, Routed);
    ~AlarmTimeline() override;
    AlarmTimeline(const AlarmTimeline&) = delete;
    AlarmTimeline& operator=(const AlarmTimeline&) = delete;

    // The signals rounds evaluate, read from the settings the device is given (as check reads
    // them), and the units their registers give; alarm states start cleared, as InitSetting
    // leaves them.
    void settingsGiven(const Json::Value& settings, const SPModbus& device);
    const EvaluatedSignals& signals() const { return signals_; }
    // The "unit" of the register that reads a key, or "".
    std::string unitOf(const std::string& key) const;

    void onHostCall(const standin::HostCall& call) override;
    // The calls since the last round belong to this one. `time`: the host's clock, when the
    // rounds have one (a recording's time column, a stopped clock, a polling run), and the
    // milliseconds past it of a running clock, so that rounds less than a second apart are
    // drawn apart.
    void roundDone(int round, const Json::Value& jsonData, std::optional<std::time_t> time,
                   int millisecond = 0);
    // A round that was not completed: no reading, the alarms as they were.
    void roundFailed(int round, std::optional<std::time_t> time, int millisecond = 0);

    const std::vector<TimelineRound>& rounds() const { return rounds_; }
    // Whether the x-axis can be the clock: every round has a time, and they span some time.
    bool onTheClock() const;

private:
    std::string levelOf(const std::string& signal, const std::string& alarmId) const;

    standin::HostObserver* next_;
    bool installed_ = true;
    EvaluatedSignals signals_;
    std::map<std::string, std::string> units_;
    std::shared_ptr<const RaisedLevels> raised_ = std::make_shared<RaisedLevels>();
    RaisedLevels active_;
    std::set<std::string> reported_;
    RoundEventReader eventReader_;
    std::vector<RoundEvent> events_;
    std::vector<TimelineRound> rounds_;
};

}  // namespace korvahost
