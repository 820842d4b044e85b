#pragma once
// Runs one test of a test file on a fresh device of the loaded plug-in, as the host runs one:
// InitSetting with the settings, then per round the clock set to the round's time, the
// readings stored in the JSON data and the round completed (completeRound: a failed read
// leaves it incomplete). What the rounds hand the host is read as events and alarm states and
// compared, round by round, with what the test expects of the rounds it names.

#include <ctime>
#include <string>
#include <vector>

#include "tools/korva-host/log/round_events.h"
#include "tools/korva-host/suite/suite_file.h"

namespace korvahost {

// A named round that is not as expected: what was expected and what came, in the words of the
// readable log, and the lines that say why: the field that differs, the round's readings, the
// state of each alarm involved with the settings member and keys that make it, and for an
// analog report the aoSettings entry with its last report.
struct RoundDifference {
    int round = 0;
    std::time_t time = 0;
    bool eventsShown = true;  // false when only the round's alarm states were checked
    std::vector<std::string> expected;
    std::vector<std::string> actual;
    std::vector<std::string> explanation;
};

struct TestOutcome {
    int checkedRounds = 0;
    std::vector<RoundDifference> differences;
    std::string error;  // the test could not run to its end: why
    double seconds = 0;
    std::string drawn;      // with a plot path: "timeline drawn: PATH"
    std::string plotError;  // with a plot path: why the timeline was not drawn

    bool passed() const { return differences.empty() && error.empty(); }
};

// Runs with the process's local time in the file's zone. With plotPath (.svg or .png) the
// test's rounds are drawn there as --plot draws a replay, on the clock of the test's start and
// interval, in the file's zone.
TestOutcome runTest(const std::string& pluginPath, const TestFile& file, const TestCase& test,
                    const std::string& plotPath = "");

// Whether what a round had is what was expected of it: each expected event matched by its own
// actual event (parts it leaves out match anything), and no actual event left over.
bool eventsMatch(const std::vector<RoundEvent>& expected, const std::vector<RoundEvent>& actual);

// Whether an event counts for the test: inside its alarm: and signal: scope.
bool inScope(const RoundEvent& event, const TestCase& test);

}  // namespace korvahost
