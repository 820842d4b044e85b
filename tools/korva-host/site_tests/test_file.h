#pragma once
// A test file of `korva-host test`: a device's settings, the host-side state a run needs, and
// named tests, each with readings per round and the events expected in named rounds. The
// format is in the README ("korva-host test").
//
// Reading a file checks everything that can be checked before a run: the keys, the series,
// the rounds and times the expectations name, and the signals they name against what the
// settings define (through check's reading of the settings, which also decides whether the
// tests may run at all).

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/value.h>

#include "host/smd_vdevice.h"
#include "tools/korva-host/check/check_finding.h"
#include "tools/korva-host/round_events.h"

namespace korvahost {

// A test file that cannot be read; the message starts with the place: "FILE:LINE:COLUMN: ".
class TestFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TestRound {
    std::time_t time = 0;
    Json::Value readings;  // key to number, or null for no reading
};

// What a test expects of one round: exactly these events, in any order (none: no event).
// Parts an expected event leaves out match anything.
struct RoundExpectation {
    std::vector<RoundEvent> events;
};

struct TestCase {
    std::string name;
    std::string place;  // "FILE:LINE" of the test
    std::vector<TestRound> rounds;
    std::map<int, RoundExpectation> expected;  // by round, from 1
};

struct TestFile {
    std::string path;
    std::string settingsPath;  // as the messages name it
    Json::Value settings;
    std::string workdir;  // where the host runs: ./ini/ is searched there
    std::uint32_t dataId = 0;
    std::optional<std::string> deviceType;
    std::optional<std::map<std::string, SMDVDevice::BAOSetting>> aoSettings;
    std::vector<TestCase> tests;
    // The errors check finds in the settings: the tests are not run.
    Findings checkErrors;
};

// The data id and device type a new device has; the file may name others.
struct FreshDevice {
    std::uint32_t dataId = 0;
    std::string deviceType;
};

// Reads the test file at path; paths in it are relative to its folder. Throws TestFileError
// (the test file's place, or the place in a recorded CSV it names).
TestFile readTestFile(const std::string& path, const FreshDevice& fresh);

// The same for the file's text, as if it stood at path.
TestFile readTestText(const std::string& text, const std::string& path, const FreshDevice& fresh);

}  // namespace korvahost
