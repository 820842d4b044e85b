#pragma once
// What --plot and the report draw, gathered as the rounds come: per evaluated signal its
// readings, the rounds in which each of its threshold levels has its alarm raised and, in
// working mode 1, its analog reports, all kept per column of the drawing
// (tools/korva-host/plot/timeline_columns.h), so that what is kept does not grow with the
// rounds; the first events a person reads (alarms raised and cleared, reports) with the count
// of all; and how often each signal's alarms changed. It sees the host calls the plug-in makes
// (as a link in front of the log's or the trace's observer) and is told when a round is over.

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <json/value.h>

#include "host/standin/host_observer.h"
#include "tools/korva-host/log/round_events.h"
#include "tools/korva-host/plot/alarm_tally.h"
#include "tools/korva-host/plot/timeline_columns.h"
#include "tools/korva-host/settings_check/settings_check.h"

class SPModbus;

namespace korvahost {

// An event of a round, with the round's number and time and its signal's reading then as text
// ("" when it had none).
struct TimelineEvent {
    int round = 0;
    std::optional<std::time_t> time;
    RoundEvent event;
    std::string reading;
};

// Which signals get a track: those the rounds evaluate (--plot), or every reading of the map as
// well, evaluated or not (the report, which shows a device's every reading).
enum class TimelineTracks { Evaluated, EveryReading };

class AlarmTimeline : public standin::HostObserver {
public:
    // The events kept for the report's table; the others are counted.
    static constexpr std::size_t kEventsKept = 1000;

    // Installs itself as the host observer, passing every call on to `next` (may be null),
    // which is installed again when this goes.
    explicit AlarmTimeline(standin::HostObserver* next,
                           TimelineTracks tracks = TimelineTracks::Evaluated);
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
    void onThresholdState(const SMDVDevice* device, const standin::ThresholdState& state) override;
    void onThresholdCheck(const SMDVDevice* device, const std::string& id, const std::string& name,
                          float value, int flag) override;
    void onAnalogReport(const SMDVDevice* device, const std::string& signalId,
                        float value) override;
    // The calls since the last round belong to this one. `time`: the host's clock, when the
    // rounds have one (a recording's time column, a stopped clock, a polling run), and the
    // milliseconds past it of a running clock, so that rounds less than a second apart are
    // drawn apart.
    void roundDone(int round, const Json::Value& jsonData, std::optional<std::time_t> time,
                   int millisecond = 0);
    // A round that was not completed: no reading, the alarms as they were.
    void roundFailed(int round, std::optional<std::time_t> time, int millisecond = 0);

    std::uint64_t roundCount() const { return columns_.rounds(); }
    // Whether the x-axis can be the clock: every round has a time, and they span some time.
    bool onTheClock() const;
    // Whether every round so far had a time (and there was one).
    bool timed() const { return timed_ && columns_.rounds() > 0; }
    // The first and the last round's time; only when timed().
    std::time_t firstTime() const { return firstTime_; }
    std::time_t lastTime() const { return lastTime_; }

    // The kept columns and, in key order, each signal's track: the evaluated keys, and with
    // TimelineTracks::EveryReading the map's other reading keys among them.
    const TimelineColumns& columns() const { return columns_; }

    // How every alarm went, to the last round so far.
    std::map<std::pair<std::string, std::string>, AlarmCount> alarmCounts() const;

    // The first kEventsKept events, and the number of all.
    const std::vector<TimelineEvent>& events() const { return events_; }
    std::uint64_t eventCount() const { return eventCount_; }

private:
    void thresholdState(const standin::ThresholdState& state);
    void analogReport(const std::string& signalId);
    void counted(std::optional<RoundEvent> event);
    void startRound(int round, std::optional<std::time_t> time, int millisecond);
    void endRound(int round, std::optional<std::time_t> time, const Json::Value* jsonData);
    void gatherReadings(const Json::Value& jsonData);

    standin::HostObserver* next_;
    TimelineTracks trackChoice_ = TimelineTracks::Evaluated;
    bool installed_ = true;
    EvaluatedSignals signals_;
    std::vector<bool> bitTrack_;  // a track of a coil, discrete input or bit: true and false read
    AlarmTally tally_;
    std::map<std::string, std::string> units_;
    TimelineColumns columns_;
    // Signal and alarm id to its track and level; signal id to the tracks of its AI entries.
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> levelOf_;
    std::unordered_map<std::string, std::size_t> trackOf_;
    std::unordered_map<std::string, std::vector<std::size_t>> tracksOfSignalId_;
    std::string lookup_;  // the key being looked up, its room kept from call to call
    std::vector<bool> reportedNow_;
    RoundEventReader eventReader_;
    std::vector<RoundEvent> roundEvents_;
    std::vector<TimelineEvent> events_;
    std::uint64_t eventCount_ = 0;
    bool timed_ = true;  // every round so far had a time
    std::time_t firstTime_ = 0;
    int firstMillisecond_ = 0;
    std::time_t lastTime_ = 0;
    int lastMillisecond_ = 0;
};

}  // namespace korvahost
