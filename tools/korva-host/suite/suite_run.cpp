/*
 * Plays one test of a test file against a device from a plug-in and records how its rounds differ
 * from what was expected. The device gets its settings once, then the rounds run in order while a
 * log that observes the host gathers events and raised alarms. After each round the events are
 * taken out, narrowed to the test's scope and matched with the expectation; a mismatch is stored
 * with the readings and settings that explain it. Raised alarms and the device's state carry over
 * between rounds, so a round cannot be judged on its own or out of order.
 */
#include "tools/korva-host/suite/suite_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "config/settings_keys.h"
#include "config/threshold_levels.h"
#include "host/standin/host_call.h"
#include "host/standin/host_observer.h"
#include "tools/korva-host/hosting/given_round.h"
#include "tools/korva-host/hosting/host_clock.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/hosting/in_folder.h"
#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/plot/alarm_timeline.h"
#include "tools/korva-host/plot/timeline_plot.h"
#include "tools/korva-host/settings/settings_file.h"

namespace korvahost {

namespace {

// The events of the round under way, the state of every alarm level after it, and what the
// host itself had to say (a step the device failed).
class RoundEventLog : public standin::HostObserver {
public:
    // Listening starts with construction, so the log must exist before the device is given its
    // settings. The destructor sets no observer at all rather than an earlier one, so two logs
    // must not overlap.
    RoundEventLog() { standin::setHostObserver(this); }
    ~RoundEventLog() override { standin::setHostObserver(nullptr); }
    // The host holds this object's address. A copy would not be registered, yet its destructor
    // would unregister the original.
    RoundEventLog(const RoundEventLog&) = delete;
    RoundEventLog& operator=(const RoundEventLog&) = delete;

    void onHostCall(const standin::HostCall& call) override
    {
        const auto event = reader_.read(call);
        if (!event) return;
        // Keyed by alarm id: raising the same id again only replaces its signal, and clearing an
        // id that is not raised changes nothing.
        if (event->kind == RoundEvent::Kind::AlarmRaised) raised_[event->alarmId] = event->signal;
        if (event->kind == RoundEvent::Kind::AlarmCleared) raised_.erase(event->alarmId);
        events_.push_back(*event);
    }
    // For events that do not come from a host call, such as failed reads. They bypass the reader
    // and leave the raised alarms as they are.
    void add(const RoundEvent& event) { events_.push_back(event); }
    void note(const std::string& text) { notes_.push_back(text); }
    // The round's events and notes; the next round starts with none.
    void take(std::vector<RoundEvent>& events, std::vector<std::string>& notes)
    {
        // Whatever the caller's vectors held is swapped in and then cleared. raised_ is left alone
        // on purpose: an alarm raised in round 2 still counts as raised in round 5 unless it was
        // cleared in between.
        events.swap(events_);
        notes.swap(notes_);
        events_.clear();
        notes_.clear();
    }
    // Raised alarm ids, each with its signal.
    const std::map<std::string, std::string>& raised() const { return raised_; }

private:
    RoundEventReader reader_;
    std::vector<RoundEvent> events_;
    std::vector<std::string> notes_;
    std::map<std::string, std::string> raised_;
};

// Not symmetric: kind, signal and alarm id must be equal, while level, message and value count
// only if the expected event gives them. An expected event without an alarm id therefore does not
// match an actual one that has an id.
bool eventMatches(const RoundEvent& expected, const RoundEvent& actual)
{
    return expected.kind == actual.kind && expected.signal == actual.signal &&
           expected.alarmId == actual.alarmId &&
           (!expected.level || expected.level == actual.level) &&
           (!expected.message || expected.message == actual.message) &&
           (!expected.value || expected.value == actual.value);
}

// From 0 to 3; matchEvents uses it to rank the expectations, the most particular first.
int partsGiven(const RoundEvent& event)
{
    return (event.level ? 1 : 0) + (event.message ? 1 : 0) + (event.value ? 1 : 0);
}

// Which expected events found their own actual one, and which actual events were taken. The
// most particular expectations take their events first, so that one that leaves a part out
// does not take the event another needs.
struct Matching {
    std::vector<bool> found;
    std::vector<bool> taken;
};

Matching matchEvents(const std::vector<RoundEvent>& expected, const std::vector<RoundEvent>& actual)
{
    std::vector<std::size_t> order(expected.size());
    // Positions are sorted instead of the events, so that found still refers to the expectations
    // in their original order. The sort is stable: expectations with equally many parts keep the
    // order of the test file.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&expected](std::size_t a, std::size_t b) {
        return partsGiven(expected[a]) > partsGiven(expected[b]);
    });
    Matching matching{std::vector<bool>(expected.size(), false),
                      std::vector<bool>(actual.size(), false)};
    // Each expectation takes the first free actual event that fits. Say one report is expected
    // without a value and then one of the same signal with value 28, and the actual values are 28
    // and 30. The second expectation goes first and takes 28, the other takes 30. In file order
    // the open one would take 28 and leave the other with nothing.
    for (const std::size_t wanted : order) {
        for (std::size_t i = 0; i < actual.size(); ++i) {
            // An actual event serves one expectation only, so two equal expectations need two
            // actual events.
            if (!matching.taken[i] && eventMatches(expected[wanted], actual[i])) {
                matching.taken[i] = matching.found[wanted] = true;
                break;
            }
        }
    }
    return matching;
}

