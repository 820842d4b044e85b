/*
 * Runs one test case on a newly hosted device and reports where its rounds differ from what was
 * expected. The replay draws its settings and rounds from a step source over the test case, while
 * a log registered as both host observer and presenter files events and notes under the round in
 * progress. Once the replay has ended, the log is compared with the expectations round by round.
 * An exception on the way becomes the outcome's error, and the comparison is then left out.
 */
#include "tools/korva-host/site_tests/test_run.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "host/standin/host_observer.h"
#include "tools/korva-host/hosted_device.h"
#include "tools/korva-host/in_folder.h"
#include "tools/korva-host/plugin_output.h"
#include "tools/korva-host/readable_log.h"
#include "tools/korva-host/run_presenter.h"
#include "tools/korva-host/settings_file.h"
#include "tools/korva-host/steps/round_steps.h"
#include "tools/korva-host/steps/step_replay.h"

namespace korvahost {

namespace {

// The steps of one test: the settings, then per round its time and its readings.
class TestSteps : public RoundSteps {
public:
    // Only references are kept: the file and the test must outlive the steps.
    TestSteps(const TestFile& file, const TestCase& test) : file_(file), test_(test) {}

    ScriptError error(const ScriptStep&, const std::string& reason) const override
    {
        // The step is not used: a failure is placed at the test as a whole.
        return ScriptError(test_.place + ": " + reason);
    }

private:
    const Json::Value& settings() const override { return file_.settings; }
    bool nextRound(Round& round) override
    {
        // next_ only moves forward, so one object serves one replay.
        if (next_ >= test_.rounds.size()) return false;
        const TestRound& given = test_.rounds[next_++];
        round.time = localTimeText(given.time);
        round.readings = given.readings;
        return true;
    }

    const TestFile& file_;
    const TestCase& test_;
    std::size_t next_ = 0;
};

// The events of every round, and what the host itself had to say (a step the device failed).
class RoundEventLog : public standin::HostObserver, public RunPresenter {
public:
    // The log is the host's observer for as long as it lives. The destructor sets none instead of
    // restoring an earlier one, so two logs must not overlap.
    RoundEventLog() { standin::setHostObserver(this); }
    ~RoundEventLog() override { standin::setHostObserver(nullptr); }
    RoundEventLog(const RoundEventLog&) = delete;
    RoundEventLog& operator=(const RoundEventLog&) = delete;

    void onHostCall(const standin::HostCall& call) override
    {
        // Calls that the reader makes no event of are dropped. Until the first roundStarted the
        // round is 0, so what the device does while it is being set up is filed there.
        if (const auto event = reader_.read(call)) events_[round_].push_back(*event);
    }
    void roundStarted(int round) override { round_ = round; }
    void roundEnded(int, const standin::RoundOutcome&) override {}
    bool judgesWrites() const override { return false; }
    void writeDone(const IoctlOutcome&, const WriteResult&) override {}
    void statusDone(const IoctlOutcome&, int) override {}
    void jsonDone(const IoctlOutcome&, const std::string&) override {}
    void note(const std::string& text) override { notes_[round_].push_back(text); }

