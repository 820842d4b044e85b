#pragma once
// A test file of `korva-host test`: a device's settings, the host-side state a run needs, and
// named tests, each with readings per round and what is expected of named rounds: their events,
// or which alarms are raised after them. The format is in docs/integrator-guide.md
// ("korva-host test").
//
// Reading a file checks everything that can be checked before a run: the keys, the series,
// the rounds and times the expectations name, and the signals and alarm ids they name against
// what the settings define (through check's reading of the settings, which also decides whether
// the tests may run at all).

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/value.h>

#include "host/smd_vdevice.h"
#include "tools/korva-host/log/round_events.h"
#include "tools/korva-host/settings_check/check_finding.h"
#include "tools/korva-host/settings_check/settings_check.h"
#include "tools/korva-host/suite/time_zone.h"

namespace korvahost {

// A test file that cannot be read; the message starts with the place: "FILE:LINE:COLUMN: ".
class TestFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TestRound {
    std::time_t time = 0;
    // Key to the reading as the host stores it (a number, a boolean, a text), null for no
    // reading, a NaN for a failed read.
    Json::Value readings;
};

// What a test expects of one round. With eventsChecked, exactly these events, in any order
// (none: no event); parts an expected event leaves out match anything. With active, the alarm
// ids raised after the round are exactly these; states: these alarm ids raised (true) or not.
struct RoundExpectation {
    bool eventsChecked = false;
    std::vector<RoundEvent> events;
    std::optional<std::set<std::string>> active;
    std::map<std::string, bool> states;
};

// The aoSettings the host gives the device, and where they were written (for messages).
struct HostAoSettings {
    std::map<std::string, SMDVDevice::BAOSetting> settings;
    std::string origin;  // "host.aoSettings of FILE:LINE"
};

struct TestCase {
    std::string name;
    std::string place;  // "FILE:LINE" of the test
    std::vector<TestRound> rounds;
    std::map<int, RoundExpectation> expected;  // by round, from 1
    // alarm: and signal: of the test: only events of these count (empty: all). Signals are held
    // by every name an event may carry (in working mode 1 the reading key and the signal id).
    std::set<std::string> alarms;
    std::set<std::string> signals;
    std::optional<HostAoSettings> aoSettings;  // the test's own host.aoSettings
};

struct TestFile {
    std::string path;
    std::string settingsPath;  // as the messages name it
    std::string siteDevice;    // the device of a site the file names (site: and device:), or ""
    Json::Value settings;
    std::string workdir;  // where the host runs: ./ini/ is searched there
    std::uint32_t dataId = 0;
    std::optional<std::string> deviceType;
    std::optional<HostAoSettings> aoSettings;
    TimeZone zone;  // every time of the file is read, run and printed in it
    std::vector<TestCase> tests;
    // The errors check finds in the settings: the tests are not run. Its warnings are shown.
    Findings checkErrors;
    Findings checkWarnings;
    EvaluatedSignals signals;  // what the settings define, as check reads them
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