std::string readingText(const Json::Value& reading)
{
    if (reading.isNull()) return "_ (no reading)";
    if (reading.isBool()) return reading.asBool() ? "true" : "false";
    if (reading.isString()) return "\"" + reading.asString() + "\" (a text)";
    // Must come before the general number case, which would otherwise take NaN and infinity too
    // and print them without saying that the read failed.
    if (reading.isDouble() && !std::isfinite(reading.asDouble())) {
        return std::isnan(reading.asDouble()) ? "nan (a failed read)" : "inf (a failed read)";
    }
    if (reading.isNumeric()) return standin::shortestFloatText(reading.asFloat());
    return reading.toStyledString();
}

// The set is sorted, so the expected and the actual list of an "active:" line come in the same
// order and can be compared by eye.
std::string idList(const std::set<std::string>& ids)
{
    if (ids.empty()) return "(none)";
    std::string list;
    for (const auto& id : ids) list += (list.empty() ? "" : ", ") + id;
    return list;
}

// "value: expected 28, actual 28.5" for each part of a near event that differs.
void differingParts(const RoundEvent& expected, const RoundEvent& actual,
                    std::vector<std::string>& lines)
{
    const auto part = [&lines](const char* name, const std::string& wanted,
                               const std::string& got) {
        if (wanted != got) {
            lines.push_back(std::string("differs:  ") + name + ": expected " + wanted +
                            ", actual " + got);
        }
    };
    part("alarmId", expected.alarmId, actual.alarmId);
    // Level, message and value are compared only where both events carry them: a part left out of
    // the expectation matches anything and is no difference.
    if (expected.level && actual.level) {
        part("level", std::to_string(*expected.level), std::to_string(*actual.level));
    }
    if (expected.message && actual.message) part("message", *expected.message, *actual.message);
    if (expected.value && actual.value) part("value", *expected.value, *actual.value);
}

// Whether the round's events are not the expected ones: each expected event without its own
// actual one is set beside the nearest actual event (same kind and signal), the parts that
// differ marked in `explanation`.
bool eventsDiffer(const std::vector<RoundEvent>& expected, const std::vector<RoundEvent>& actual,
                  std::vector<std::string>& explanation)
{
    const Matching matching = matchEvents(expected, actual);
    const bool allFound =
        std::all_of(matching.found.begin(), matching.found.end(), [](bool b) { return b; });
    const bool allTaken =
        std::all_of(matching.taken.begin(), matching.taken.end(), [](bool b) { return b; });
    // Both directions count: an expectation not found is a missing event, an actual event not
    // taken is an unexpected one. With no expectations, the round passes only if it had no events
    // in scope.
    if (allFound && allTaken) return false;
    // Starts from the events that already satisfied an expectation, so that these are not shown as
    // near misses of another one.
    std::vector<bool> paired = matching.taken;
    for (std::size_t e = 0; e < expected.size(); ++e) {
        if (matching.found[e]) continue;
        for (std::size_t a = 0; a < actual.size(); ++a) {
            // The alarm id may differ here, which is why differingParts compares it. The first
            // free event of the same kind and signal is used; if there is none, no line is added,
            // and the missing event shows only in the list of expected events.
            if (!paired[a] && actual[a].kind == expected[e].kind &&
                actual[a].signal == expected[e].signal) {
                paired[a] = true;
                differingParts(expected[e], actual[a], explanation);
                break;
            }
        }
    }
    return true;
}