    // Not const, as the lookup adds an empty list for a round without events; a test may expect
    // exactly that.
    const std::vector<RoundEvent>& events(int round) { return events_[round]; }
    const std::map<int, std::vector<std::string>>& notes() const { return notes_; }

private:
    RoundEventReader reader_;
    int round_ = 0;
    std::map<int, std::vector<RoundEvent>> events_;
    std::map<int, std::vector<std::string>> notes_;
};

// Kind, signal and alarm must agree. The other parts count only when the expectation gives them,
// so the two arguments cannot be swapped.
bool eventMatches(const RoundEvent& expected, const RoundEvent& actual)
{
    return expected.kind == actual.kind && expected.signal == actual.signal &&
           expected.alarmId == actual.alarmId &&
           (!expected.level || expected.level == actual.level) &&
           (!expected.message || expected.message == actual.message) &&
           (!expected.value || expected.value == actual.value);
}

// How narrow an expectation is, from 0 to 3; eventsMatch sorts by it.
int partsGiven(const RoundEvent& event)
{
    return (event.level ? 1 : 0) + (event.message ? 1 : 0) + (event.value ? 1 : 0);
}

void compare(const TestCase& test, RoundEventLog& log, TestOutcome& outcome)
{
    // Keyed by round, so that differing events and notes of one round share an entry and the
    // differences come out in round order.
    std::map<int, RoundDifference> differences;
    // Only rounds the test names are compared; events in other rounds do not fail it.
    for (const auto& [round, expectation] : test.expected) {
        ++outcome.checkedRounds;
        const std::vector<RoundEvent>& actual = log.events(round);
        if (eventsMatch(expectation.events, actual)) continue;
        RoundDifference& difference = differences[round];
        difference.expected = expectation.events;
        for (const RoundEvent& event : actual) difference.actual.push_back(roundEventText(event));
    }
    // A step the device failed is a difference wherever it stands.
    for (const auto& [round, notes] : log.notes()) {
        // This may add a round whose events matched, or one the test does not name. Its actual
        // lines are then the notes alone.
        RoundDifference& difference = differences[round];
        if (test.expected.count(round) != 0) difference.expected = test.expected.at(round).events;
        difference.actual.insert(difference.actual.end(), notes.begin(), notes.end());
    }
    for (auto& [round, difference] : differences) {
        difference.round = round;
        // Rounds count from 1 and the vector from 0: round 3 has its time in rounds[2]. A round
        // outside the test, such as 0, keeps the time 0.
        if (round >= 1 && round <= static_cast<int>(test.rounds.size())) {
            difference.time = test.rounds[static_cast<std::size_t>(round - 1)].time;
        }
        outcome.differences.push_back(difference);
    }
}

}  // namespace

bool eventsMatch(const std::vector<RoundEvent>& expected, const std::vector<RoundEvent>& actual)
{
    // With equal counts, and each expectation taking an event of its own below, no actual event
    // can be left over.
    if (expected.size() != actual.size()) return false;
    // The most particular expectations take their events first, so that one that leaves a
    // part out does not take the event another needs.
    std::vector<const RoundEvent*> order;
    for (const RoundEvent& event : expected) order.push_back(&event);
    // Say "any level" and "level 2" are expected, and levels 2 and 3 came in that order. Unsorted,
    // the first would take level 2 and leave the second nothing; sorted, "level 2" goes first and
    // "any level" takes 3. Equally narrow ones keep their written order.
    std::stable_sort(order.begin(), order.end(), [](const RoundEvent* a, const RoundEvent* b) {
        return partsGiven(*a) > partsGiven(*b);
    });
    std::vector<bool> taken(actual.size(), false);
    for (const RoundEvent* wanted : order) {
        bool found = false;
        for (std::size_t i = 0; i < actual.size() && !found; ++i) {
            if (!taken[i] && eventMatches(*wanted, actual[i])) taken[i] = found = true;
        }
        if (!found) return false;
    }
    return true;
}

TestOutcome runTest(const std::string& pluginPath, const TestFile& file, const TestCase& test)
{
    const auto started = std::chrono::steady_clock::now();
    TestOutcome outcome;
    PluginOutput quiet;  // the plug-in's own lines are no part of a test's result
    // Declared outside the try block: it outlives the device, whose last calls still find an
    // observer, and it is there for the comparison.
    RoundEventLog log;
    try {
        HostedDevice hosted(pluginPath);
        SPModbus& device = hosted.device();
        RunOptions host;
        host.dataId = file.dataId;
        applyHostSettings(device, file.settings, host);
        // Set after the host settings are applied, so that the file's own values are the ones that
        // stand.
        if (file.deviceType) device.deviceType_ = *file.deviceType;
        if (file.aoSettings) device.aoSettings_ = *file.aoSettings;
        TestSteps steps(file, test);
        ReplayViews views;
        views.presenter = &log;
        InFolder inFolder(file.workdir);
        Replay(hosted, steps, views).run(steps);
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    // A run cut short would show every round it did not reach as a difference and bury the real
    // reason.
    if (outcome.error.empty()) compare(test, log, outcome);
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

}  // namespace korvahost
