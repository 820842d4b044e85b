// The recording's alarm timeline: the drawing, then the events, each with korva-host's shortest
// reading and what it crossed beside the plug-in's own message.

#include <sstream>

#include "host/standin/host_call.h"
#include "tools/korva-host/commands/report/html_table.h"
#include "tools/korva-host/commands/report/section_parts.h"
#include "tools/korva-host/log/readable_log.h"

namespace korvahost {

namespace {

// "2024-03-05 09:05:00", or "round 6" when the rounds have no times.
std::string roundWhen(const TimelineEvent& event)
{
    return event.time ? localTimeText(*event.time) : "round " + std::to_string(event.round);
}

const LevelSetting* levelOf(const EvaluatedSignals& signals, const RoundEvent& event)
{
    const auto levels = signals.thresholds.find(event.signal);
    if (levels == signals.thresholds.end()) return nullptr;
    for (const LevelSetting& level : levels->second) {
        if (level.alarmId == event.alarmId) return &level;
    }
    return nullptr;
}

// "raised: 30.4 >= 30", "cleared: 27.9 <= 28", "analog report: 25": check's words.
std::string whatHappened(const EvaluatedSignals& signals, const TimelineEvent& kept)
{
    const RoundEvent& event = kept.event;
    if (event.kind == RoundEvent::Kind::AnalogReport) {
        return "analog report: " + event.value.value_or(kept.reading);
    }
    const bool raised = event.kind == RoundEvent::Kind::AlarmRaised;
    std::string text = (raised ? "raised: " : "cleared: ") + kept.reading;
    if (const LevelSetting* level = levelOf(signals, event)) {
        const bool above = raised == level->upper;
        text += std::string(above ? " >= " : " <= ") +
                standin::shortestFloatText(raised ? level->threshold : level->recovery);
    }
    return text;
}

// The reading with the unit of its register ("30.4 °C"): an event names a reading key, or in
// working mode 1 an analog report its signal id, whose key the signal map gives.
std::string readingText(const DeviceContent& device, const TimelineEvent& kept)
{
    const std::string& signal = kept.event.signal;
    std::string unit = device.timeline->unitOf(signal);
    for (const auto& [key, ids] : device.check.signals.aiSignals) {
        if (!unit.empty()) break;
        if (ids.first == signal) unit = device.timeline->unitOf(key);
    }
    return unit.empty() || kept.reading.empty() ? kept.reading : kept.reading + " " + unit;
}

std::string eventsTable(const DeviceContent& device)
{
    std::vector<Row> rows;
    for (const TimelineEvent& kept : device.timeline->events()) {
        const RoundEvent& event = kept.event;
        rows.push_back({roundWhen(kept), event.signal, event.alarmId,
                        event.level ? std::to_string(*event.level) : "", readingText(device, kept),
                        whatHappened(device.check.signals, kept), event.message.value_or("")});
    }
    if (rows.empty()) {
        return htmlParagraph("No alarm was raised or cleared and no analog report made.");
    }
    return htmlTable(
        device.idPrefix + "events",
        {"time", "signal", "alarm id", "level", "reading", "korva-host", "the plug-in's message"},
        rows, {{}, {false, false, false, true, true, false, false}});
}

}  // namespace

std::string timelinePart(const DeviceContent& device)
{
    std::ostringstream html;
    html << htmlHeading("h3", device.idPrefix + "timeline", "Alarm timeline of the recording");
    if (device.readingsName.empty()) {
        html << htmlParagraph("No recording was given.");
        return html.str();
    }
    const std::uint64_t rounds = device.timeline ? device.timeline->roundCount() : 0;
    html << htmlParagraph("recording: " + device.readingsName + ", " + roundsText(rounds), "meta");
    for (const std::string& note : device.replayNotes) html << htmlParagraph(note, "note");
    // gnuplot's SVG escapes the texts it draws; the document's XML prologue is left out.
    const auto svgStart = device.timelineSvg.find("<svg");
    if (svgStart != std::string::npos) {
        html << "<figure id=\"" << device.idPrefix << "timeline-drawing\">\n"
             << device.timelineSvg.substr(svgStart) << "\n</figure>\n";
    }
    if (device.timeline == nullptr) return html.str();
    html << htmlHeading("h3", device.idPrefix + "events-heading", "Events");
    const AlarmTimeline& timeline = *device.timeline;
    if (timeline.eventCount() > timeline.events().size()) {
        html << htmlParagraph("The first " + std::to_string(timeline.events().size()) + " of " +
                                  std::to_string(timeline.eventCount()) +
                                  " events; korva-host replay --readings lists them all.",
                              "meta");
    }
    html << eventsTable(device);
    return html.str();
}

}  // namespace korvahost