// The expected and the actual events of the round, in the words of the readable log.
void listEvents(const RoundExpectation* expectation, const std::vector<RoundEvent>& events,
                RoundDifference& difference)
{
    // Null for a round the test does not name but that has notes; then only the actual side is
    // filled.
    if (expectation) {
        for (const RoundEvent& event : expectation->events) {
            difference.expected.push_back(roundEventText(event));
        }
    }
    for (const RoundEvent& event : events) difference.actual.push_back(roundEventText(event));
}

// "name = value, ..." of the round's readings.
std::string readingsText(const Json::Value& readings)
{
    std::string text;
    for (auto member = readings.begin(); member != readings.end(); ++member) {
        text += (text.empty() ? "" : ", ") + member.name() + " = " + readingText(*member);
    }
    return text.empty() ? "(none)" : text;
}

// Runs a single test. It keeps references to the file, the test and the outcome, which must
// outlive it, and its log registers as the host's observer for as long as the runner lives. A new
// runner starts with no alarm raised, so nothing carries over from another test.
class TestRunner {
public:
    TestRunner(const TestFile& file, const TestCase& test, TestOutcome& outcome)
        : file_(file), test_(test), outcome_(outcome)
    {
    }

    void run(HostedDevice& hosted, const std::string& plotPath);

private:
    void check(int round, const TestRound& data, const SPModbus& device,
               std::vector<RoundEvent> events, const std::vector<std::string>& notes);
    std::set<std::string> activeAlarms() const;
    bool alarmStatesDiffer(const RoundExpectation& expectation,
                           std::vector<std::string>& explanation,
                           std::set<std::string>& alarms) const;
    void explain(const TestRound& data, const SPModbus& device,
                 const std::vector<RoundEvent>& events, const RoundExpectation* expectation,
                 std::set<std::string> alarms, std::vector<std::string>& explanation) const;
    void explainAlarm(const std::string& alarmId, std::vector<std::string>& lines) const;
    void explainReport(const std::string& signalId, const SPModbus& device,
                       std::vector<std::string>& lines) const;
    std::string aoOrigin() const;

    const TestFile& file_;
    const TestCase& test_;
    TestOutcome& outcome_;
    RoundEventLog log_;
};

