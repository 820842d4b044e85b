#pragma once
// What a round hands the host that a person reads as events: an alarm raised or cleared (a
// change of the state the plug-in passes to CheckThresholdBool every round) and an analog
// report. The readable log prints them; `korva-host test` compares them with what a test
// expects. Both use the words here.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "host/standin/host_call.h"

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

// Turns host calls into events. Every alarm level starts cleared.
class RoundEventReader {
public:
    // The event a host call makes, if it makes one.
    std::optional<RoundEvent> read(const standin::HostCall& call);

private:
    // Alarm state by signal and alarm id.
    std::map<std::string, bool> alarms_;
};

}  // namespace korvahost
