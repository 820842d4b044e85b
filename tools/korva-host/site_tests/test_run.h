#pragma once
// Runs one test of a test file on a fresh device of the loaded plug-in, as replay does:
// InitSetting with the settings, then per round the clock set to the round's time, the
// readings merged into the JSON data and RoundDone. What the rounds hand the host is read as
// events and compared with what the test expects of the rounds it names.

#include <ctime>
#include <string>
#include <vector>

#include "tools/korva-host/round_events.h"
#include "tools/korva-host/site_tests/test_file.h"

namespace korvahost {

// A named round whose events are not the expected ones.
struct RoundDifference {
    int round = 0;
    std::time_t time = 0;
    std::vector<RoundEvent> expected;
    std::vector<std::string> actual;  // in the words of the readable log
};

struct TestOutcome {
    int checkedRounds = 0;
    std::vector<RoundDifference> differences;
    std::string error;  // the test could not run to its end: why
    double seconds = 0;

    bool passed() const { return differences.empty() && error.empty(); }
};

TestOutcome runTest(const std::string& pluginPath, const TestFile& file, const TestCase& test);

// Whether what a round had is what was expected of it: each expected event matched by its own
// actual event (parts it leaves out match anything), and no actual event left over.
bool eventsMatch(const std::vector<RoundEvent>& expected, const std::vector<RoundEvent>& actual);

}  // namespace korvahost