void TestRunner::run(HostedDevice& hosted, const std::string& plotPath)
{
    SPModbus& device = hosted.device();
    // Comes first, so that the device type and analog settings given in the test file have the
    // last word.
    applyHostSettings(device, file_.settings, file_.dataId);
    if (file_.deviceType) device.deviceType_ = *file_.deviceType;
    if (file_.aoSettings) device.aoSettings_ = file_.aoSettings->settings;
    // Replaces the whole map instead of merging. If the file sets signals A and B and the test
    // sets only A, the device is left with A alone at this point. aoOrigin follows the same
    // precedence and must change together with this.
    if (test_.aoSettings) device.aoSettings_ = test_.aoSettings->settings;
    InFolder inFolder(file_.workdir);
    // In front of the event log, and gone before it.
    std::optional<AlarmTimeline> timeline;
    if (!plotPath.empty()) {
        timeline.emplace(&log_);
        timeline->settingsGiven(file_.settings, device);
    }
    try {
        // The log is already listening, so events reported during this call stay in it and are
        // taken with those of round 1. If the call throws, the test ends here with an error: no
        // round is played and no plot is drawn.
        device.InitSetting(file_.settings);
    } catch (const std::exception& e) {
        outcome_.error = "settings: " + std::string(e.what());
        return;
    }
    for (std::size_t i = 0; i < test_.rounds.size(); ++i) {
        const TestRound& round = test_.rounds[i];
        // Set before the round is played, so that it runs at the time the test file gives it.
        fixClock(round.time);
        // Stays false if completeRound throws, so the timeline then gets a failed round.
        bool completed = false;
        try {
            const standin::RoundOutcome done = completeRound(hosted, round.readings);
            completed = done.completed;
            for (const std::string& failure : done.failures) {
                RoundEvent failed;
                failed.kind = RoundEvent::Kind::ReadFailed;
                // Keeps what stands before the last ": ", so "temp1: timeout" gives the signal
                // temp1. Without that separator rfind returns npos and the whole text becomes the
                // signal.
                failed.signal = failure.substr(0, failure.rfind(": "));
                log_.add(failed);
            }
        } catch (const std::exception& e) {
            // The note makes check report this round even if the test expects nothing of it. The
            // loop goes on, and later rounds are still played and checked.
            log_.note("round failed: " + std::string(e.what()));
        }
        // Rounds are counted from 1 in TestCase::expected, the index from 0.
        const int number = static_cast<int>(i + 1);
        if (timeline && completed) timeline->roundDone(number, hosted.jsonData(), round.time);
        if (timeline && !completed) timeline->roundFailed(number, round.time);
        std::vector<RoundEvent> events;
        std::vector<std::string> notes;
        // Emptied after every round, failed ones too; otherwise its events would be counted again
        // as those of the next.
        log_.take(events, notes);
        check(number, round, device, std::move(events), notes);
    }
    if (timeline) {
        // A plot that fails with a runtime_error is kept apart from outcome_.error, so the
        // differences found in the rounds stand as the test's result.
        try {
            std::ostringstream told;
            drawTimeline(*timeline, plotPath, told);
            outcome_.drawn = told.str();
        } catch (const std::runtime_error& e) {
            outcome_.plotError = e.what();
        }
    }
}

void TestRunner::check(int round, const TestRound& data, const SPModbus& device,
                       std::vector<RoundEvent> events, const std::vector<std::string>& notes)
{
    // Scope is applied before anything is compared or listed, so an event outside it can neither
    // fail the round nor appear in the report.
    events.erase(std::remove_if(events.begin(), events.end(),
                                [this](const RoundEvent& e) { return !inScope(e, test_); }),
                 events.end());
    const auto named = test_.expected.find(round);
    // Rounds without an expectation pass silently unless the host noted a failure. Only rounds the
    // test names are added to checkedRounds.
    if (named == test_.expected.end() && notes.empty()) return;
    const RoundExpectation* expectation = named == test_.expected.end() ? nullptr : &named->second;
    if (expectation) ++outcome_.checkedRounds;
    const bool eventsChecked = expectation && expectation->eventsChecked;
    RoundDifference difference;
    difference.round = round;
    difference.time = data.time;
    // A note is enough to make the round differ, even if every expected event was found.
    bool differs = !notes.empty();
    if (eventsChecked && eventsDiffer(expectation->events, events, difference.explanation)) {
        differs = true;
    }
    // With checked events the lists are filled even if the events agree, because the alarm states
    // below may still differ and the report then shows what happened in the round.
    if (differs || eventsChecked) listEvents(expectation, events, difference);
    difference.actual.insert(difference.actual.end(), notes.begin(), notes.end());
    std::set<std::string> alarms;  // the alarms whose settings explain the difference
    // Runs whether or not the events already differ, so that one report covers both.
    if (expectation && alarmStatesDiffer(*expectation, difference.explanation, alarms)) {
        differs = true;
    }
    if (!differs) return;
    // True for checked events even with both lists empty, which happens when no event was
    // expected, none came and only the alarm states differ.
    difference.eventsShown =
        !difference.expected.empty() || !difference.actual.empty() || eventsChecked;
    explain(data, device, events, expectation, alarms, difference.explanation);
    outcome_.differences.push_back(difference);
}

// The alarm ids raised now, as the test's scope sees them.
std::set<std::string> TestRunner::activeAlarms() const
{
    std::set<std::string> active;
    for (const auto& [alarmId, signal] : log_.raised()) {
        // An alarm is wrapped as an event so that inScope, the rule used for the round's events,
        // also decides which raised alarms count.
        RoundEvent probe;
        probe.signal = signal;
        probe.alarmId = alarmId;
        if (inScope(probe, test_)) active.insert(alarmId);
    }
    return active;
}

