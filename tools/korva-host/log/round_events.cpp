/*
 * Turns the host calls of a round into events and words them as text. read() unpacks a recorded
 * call and passes it to analogReport() or thresholdState(), which can also be called directly, so
 * both ways give the same events. A report makes an event each time, while a threshold state is
 * compared with the one remembered for its alarm and makes an event only on a change.
 */
#include "tools/korva-host/log/round_events.h"

#include <cstdlib>

namespace korvahost {

namespace {

// Throws when the call has too few arguments or holds another type at that index; the reference
// lives only as long as the call.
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
    // Only text that parses to its last character is shortened; empty text or a number with
    // something after it is returned as it came.
    return end != nullptr && *end == '\0' && !text.empty() ? standin::shortestFloatText(value)
                                                           : text;
}

}  // namespace

std::string roundEventText(const RoundEvent& event)
{
    std::string text;
    switch (event.kind) {
        case RoundEvent::Kind::ReadFailed:
            return text.append("read failed: ").append(event.signal);
        case RoundEvent::Kind::AnalogReport:
            text.append("analog report: ").append(event.signal);
            if (event.value) text.append(" = ").append(*event.value);
            return text;
        case RoundEvent::Kind::AlarmRaised:
            text.append("alarm raised: ");
            break;
        case RoundEvent::Kind::AlarmCleared:
            text.append("alarm cleared: ");
            break;
    }
    text.append(event.signal).append(" ").append(event.alarmId);
    if (event.level) text.append(" (level ").append(std::to_string(*event.level)).append(")");
    // A raised alarm is worded with its message and a cleared one with its reading; a value set on
    // a raised alarm is not shown.
    if (event.kind == RoundEvent::Kind::AlarmRaised) {
        if (event.message) text.append(": ").append(*event.message);
    } else if (event.value) {
        text.append(" at ").append(*event.value);
    }
    return text;
}

// CheckThresholdBool(level, signal, alarm id, reading text, message, state, 1);
// CheckAOReport(signal id, value).
std::optional<RoundEvent> RoundEventReader::read(const standin::HostCall& call)
{
    if (standin::isCall(call, "CheckAOReport")) {
        return analogReport(arg<std::string>(call, 0), arg<float>(call, 1));
    }
    if (!standin::isCall(call, "CheckThresholdBool")) {
        return std::nullopt;
    }
    return thresholdState(standin::ThresholdState{
        static_cast<int>(arg<std::int64_t>(call, 0)), arg<std::string>(call, 1),
        arg<std::string>(call, 2), arg<std::string>(call, 3), arg<std::string>(call, 4),
        arg<bool>(call, 5), static_cast<unsigned short>(arg<std::int64_t>(call, 6))});
}

std::optional<RoundEvent> RoundEventReader::analogReport(const std::string& signalId, float value)
{
    RoundEvent event;
    event.kind = RoundEvent::Kind::AnalogReport;
    event.signal = signalId;
    event.value = standin::shortestFloatText(value);
    return event;
}

RoundEventReader::AlarmState& RoundEventReader::known(const standin::ThresholdState& state)
{
    // Tries the alarm after the last one matched. At the end of the order there is no guess, so
    // the first call of a repeated round takes the look-up, which sets next_ back.
    if (next_ < order_.size()) {
        AlarmState& expected = *order_[next_];
        if (expected.signal == state.signal && expected.alarmId == state.alarmId) {
            ++next_;
            return expected;
        }
    }
    // The NUL keeps pairs apart that would otherwise join to the same key, such as "a" with "bc"
    // and "ab" with "c".
    key_.assign(state.signal).push_back('\0');
    key_.append(state.alarmId);
    auto found = alarms_.find(key_);
    if (found == alarms_.end()) {
        // order_.size() is read before the push below, so it is the index this alarm gets.
        const AlarmState fresh{state.signal, state.alarmId, state.level, false, order_.size()};
        found = alarms_.emplace(key_, fresh).first;
        // The pointer stays good when the map grows, since an unordered_map does not move its
        // elements; erasing one would leave it dangling.
        order_.push_back(&found->second);
    }
    next_ = found->second.place + 1;
    return found->second;
}

std::optional<RoundEvent> RoundEventReader::thresholdState(const standin::ThresholdState& state)
{
    AlarmState& known = this->known(state);
    known.level = state.level;
    // States false, true, true, false make two events: raised at the second call and cleared at
    // the fourth. The level above is updated even when no event follows.
    if (known.raised == state.state) {
        return std::nullopt;
    }
    known.raised = state.state;
    RoundEvent event;
    event.signal = state.signal;
    event.alarmId = state.alarmId;
    event.level = state.level;
    if (state.state) {
        event.kind = RoundEvent::Kind::AlarmRaised;
        event.message = state.message;
    } else {
        event.kind = RoundEvent::Kind::AlarmCleared;
        event.value = readingText(state.valueText);
    }
    return event;
}

}  // namespace korvahost
