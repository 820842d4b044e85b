#include "tools/korva-host/log/round_events.h"

#include <cstdlib>

namespace korvahost {

namespace {

template <typename T>
const T& arg(const standin::HostCall& call, std::size_t index)
{
    return std::get<T>(call.args.at(index));
}

// The plug-in hands readings as nine-digit text (27.6000004); the shortest form reads better.
std::string readingText(const std::string& text)
{
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    return end != nullptr && *end == '\0' && !text.empty() ? standin::shortestFloatText(value)
                                                           : text;
}

}  // namespace

std::string roundEventText(const RoundEvent& event)
{
    if (event.kind == RoundEvent::Kind::ReadFailed) return "read failed: " + event.signal;
    if (event.kind == RoundEvent::Kind::AnalogReport) {
        return "analog report: " + event.signal + (event.value ? " = " + *event.value : "");
    }
    std::string which = event.signal + " " + event.alarmId;
    if (event.level) which += " (level " + std::to_string(*event.level) + ")";
    if (event.kind == RoundEvent::Kind::AlarmRaised) {
        return "alarm raised: " + which + (event.message ? ": " + *event.message : "");
    }
    return "alarm cleared: " + which + (event.value ? " at " + *event.value : "");
}

// CheckThresholdBool(level, signal, alarm id, reading text, message, state, 1);
// CheckAOReport(signal id, value).
std::optional<RoundEvent> RoundEventReader::read(const standin::HostCall& call)
{
    RoundEvent event;
    if (call.name == "CheckAOReport") {
        event.kind = RoundEvent::Kind::AnalogReport;
        event.signal = arg<std::string>(call, 0);
        event.value = standin::shortestFloatText(arg<float>(call, 1));
        return event;
    }
    if (call.name != "CheckThresholdBool") {
        return std::nullopt;
    }
    event.signal = arg<std::string>(call, 1);
    event.alarmId = arg<std::string>(call, 2);
    const bool raised = arg<bool>(call, 5);
    bool& known = alarms_[event.signal + " " + event.alarmId];
    if (known == raised) {
        return std::nullopt;
    }
    known = raised;
    event.level = arg<std::int64_t>(call, 0);
    if (raised) {
        event.kind = RoundEvent::Kind::AlarmRaised;
        event.message = arg<std::string>(call, 4);
    } else {
        event.kind = RoundEvent::Kind::AlarmCleared;
        event.value = readingText(arg<std::string>(call, 3));
    }
    return event;
}

}  // namespace korvahost