// Whether the alarms active after the round, or the states of the alarms named, are not as
// expected: "active:" and "state:" lines, and the alarms involved added to `alarms`.
bool TestRunner::alarmStatesDiffer(const RoundExpectation& expectation,
                                   std::vector<std::string>& explanation,
                                   std::set<std::string>& alarms) const
{
    bool differs = false;
    const std::set<std::string> active = activeAlarms();
    // Without "active" nothing is compared here; an empty set is a real expectation, that no alarm
    // in scope is raised.
    if (expectation.active && *expectation.active != active) {
        differs = true;
        explanation.push_back("active:   expected " + idList(*expectation.active) + ", actual " +
                              idList(active));
        // Both sides are added, so that a missing alarm gets its settings explained as well as a
        // surplus one.
        alarms.insert(expectation.active->begin(), expectation.active->end());
        alarms.insert(active.begin(), active.end());
    }
    for (const auto& [alarmId, raised] : expectation.states) {
        // Looks at the raised alarms directly and not through the scope: an alarm named here is
        // judged even if the test's filters leave its events out.
        const bool now = log_.raised().count(alarmId) != 0;
        if (now == raised) continue;
        differs = true;
        explanation.push_back("state:    " + alarmId + " expected " +
                              (raised ? "raised" : "cleared") + ", actual " +
                              (now ? "raised" : "cleared"));
        alarms.insert(alarmId);
    }
    return differs;
}

// Why a round differs: its readings, then the settings of every alarm and analog report
// involved, expected or not.
void TestRunner::explain(const TestRound& data, const SPModbus& device,
                         const std::vector<RoundEvent>& events, const RoundExpectation* expectation,
                         std::set<std::string> alarms, std::vector<std::string>& explanation) const
{
    // Sets, so an alarm or signal that occurs in several events, or in both the expected and the
    // actual ones, is explained once.
    std::set<std::string> reports;
    const auto involve = [&alarms, &reports](const std::vector<RoundEvent>& some) {
        for (const RoundEvent& event : some) {
            if (!event.alarmId.empty()) alarms.insert(event.alarmId);
            if (event.kind == RoundEvent::Kind::AnalogReport) reports.insert(event.signal);
        }
    };
    involve(events);
    if (expectation) involve(expectation->events);
    explanation.push_back("readings: " + readingsText(data.readings));
    for (const std::string& alarmId : alarms) explainAlarm(alarmId, explanation);
    for (const std::string& signalId : reports) explainReport(signalId, device, explanation);
}

// "ALMTEMP001 of temp1 (level 2) is raised after the round: raised at >= 32, cleared at <= 28
// (thresholdSetting.cabinetTemperature "UpValue", "UpReconverValue" in FILE)"
void TestRunner::explainAlarm(const std::string& alarmId, std::vector<std::string>& lines) const
{
    // Turns a level's name into the three settings keys that define it, so the message can point
    // at them. A name not in the table gives an empty text.
    const auto keysOf = [](const std::string& name) {
        for (const ThresholdLevel& level : kThresholdLevels) {
            if (name == level.name) {
                return QuotedKey(level.valueKey) + ", " + QuotedKey(level.recoverKey) + ", " +
                       QuotedKey(level.levelKey);
            }
        }
        return std::string();
    };
    for (const auto& [signal, levels] : file_.signals.thresholds) {
        for (const LevelSetting& level : levels) {
            // The first level with this id is explained and ends the search. An id that no
            // threshold defines adds no line.
            if (level.alarmId != alarmId) continue;
            const bool raised = log_.raised().count(alarmId) != 0;
            // A lower level turns both comparisons round: with threshold 5 and recovery 8 the line
            // reads raised at <= 5, cleared at >= 8.
            const char* at = level.upper ? ">= " : "<= ";
            const char* back = level.upper ? "<= " : ">= ";
            lines.push_back("alarm:    " + alarmId + " of " + signal + " (level " +
                            std::to_string(level.alarmLevel) + ") is " +
                            (raised ? "raised" : "cleared") + " after the round; raised at " + at +
                            standin::shortestFloatText(level.threshold) + ", cleared at " + back +
                            standin::shortestFloatText(level.recovery) + " (" + file_.settingsPath +
                            " " + settings_key::kThresholdSetting + "." + level.member + " " +
                            keysOf(level.level) + ")");
            return;
        }
    }
}

