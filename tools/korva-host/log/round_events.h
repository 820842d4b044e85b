#pragma once
// What a round hands the host that a person reads as events: an alarm raised or cleared (a
// change of the state the plug-in passes to CheckThresholdBool every round) and an analog
// report. The readable log prints them; `korva-host test` compares them with what a test
// expects. Both use the words here.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/standin/host_call.h"
#include "host/standin/host_observer.h"

namespace korvahost {

struct RoundEvent {
    // ReadFailed: a reading the host could not store (a test's nan), signal naming its key; the
    // host calls make none of these.
    enum class Kind { AlarmRaised, AlarmCleared, AnalogReport, ReadFailed };
    Kind kind = Kind::AlarmRaised;
    std::string signal;                  // an alarm's signal name; a report's signal id
    std::string alarmId;                 // alarms only
    std::optional<std::int64_t> level;   // alarms only
    std::optional<std::string> message;  // a raised alarm's
    // A cleared alarm's reading, a report's value: the shortest text of the single-precision
    // value (27.9, not 27.8999996).
    std::optional<std::string> value;
};

// "alarm raised: temp1 ALMTEMP001 (level 2): MESSAGE", "alarm cleared: temp1 ALMTEMP001
// (level 2) at 27.9", "analog report: SIGTEMP001 = 25". A part that is not given (an expected
// event may leave the message or the value out) is left out of the text.
std::string roundEventText(const RoundEvent& event);

// Turns host calls into events. Every alarm level starts cleared. The plug-in hands over every
// level's state every round, so a call that changes nothing costs one look-up and nothing else.
class RoundEventReader {
public:
    // An alarm level as the plug-in last handed it to CheckThresholdBool.
    struct AlarmState {
        std::string signal;
        std::string alarmId;
        std::int64_t level = 0;
        bool raised = false;
        std::size_t place = 0;  // in the order the calls came
    };

    RoundEventReader() = default;
    // Its order points into its own map: moved, never copied.
    RoundEventReader(const RoundEventReader&) = delete;
    RoundEventReader& operator=(const RoundEventReader&) = delete;
    RoundEventReader(RoundEventReader&&) = default;
    RoundEventReader& operator=(RoundEventReader&&) = default;

    // The event a host call makes, if it makes one.
    std::optional<RoundEvent> read(const standin::HostCall& call);
    // The same for the calls as the plug-in makes them.
    std::optional<RoundEvent> thresholdState(const standin::ThresholdState& state);
    std::optional<RoundEvent> analogReport(const std::string& signalId, float value);
    // Every alarm level handed over so far, by signal and alarm id.
    const std::unordered_map<std::string, AlarmState>& alarms() const { return alarms_; }

private:
    AlarmState& known(const standin::ThresholdState& state);

    // Alarm state by signal and alarm id, the two apart by a NUL byte.
    std::unordered_map<std::string, AlarmState> alarms_;
    std::string key_;  // the key being looked up, its room kept from call to call
    // The alarms in the order the calls came, and the one the next call is likely for: the
    // plug-in hands its levels over in the same order every round, so a call is mostly told by
    // two comparisons, without a look-up.
    std::vector<AlarmState*> order_;
    std::size_t next_ = 0;
};

}  // namespace korvahost
