/*
 * Turns host calls and round results into per-track columns, a list of events and alarm tallies.
 * settingsGiven lays out the tracks and the lookups that lead from signal, alarm id or signal id
 * to a track's index. Host calls made during a round only set states, mark reports and queue
 * events; roundDone or roundFailed then opens the round in the columns, fills in readings or gaps,
 * and hands the queued events their round and time. Settings therefore have to come before the
 * calls they describe, and each round's calls before its closing call.
 */
#include "tools/korva-host/plot/alarm_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/sp_modbus.h"
#include "tools/korva-host/plot/axis_ticks.h"
#include "tools/korva-host/settings/device_modbus_settings.h"

namespace korvahost {

namespace {

// Members of a JSON object come in the byte order of their names, which is std::string's.
int compareName(const char* name, std::size_t length, const std::string& key)
{
    const std::size_t common = std::min(length, key.size());
    // The shared part decides first and then the length, so "AB" sorts before "ABC". With nothing
    // shared memcmp is skipped and the lengths alone decide.
    const int order = common == 0 ? 0 : std::memcmp(name, key.data(), common);
    if (order != 0) return order;
    return length < key.size() ? -1 : (length > key.size() ? 1 : 0);
}

// A signal and one of its alarm ids as one key.
void levelKey(std::string& key, const std::string& signal, const std::string& alarmId)
{
    // The separator keeps pairs apart that would otherwise join to the same text, such as "a" with
    // "bc" and "ab" with "c". Assigning into the caller's string reuses its room.
    key.assign(signal).push_back('\n');
    key.append(alarmId);
}

// The keys that get a track, in byte order (as the JSON data's members come).
std::vector<std::string> trackKeys(const EvaluatedSignals& signals, TimelineTracks tracks)
{
    std::vector<std::string> keys = signals.evaluatedKeys();
    if (tracks == TimelineTracks::EveryReading) {
        keys.insert(keys.end(), signals.registerKeys.begin(), signals.registerKeys.end());
        // A key can be both evaluated and in the register list. Sorting brings such duplicates
        // together for unique, which drops only neighbours, and restores the order gatherReadings
        // relies on.
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    }
    return keys;
}

std::vector<SignalShape> shapesOf(const EvaluatedSignals& signals,
                                  const std::vector<std::string>& keys)
{
    std::vector<SignalShape> shapes;
    for (const std::string& key : keys) {
        SignalShape shape{key, {}};
        // A key without thresholds still gets a shape, with no levels, so shapes and keys keep the
        // same indexes.
        const auto levels = signals.thresholds.find(key);
        if (levels != signals.thresholds.end()) {
            for (const LevelSetting& level : levels->second) shape.levels.push_back(level.level);
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

}  // namespace

AlarmTimeline::AlarmTimeline(standin::HostObserver* next, TimelineTracks tracks)
    : next_(next), trackChoice_(tracks)
{
    standin::setHostObserver(this);
}

AlarmTimeline::AlarmTimeline(standin::HostObserver* next, Routed) : next_(next), installed_(false)
{
}

AlarmTimeline::~AlarmTimeline()
{
    // A routed timeline never took the observer's place, so it must not put next_ there either.
    if (installed_) standin::setHostObserver(next_);
}

void AlarmTimeline::settingsGiven(const Json::Value& settings, const SPModbus& device)
{
    const CheckContext context{"settings", ".", device.dataId_, device.deviceType_};
    signals_ = checkSettings(settings, context).signals;
    units_.clear();
    // A map that cannot be polled has no units to give; check says why.
    if (const auto modbus = deviceModbusSettings(settings)) {
        for (const auto& entry : modbus->registers) {
            if (!entry.unit.empty()) units_[entry.key] = entry.unit;
        }
    }
    // The position of a key in this list is its track number in the columns and in every lookup
    // filled below, so all of them are rebuilt together.
    const std::vector<std::string> keys = trackKeys(signals_, trackChoice_);
    columns_.setSignals(shapesOf(signals_, keys), signals_.mode == kSignalMapMode);
    levelOf_.clear();
    trackOf_.clear();
    tracksOfSignalId_.clear();
    bitTrack_.clear();
    for (std::size_t track = 0; track < keys.size(); ++track) {
        trackOf_[keys[track]] = track;
        bitTrack_.push_back(signals_.bitKeys.count(keys[track]) != 0);
        const auto levels = signals_.thresholds.find(keys[track]);
        if (levels != signals_.thresholds.end()) {
            for (std::size_t level = 0; level < levels->second.size(); ++level) {
                levelKey(lookup_, keys[track], levels->second[level].alarmId);
                // The level's position in the settings, not its alarm level number, is stored, as
                // that is what indexes raisedNow. emplace leaves an existing entry alone, so of
                // two levels with the same alarm id on one signal the first is found.
                levelOf_.emplace(lookup_, std::make_pair(track, level));
            }
        }
        const auto ids = signals_.aiSignals.find(keys[track]);
        // Several keys may share one signal id; a report on it then marks all their tracks.
        if (ids != signals_.aiSignals.end()) tracksOfSignalId_[ids->second.first].push_back(track);
    }
    reportedNow_.assign(keys.size(), false);
    // A fresh reader carries no alarm states over from the earlier settings.
    eventReader_ = RoundEventReader();
}

std::string AlarmTimeline::unitOf(const std::string& key) const
{
    const auto found = units_.find(key);
    return found == units_.end() ? "" : found->second;
}

// CheckThresholdBool(level, signal, alarm id, reading, message, state, 1): the state after the
// round, for every level with a reading. CheckAOReport(signal id, value): a report. Each call is
// passed on as it came.
void AlarmTimeline::onHostCall(const standin::HostCall& call)
{
    if (next_) next_->onHostCall(call);
    // The size is checked before any argument is read, as index 5 is the highest used. std::get
    // throws if an argument holds another type.
    if (standin::isCall(call, "CheckThresholdBool") && call.args.size() > 5) {
        const auto text = [&call](std::size_t i) -> const std::string& {
            return std::get<std::string>(call.args[i]);
        };
        thresholdState(standin::ThresholdState{0, text(1), text(2), text(3), text(4),
                                               std::get<bool>(call.args[5]), 1});
    } else if (standin::isCall(call, "CheckAOReport") && !call.args.empty()) {
        analogReport(std::get<std::string>(call.args[0]));
    }
    // The reader sees every call, also those that matched neither branch above, and yields an
    // event only for some.
    counted(eventReader_.read(call));
}

void AlarmTimeline::onThresholdState(const SMDVDevice* device, const standin::ThresholdState& state)
{
    if (next_) next_->onThresholdState(device, state);
    thresholdState(state);
    counted(eventReader_.thresholdState(state));
}

void AlarmTimeline::onThresholdCheck(const SMDVDevice* device, const std::string& id,
                                     const std::string& name, float value, int flag)
{
    // Only passed on: a check changes no alarm state here, the resulting state does.
    if (next_) next_->onThresholdCheck(device, id, name, value, flag);
}

void AlarmTimeline::onAnalogReport(const SMDVDevice* device, const std::string& signalId,
                                   float value)
{
    if (next_) next_->onAnalogReport(device, signalId, value);
    analogReport(signalId);
    counted(eventReader_.analogReport(signalId, value));
}

void AlarmTimeline::thresholdState(const standin::ThresholdState& state)
{
    levelKey(lookup_, state.signal, state.alarmId);
    const auto found = levelOf_.find(lookup_);
    // States for a signal and alarm id outside the current settings have no level to set.
    if (found == levelOf_.end()) return;
    const auto [track, level] = found->second;
    // The state stays until another call changes it, so an alarm goes on being raised through
    // rounds that say nothing about it.
    columns_.tracks()[track].raisedNow[level] = state.state;
}

void AlarmTimeline::analogReport(const std::string& signalId)
{
    const auto found = tracksOfSignalId_.find(signalId);
    if (found == tracksOfSignalId_.end()) return;
    // The value is not kept here; gatherReadings places the report at the reading of the same
    // round.
    for (const std::size_t track : found->second) reportedNow_[track] = true;
}

// How often a signal's alarms changed picks the panels drawn when there are too many to draw;
// the events of the round wait for its end.
void AlarmTimeline::counted(std::optional<RoundEvent> event)
{
    if (!event) return;
    if (event->kind == RoundEvent::Kind::AnalogReport) {
        // A report's event names a signal id, which may lead to several tracks, while an alarm's
        // event names the key of a single one.
        const auto found = tracksOfSignalId_.find(event->signal);
        if (found != tracksOfSignalId_.end()) {
            for (const std::size_t track : found->second) ++columns_.tracks()[track].changes;
        }
    } else {
        const auto found = trackOf_.find(event->signal);
        if (found != trackOf_.end()) ++columns_.tracks()[found->second].changes;
    }
    roundEvents_.push_back(std::move(*event));
}

void AlarmTimeline::roundDone(int round, const Json::Value& jsonData,
                              std::optional<std::time_t> time, int millisecond)
{
    startRound(round, time, millisecond);
    gatherReadings(jsonData);
    endRound(round, time, &jsonData);
}

void AlarmTimeline::roundFailed(int round, std::optional<std::time_t> time, int millisecond)
{
    startRound(round, time, millisecond);
    // Only the readings go missing. raisedNow is left untouched, so raised alarms run on through
    // the failed round.
    for (std::size_t track = 0; track < columns_.tracks().size(); ++track) columns_.missing(track);
    endRound(round, time, nullptr);
}

void AlarmTimeline::startRound(int round, std::optional<std::time_t> time, int millisecond)
{
    if (!time) {
        // One round without a time settles this for the whole run, as nothing sets it back to
        // true.
        timed_ = false;
    } else {
        // Has to be asked before columns_.startRound, while the first round still finds a count of
        // zero.
        if (columns_.rounds() == 0) {
            firstTime_ = *time;
            firstMillisecond_ = millisecond;
        }
        lastTime_ = *time;
        lastMillisecond_ = millisecond;
    }
    std::optional<double> clockX;
    if (time) clockX = localSeconds(*time) + millisecond / 1000.0;
    columns_.startRound(round, clockX);
}

// The readings of the evaluated keys, found by walking the data beside the keys: both are in
// the same order.
void AlarmTimeline::gatherReadings(const Json::Value& jsonData)
{
    const std::vector<SignalTrack>& tracks = columns_.tracks();
    std::size_t track = 0;
    if (jsonData.isObject()) {
        auto member = jsonData.begin();
        const auto end = jsonData.end();
        for (; track < tracks.size(); ++track) {
            // Starts as no match. When a member's name sorts after the key the walk stops without
            // stepping past it, so the next track can still match it: with tracks A and C and
            // members B and C, A stops at B and is missing, then C skips B and matches.
            int order = 1;
            for (; member != end; ++member) {
                const char* nameEnd = nullptr;
                const char* name = member.memberName(&nameEnd);
                order =
                    compareName(name, static_cast<std::size_t>(nameEnd - name), tracks[track].key);
                if (order >= 0) break;
            }
            // Text, null and non-finite numbers count as no reading; true and false are taken, as
            // 1 and 0, only for bit tracks. The end test comes first because the member is read
            // after it.
            const bool found = member != end && order == 0 &&
                               ((member->isNumeric() && std::isfinite(member->asDouble())) ||
                                (bitTrack_[track] && member->isBool()));
            if (!found) {
                columns_.missing(track);
                continue;
            }
            const auto value = static_cast<float>(member->asDouble());
            columns_.reading(track, value);
            // A report in a round without a usable reading is not drawn, as the loop has already
            // moved on.
            if (reportedNow_[track]) columns_.report(track, value);
        }
    }
    // Reached with tracks left only when the data is not an object; all of them are then missing.
    for (; track < tracks.size(); ++track) columns_.missing(track);
}

void AlarmTimeline::endRound(int round, std::optional<std::time_t> time,
                             const Json::Value* jsonData)
{
    columns_.endRound();
    // Marks last one round; left set, they would draw a report in the next one too.
    reportedNow_.assign(reportedNow_.size(), false);
    // Counted from 0 whatever number the round carries: the third round has ordinal 2.
    const std::uint64_t ordinal = columns_.rounds() - 1;
    for (RoundEvent& event : roundEvents_) {
        ++eventCount_;
        tally_.event(event, ordinal, time);
        // The count and the tally above take in every event, so reaching kEventsKept shortens only
        // the table. The tally must also come before the move below, which empties the event.
        if (events_.size() >= kEventsKept) continue;
        TimelineEvent kept{round, time, std::move(event), ""};
        // The event's own value wins; otherwise the round's data is searched by the signal's name.
        // A failed round passes no data, so the text then stays empty.
        if (kept.event.value) {
            kept.reading = *kept.event.value;
        } else if (jsonData && jsonData->isObject()) {
            const std::string& key = kept.event.signal;
            const Json::Value* reading = jsonData->find(key.data(), key.data() + key.size());
            if (reading && reading->isNumeric()) {
                kept.reading = standin::shortestDoubleText(reading->asDouble());
            }
        }
        events_.push_back(std::move(kept));
    }
    roundEvents_.clear();
}

std::map<std::pair<std::string, std::string>, AlarmCount> AlarmTimeline::alarmCounts() const
{
    const std::uint64_t rounds = columns_.rounds();
    // With no rounds, rounds - 1 would wrap around to the largest unsigned number. The last time
    // is given only if every round had one, so open stretches are otherwise counted in rounds
    // alone.
    return tally_.counts(rounds == 0 ? 0 : rounds - 1, timed_ && rounds > 0
                                                           ? std::optional<std::time_t>(lastTime_)
                                                           : std::nullopt);
}

bool AlarmTimeline::onTheClock() const
{
    if (!timed_ || columns_.rounds() < 2) return false;
    // Milliseconds decide within the same second: 100 s and 200 ms to 100 s and 700 ms spans time,
    // while a stopped clock or one that ended earlier than it began does not.
    return lastTime_ > firstTime_ ||
           (lastTime_ == firstTime_ && lastMillisecond_ > firstMillisecond_);
}

}  // namespace korvahost