// Names the source in the order in which run applies them: the test's own settings, then the
// file's, then those in the device settings.
std::string TestRunner::aoOrigin() const
{
    if (test_.aoSettings) return test_.aoSettings->origin;
    if (file_.aoSettings) return file_.aoSettings->origin;
    return QuotedKey(settings_key::kAoSettings) + " of " + file_.settingsPath;
}

// "SIGTEMP001: absDeadband 2, last report 25 at 2024-03-05 09:00:00 (aoSettings of ...)"
void TestRunner::explainReport(const std::string& signalId, const SPModbus& device,
                               std::vector<std::string>& lines) const
{
    // Read from the device and not from the test file, so the last value and time are those the
    // device holds after this round.
    const auto found = device.aoSettings_.find(signalId);
    if (found == device.aoSettings_.end()) {
        lines.push_back("report:   " + signalId + " has no " + settings_key::kAoSettings +
                        " entry of its own (" + aoOrigin() + ")");
        return;
    }
    const SMDVDevice::BAOSetting& s = found->second;
    std::string criteria;
    const auto add = [&criteria](const std::string& text) {
        criteria += (criteria.empty() ? "" : ", ") + text;
    };
    const auto field = [](const char* name, float value) {
        return std::string(name) + " " + standin::shortestFloatText(value);
    };
    // Only enabled criteria are named; a deadband that is set but switched off does not appear.
    // With none enabled the line says so.
    if (s.absEnabled) add(field(settings_key::kAbsDeadband, s.absDeadband));
    if (s.pctEnabled) add(field(settings_key::kPctDeadband, s.pctDeadband) + " %");
    if (s.periodEnabled) add(field(settings_key::kPeriodMinutes, s.periodMinutes));
    lines.push_back(
        "report:   " + signalId + ": " + (criteria.empty() ? "nothing enabled" : criteria) +
        "; last report " + standin::shortestFloatText(s.lastValue) + " at " +
        localTimeText(static_cast<std::time_t>(s.lastReportTime)) + " (" + aoOrigin() + ")");
}

}  // namespace

// Both filters must let the event pass, and an empty filter lets everything through. A failed read
// carries no alarm id, so the alarm filter is waived for it, but the signal filter still holds.
// With only ALMTEMP001 named, a failed read of temp1 stays in scope while other events without
// that id drop out.
bool inScope(const RoundEvent& event, const TestCase& test)
{
    const bool alarmIn = test.alarms.empty() || event.kind == RoundEvent::Kind::ReadFailed ||
                         test.alarms.count(event.alarmId) != 0;
    const bool signalIn = test.signals.empty() || test.signals.count(event.signal) != 0;
    return alarmIn && signalIn;
}

bool eventsMatch(const std::vector<RoundEvent>& expected, const std::vector<RoundEvent>& actual)
{
    // With equal sizes it is enough that every expectation found an event: each takes a different
    // one, so none can be left over.
    if (expected.size() != actual.size()) return false;
    const Matching matching = matchEvents(expected, actual);
    return std::all_of(matching.found.begin(), matching.found.end(), [](bool b) { return b; });
}

TestOutcome runTest(const std::string& pluginPath, const TestFile& file, const TestCase& test,
                    const std::string& plotPath)
{
    const auto started = std::chrono::steady_clock::now();
    TestOutcome outcome;
    // In force before the device is created and until the outcome is returned, because the times
    // in the explanations are written out during the run.
    ZoneScope zone(file.zone);
    PluginOutput quiet;  // the plug-in's own lines are no part of a test's result
    try {
        HostedDevice hosted(pluginPath);
        // The runner is a temporary that ends with this statement, so its log stops observing
        // before the device is destroyed.
        TestRunner(file, test, outcome).run(hosted, plotPath);
    } catch (const std::exception& e) {
        // Differences already recorded stay in the outcome beside the error.
        outcome.error = e.what();
    }
    // Includes creating the device and destroying it, since it ends with the try block. The steady
    // clock is not moved by changes to the wall clock.
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

}  // namespace korvahost
