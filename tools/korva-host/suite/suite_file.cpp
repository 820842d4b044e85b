/*
 * Reads the YAML text of a test file into a TestFile, refusing what it cannot make sense of with a
 * message tied to the offending node. The text is checked and parsed first; then one
 * TestFileReader settles, in a fixed order, the device's settings, the time zone, the host
 * entries, the check of the settings and at last the tests. The later steps lean on the members
 * the earlier ones filled: times are read in the file's zone, and the signals and alarms a test
 * names are looked up in the result of the check. Within a test, scope and rounds come before the
 * expectations, which refer to both. If the check finds errors, the file is still read, with those
 * errors in the result, but names are no longer compared with the settings.
 */
#include "tools/korva-host/suite/suite_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>

#include "host/standin/host_call.h"
#include "tools/korva-host/hosting/host_clock.h"
#include "tools/korva-host/hosting/host_state.h"
#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/settings/settings_file.h"
#include "tools/korva-host/settings/site_file.h"
#include "tools/korva-host/settings_check/settings_check.h"
#include "tools/korva-host/steps/readings_csv.h"
#include "tools/korva-host/steps/step_replay.h"
#include "tools/korva-host/suite/series_notation.h"
#include "tools/korva-host/suite/suite_file_text.h"
#include "tools/korva-host/suite/yaml_places.h"

namespace korvahost {

namespace {

// Rounds run when the file names no start time and no interval (in the file's zone).
constexpr const char* kDefaultStart = "2024-01-01 00:00:00";
// In seconds, as readClock reads the interval that may replace it.
constexpr std::int64_t kDefaultInterval = 60;

// Every key an entry of expect may hold, for the nearest name to a slip.
const std::vector<std::string> kEntryKeys = {"round",  "time",    "raised", "cleared", "report",
                                             "failed", "none",    "active", "state",   "alarmId",
                                             "level",  "message", "value"};

// For the lists in messages. The set is ordered, so the names come out sorted whatever order they
// were added in; an empty set gives an empty text.
std::string joined(const std::set<std::string>& names)
{
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

// Where a test's rounds begin and how far apart they are.
struct RoundClock {
    // Only a placeholder: the default start means an instant once the file's zone is known, so
    // read fills it in then.
    std::time_t start = 0;
    // The start as the file writes it, kept for roundTime's message alone; no time is computed
    // from it.
    std::string startText = kDefaultStart;
    std::int64_t interval = kDefaultInterval;
};

// Reads one file, once: read adds to file_ without clearing it first, so a second call on the same
// reader would append the tests and findings again.
class TestFileReader {
public:
    // The folder is empty when the path is a bare file name; relative paths then stay relative to
    // the current directory.
    TestFileReader(const std::string& path, const FreshDevice& fresh)
        : yaml_(path), folder_(std::filesystem::path(path).parent_path()), fresh_(fresh)
    {
        file_.path = path;
    }

    TestFile read(const YAML::Node& root);

private:
    std::string resolved(const std::string& relative) const;
    void readSettings(const YAML::Node& node);
    void readSettingsFrom(const std::string& path, const YAML::Node& node);
    SiteDevice readSiteDevice(const YAML::Node& root);
    void readZone(const YAML::Node& host);
    void takeRecordingsZone(const YAML::Node& tests);
    void readHost(const YAML::Node& node);
    void readClock(const YAML::Node& host, RoundClock& clock);
    HostAoSettings readAoSettings(const YAML::Node& node) const;
    void checkTheSettings();
    TestCase readTest(const YAML::Node& node);
    void readScope(const YAML::Node& node, TestCase& test);
    void readSeries(const YAML::Node& node, TestCase& test, const RoundClock& clock);
    void readCsv(const YAML::Node& node, TestCase& test, const RoundClock& clock);
    void readExpectation(const YAML::Node& item, TestCase& test, std::set<int>& noneRounds);
    void readNone(const YAML::Node& item, TestCase& test, std::set<int>& noneRounds);
    void readActive(const YAML::Node& item, int round, TestCase& test);
    void readStates(const YAML::Node& item, int round, TestCase& test);
    int roundOf(const YAML::Node& item, const TestCase& test);
    RoundEvent readEvent(const YAML::Node& item, const std::string& kind);
    void requireSignal(const YAML::Node& node, const std::string& kind, const std::string& name);
    void requireAlarmId(const YAML::Node& node, const std::string& alarmId,
                        const std::string& signal);
    void requireInScope(const YAML::Node& node, const RoundEvent& event, const TestCase& test);
    std::time_t timeOf(const YAML::Node& node, const std::string& what) const;
    std::string valueText(const YAML::Node& node, const std::string& what) const;
    std::time_t roundTime(const YAML::Node& node, const RoundClock& clock, std::size_t index) const;
    // What check makes of settings it finds errors in is no ground to judge the tests on.
    bool refused() const { return !file_.checkErrors.empty(); }
    // The reading keys the tests may give; any, when the settings are refused.
    std::set<std::string> knownKeys() const
    {
        // The empty set stands for "do not check the keys": readSeries skips its comparison when
        // it gets one.
        return refused() ? std::set<std::string>{} : knownReadingKeys(check_.signals);
    }
    // Working mode 5's alarm ids, each with its signal name.
    // Each alarm id the settings make, with the signals that make it: members copied with one
    // "ID" make it for several signals (check warns), and a test may expect it of each.
    std::map<std::string, std::set<std::string>> alarmIds() const;

    YamlPlaces yaml_;
    // What the relative paths in the test file start from, by way of resolved.
    std::filesystem::path folder_;
    // Supplies the data id and the device type when neither the site nor the host entries give
    // them.
    FreshDevice fresh_;
    // Filled step by step and read back on the way: settings, zone, data id and checkErrors are
    // used by later steps before read returns it.
    TestFile file_;
    // The clock of the whole file. Each test works on a copy, so a start or interval of its own
    // does not reach the tests after it.
    RoundClock clock_;
    // Empty until checkTheSettings has run; names looked up in it earlier would be judged against
    // nothing.
    SettingsCheck check_;
};

// Works on the text of the path alone, without asking the file system, so a link before a ".." is
// not followed. From the folder "suite", "../conf/a.json" gives "conf/a.json" and "dev/" gives
// "suite/dev". An absolute path replaces the folder altogether.
std::string TestFileReader::resolved(const std::string& relative) const
{
    std::string path = (folder_ / relative).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The path is empty only when the folder and the given text both are.
    return path.empty() ? "." : path;
}

// The order of the steps matters. Settings come before the zone, since a recording is opened with
// them to find its zone; the zone comes before any time is read; the host entries come before the
// check, which takes the data id and device type from them; the tests come last, since they are
// judged by the check.
TestFile TestFileReader::read(const YAML::Node& root)
{
    yaml_.requireKeys(root, {"settings", "site", "device", "workdir", "host", "tests"},
                      "the test file");
    // Asked early, so that a file without tests is refused before any other file is opened.
    // Whether the tests form a list is looked at further down.
    if (!root["tests"]) yaml_.fail(root, "the test file has no tests");
    std::optional<SiteDevice> device;
    if (root["site"] || root["device"]) {
        device = readSiteDevice(root);
    } else if (!root["settings"]) {
        yaml_.fail(root, "the test file names no settings (settings: FILE, or site: and device:)");
    }
    // Three sources in order: the site's folder for the device, the file's own workdir, and else
    // the folder the test file is in. The first two never compete, since readSiteDevice refuses a
    // workdir next to a site.
    file_.workdir = device            ? device->workdir
                    : root["workdir"] ? resolved(yaml_.text(root["workdir"], "workdir"))
                                      : resolved(".");
    // With an error code the query does not throw: a folder that cannot be looked up counts as no
    // folder and gets the same message. Only a workdir written in the test file is tested here,
    // not one from the site.
    std::error_code ignored;
    if (root["workdir"] && !std::filesystem::is_directory(file_.workdir, ignored)) {
        yaml_.fail(root["workdir"], "workdir " + file_.workdir + " is not a folder");
    }
    if (device) {
        file_.siteDevice = device->name;
        // The path comes from the site file; the node is passed only so that a failure points at
        // the device entry.
        readSettingsFrom(device->settingsPath, root["device"]);
    } else {
        readSettings(root["settings"]);
    }
    // The value to start from. A dataId among the host entries replaces it in readHost, unless the
    // site has given one, which is refused below.
    file_.dataId = device && device->dataId ? *device->dataId : fresh_.dataId;
    if (root["host"]) readZone(root["host"]);
    // A host that is not a mapping gets here too and is left for readHost to judge. IsMap is asked
    // before the key, since yaml-cpp throws when a key is looked up in a plain scalar.
    if (!root["host"] || !root["host"].IsMap() || !root["host"]["timezone"]) {
        takeRecordingsZone(root["tests"]);
    }
    // Every time of the file is read in its zone: a time the file writes, a recording's that
    // names none.
    ZoneScope zone(file_.zone);
    // Must follow the ZoneScope, as the same text is another instant in another zone: midnight of
    // 1 January at +08:00 is 16:00 UTC on 31 December.
    clock_.start = localTimeFrom(kDefaultStart);
    if (root["host"]) {
        // Has to come before readHost, which would put the file's number in place of the site's
        // without a word.
        if (device && device->dataId && root["host"].IsMap() && root["host"]["dataId"]) {
            yaml_.fail(root["host"]["dataId"],
                       "host dataId: the site gives device " + device->name + " its data id");
        }
        readHost(root["host"]);
    }
    // After readHost, for the data id and device type, and before the first test, whose names are
    // looked up in the result.
    checkTheSettings();
    const YAML::Node tests = root["tests"];
    if (!tests.IsSequence() || tests.size() == 0) {
        yaml_.fail(tests, "tests is not a list of one or more tests");
    }
    std::set<std::string> names;
    for (const auto& test : tests) {
        file_.tests.push_back(readTest(test));
        // insert reports false for a name already in the set. The name node is sure to exist here,
        // since readTest refuses a test without one.
        if (!names.insert(file_.tests.back().name).second) {
            yaml_.fail(test["name"], "another test is named \"" + file_.tests.back().name + "\"");
        }
    }
    return file_;
}

// site: FILE and device: NAME: the device's settings, data id and folder as the site file gives
// them.
SiteDevice TestFileReader::readSiteDevice(const YAML::Node& root)
{
    // The caller comes here when at least one of the two is present, so the one that is there
    // serves as the place of the message.
    if (!root["site"] || !root["device"]) {
        yaml_.fail(root["site"] ? root["site"] : root["device"],
                   "a test of a site's device names both site: FILE and device: NAME");
    }
    for (const char* other : {"settings", "workdir"}) {
        if (root[other]) {
            yaml_.fail(root[other], std::string(other) + ": the site file gives the device's");
        }
    }
    SiteFile site;
    try {
        site = readSiteFile(resolved(yaml_.text(root["site"], "site")));
    } catch (const std::runtime_error& e) {
        // The site file's own error text is kept and tied to the site entry that led to it.
        yaml_.fail(root["site"], e.what());
    }
    const std::string name = yaml_.text(root["device"], "device");
    std::vector<std::string> names;
    // The first device of that name on any line is returned. The names passed on the way are
    // gathered for the message below, so the list is complete exactly when it is needed.
    for (const SiteLine& line : site.lines) {
        for (const SiteDevice& device : line.devices) {
            if (device.name == name) return device;
            names.push_back(device.name);
        }
    }
    // Kept in the site file's order, where joined would sort the names.
    std::string list;
    for (const std::string& known : names) list += (list.empty() ? "" : ", ") + known;
    // Nothing is returned after this: the function relies on fail throwing, as the other readers
    // here do.
    yaml_.fail(root["device"], "site " + site.path + " has no device \"" + name + "\"" +
                                   didYouMean(name, names) + " (it has " + list + ")");
}

void TestFileReader::readSettings(const YAML::Node& node)
{
    readSettingsFrom(resolved(yaml_.text(node, "settings")), node);
}

// Shared by both ways of naming the settings. The path is ready to open; the node serves only as
// the place to report a failure at.
void TestFileReader::readSettingsFrom(const std::string& path, const YAML::Node& node)
{
    file_.settingsPath = path;
    try {
        file_.settings = readSettingsFile(file_.settingsPath);
    } catch (const std::runtime_error& e) {
        yaml_.fail(node, e.what());
    }
}

// Takes the zone out ahead of the other host entries, because they may hold times that need it. A
// host that is no mapping is passed over here and left to readHost.
void TestFileReader::readZone(const YAML::Node& host)
{
    if (!host.IsMap() || !host["timezone"]) return;
    const std::string name = yaml_.text(host["timezone"], "host timezone");
    const auto zone = timeZoneNamed(name);
    if (!zone) {
        yaml_.fail(host["timezone"], "host timezone \"" + name +
                                         "\" is neither UTC, an offset such as +08:00 nor a "
                                         "zone of the system's time zone database such as "
                                         "Asia/Shanghai");
    }
    file_.zone = *zone;
}

// A file that names no zone is read and run in the zone its first recording's times carry
// (run --record writes each with its offset), so that times written as the site's clock showed
// them mean the recording's rounds. A recording that cannot be read is left to its test to say.
void TestFileReader::takeRecordingsZone(const YAML::Node& tests)
{
    // Runs before read has made sure that tests is a list, so a wrong shape is passed over quietly
    // here and reported there.
    if (!tests.IsSequence()) return;
    for (const auto& test : tests) {
        // Likewise for a test of the wrong shape, which readTest refuses later. A test with inline
        // readings has no recording to ask.
        if (!test.IsMap() || !test["csv"] || !test["csv"].IsScalar()) continue;
        try {
            const std::unique_ptr<std::istream> in =
                openRegularFile("readings", resolved(test["csv"].Scalar()));
            // No reading keys are given, since the settings have not been checked yet at this
            // point.
            ReadingsCsv csv(*in, test["csv"].Scalar(), file_.settings, {});
            ScriptStep step;
            // Leaves the first step that is not init. In a recording with a time column this is
            // the clock step of its first row.
            while (csv.next(step) && step.name == "init") {
            }
            // Without a time column the first step is a round, and a recording without rows ends
            // before any clock step; both say nothing about the zone, so the next test is asked.
            if (step.name != "clock") continue;
            // Only the first time of a recording is looked at. If it names no zone the search goes
            // on, and when no recording names one, file_.zone keeps the value it had.
            if (const auto zone = zoneOfTime(step.args.asString())) {
                file_.zone = *zone;
                return;
            }
        } catch (const std::exception&) {
            continue;
        }
    }
}

std::time_t TestFileReader::timeOf(const YAML::Node& node, const std::string& what) const
{
    const std::string text = yaml_.text(node, what);
    try {
        return zonedTimeFrom(text, file_.zone);
    } catch (const std::invalid_argument& e) {
        // The text of the exception goes straight after the quoted time, so it has to read as the
        // rest of that sentence.
        yaml_.fail(node, what + " \"" + text + "\" " + e.what());
    }
}

// Changes only what the host entries give, which lets a test's host be laid over the file's: with
// interval 30 in the file and only a start in the test, the test runs from its own start at 30
// seconds.
void TestFileReader::readClock(const YAML::Node& host, RoundClock& clock)
{
    if (host["start"]) {
        clock.start = timeOf(host["start"], "host start");
        clock.startText = host["start"].Scalar();
    }
    if (host["interval"]) {
        // The lower bound of 1 makes each computed round later than the one before, so that such a
        // round can be named by its time. The upper bound is one day.
        clock.interval = yaml_.integer(host["interval"], 1, 86400, "host interval (seconds)");
    }
}

HostAoSettings TestFileReader::readAoSettings(const YAML::Node& node) const
{
    HostAoSettings ao;
    try {
        // The namespace has to be written out: inside the class the plain name finds this member
        // function, which takes a YAML node and not JSON.
        ao.settings = korvahost::readAoSettings(yamlToJson(node));
    } catch (const HostStateError& e) {
        yaml_.fail(node, e.what());
    }
    const std::string place = yaml_.place(node);
    // Cut at the last colon, not the first, so that a colon inside the path stays.
    ao.origin = "host.aoSettings of " + place.substr(0, place.rfind(':'));
    return ao;
}

void TestFileReader::readHost(const YAML::Node& node)
{
    // timezone is listed although readZone has already dealt with it; left out, it would be
    // refused as an unknown key.
    yaml_.requireKeys(node, {"dataId", "deviceType", "aoSettings", "start", "interval", "timezone"},
                      "host");
    if (node["dataId"]) {
        // The bounds are those of a 32-bit unsigned number, so the cast loses nothing.
        file_.dataId =
            static_cast<std::uint32_t>(yaml_.integer(node["dataId"], 0, UINT32_MAX, "host dataId"));
    }
    // Stays unset when the file does not name it; checkTheSettings then falls back to the fresh
    // device's type.
    if (node["deviceType"]) file_.deviceType = yaml_.text(node["deviceType"], "host deviceType");
    if (node["aoSettings"]) file_.aoSettings = readAoSettings(node["aoSettings"]);
    // Changes the file's clock itself, so it has to happen before the first test takes its copy.
    readClock(node, clock_);
}

// Checks the settings as this device would run them and sorts the findings by severity. An error
// does not end the reading: it lands in checkErrors, which makes refused() true and turns off the
// comparison of names in the tests. Findings of other severities than error and warning are not
// passed on.
void TestFileReader::checkTheSettings()
{
    CheckContext context;
    context.settingsName = file_.settingsPath;
    context.workdir = file_.workdir;
    context.dataId = file_.dataId;
    context.deviceType = file_.deviceType.value_or(fresh_.deviceType);
    check_ = checkSettings(file_.settings, context);
    for (const Finding& finding : check_.findings) {
        if (finding.severity == Severity::Error) file_.checkErrors.push_back(finding);
        if (finding.severity == Severity::Warning) file_.checkWarnings.push_back(finding);
    }
    file_.signals = check_.signals;
}

// Turns the settings' view round, from signal to levels into alarm id to signals. With levels A1
// and A2 on signal T and A1 on signal H, the result is A1 with {H, T} and A2 with {T}. Two levels
// of one signal with the same id count once.
std::map<std::string, std::set<std::string>> TestFileReader::alarmIds() const
{
    std::map<std::string, std::set<std::string>> ids;
    for (const auto& [signal, levels] : check_.signals.thresholds) {
        for (const LevelSetting& level : levels) ids[level.alarmId].insert(signal);
    }
    return ids;
}

// Reads the scope and the rounds first, because each expectation is held against both: an event
// must lie in the scope, and a round is found by its number or time among the rounds read.
TestCase TestFileReader::readTest(const YAML::Node& node)
{
    yaml_.requireKeys(node, {"name", "host", "alarm", "signal", "readings", "csv", "expect"},
                      "a test");
    TestCase test;
    if (!node["name"]) yaml_.fail(node, "the test has no name");
    test.name = yaml_.text(node["name"], "name");
    test.place = yaml_.place(node);
    test.place = test.place.substr(0, test.place.rfind(':'));
    // A copy, so that the test's own host entries change this test alone.
    RoundClock clock = clock_;
    if (const YAML::Node host = node["host"]) {
        if (host.IsMap()) {
            // Looked for before requireKeys, which would call them unknown, whereas here the
            // message can say that they belong to the whole file.
            for (const char* fileOnly : {"dataId", "deviceType", "timezone"}) {
                if (host[fileOnly]) {
                    yaml_.fail(host[fileOnly], std::string("host ") + fileOnly +
                                                   " is the file's: it names the device's "
                                                   "files and times for every test");
                }
            }
        }
        yaml_.requireKeys(host, {"aoSettings", "start", "interval"}, "a test's host");
        if (host["aoSettings"]) test.aoSettings = readAoSettings(host["aoSettings"]);
        readClock(host, clock);
    }
    readScope(node, test);
    if (node["readings"] && node["csv"]) {
        yaml_.fail(node["csv"], "a test takes readings or csv, not both");
    }
    if (node["readings"]) {
        readSeries(node["readings"], test, clock);
    } else if (node["csv"]) {
        readCsv(node["csv"], test, clock);
    } else {
        yaml_.fail(node, "the test has no readings (readings or csv)");
    }
    const YAML::Node expect = node["expect"];
    if (!expect || !expect.IsSequence() || expect.size() == 0) {
        // An absent node has no place to point at, so the test itself is named instead.
        yaml_.fail(expect ? expect : node, "the test expects nothing (expect: a list)");
    }
    // The rounds declared to have no event, gathered over all entries of this test. With it a
    // contradiction is found whichever entry comes first: readNone looks at the events already
    // listed, readExpectation at this set.
    std::set<int> noneRounds;
    for (const auto& item : expect) readExpectation(item, test, noneRounds);
    return test;
}

// alarm: and signal:, each one name or a list of names.
void TestFileReader::readScope(const YAML::Node& node, TestCase& test)
{
    // Pairs each name with its node, so that a message about one name of a list points at that
    // item. A single name is treated as a list of one.
    const auto names = [this](const YAML::Node& scope, const std::string& what) {
        std::vector<std::pair<std::string, YAML::Node>> list;
        if (scope.IsSequence()) {
            for (const auto& item : scope) list.emplace_back(yaml_.text(item, what), item);
        } else {
            list.emplace_back(yaml_.text(scope, what), scope);
        }
        // Only an empty list gets here with nothing; the scalar branch has added its one name.
        if (list.empty()) yaml_.fail(scope, what + " names nothing");
        return list;
    };
    if (node["alarm"]) {
        for (const auto& [alarmId, item] : names(node["alarm"], "alarm")) {
            // The empty signal means that the id may belong to any signal.
            requireAlarmId(item, alarmId, "");
            test.alarms.insert(alarmId);
        }
    }
    if (node["signal"]) {
        for (const auto& [signal, item] : names(node["signal"], "signal")) {
            // Taken as written before any check; with refused settings this is all that goes into
            // the scope.
            test.signals.insert(signal);
            if (refused()) continue;
            std::set<std::string> known;
            bool found = false;
            // A signal of the map goes by two names, its reading key and its signal id. Whichever
            // the test gives, both enter the scope, so that requireInScope accepts an event under
            // either. The loop does not stop at a match: several keys may share an id, and the
            // message needs all known names.
            for (const auto& [key, ids] : check_.signals.aiSignals) {
                known.insert(ids.first);
                if (signal == key || signal == ids.first) {
                    test.signals.insert(key);
                    test.signals.insert(ids.first);
                    found = true;
                }
            }
            // A signal with thresholds has just the one name here, and that is in the scope
            // already; it only remains to note that it is known.
            for (const auto& entry : check_.signals.thresholds) {
                known.insert(entry.first);
                found = found || signal == entry.first;
            }
            if (!found) {
                yaml_.fail(item, "\"" + signal + "\" is not a signal of " + file_.settingsPath +
                                     didYouMean(signal, {known.begin(), known.end()}) + " (" +
                                     joined(known) + ")");
            }
        }
    }
}

// The index counts from 0, so the first round falls on the start itself. With a start at 00:00:00
// and interval 60, index 2 gives 00:02:00, and a message would call it round 3.
std::time_t TestFileReader::roundTime(const YAML::Node& node, const RoundClock& clock,
                                      std::size_t index) const
{
    // Computed wide: on a 32-bit clock a late round must be refused, not wrap to 1901.
    const long double when =
        static_cast<long double>(clock.start) +
        static_cast<long double>(index) * static_cast<long double>(clock.interval);
    // Only the upper end is tested: index and interval are not negative, so a round cannot fall
    // before the start.
    if (when > static_cast<long double>(std::numeric_limits<std::time_t>::max())) {
        yaml_.fail(node, "round " + std::to_string(index + 1) + " (host start \"" +
                             clock.startText + "\", interval " + std::to_string(clock.interval) +
                             " seconds) is later than this system's clock can count");
    }
    return clock.start + static_cast<std::time_t>(index) * static_cast<std::time_t>(clock.interval);
}

// Works in two passes: each key's series is expanded first, then the columns are turned into
// rounds. "20 21 22" for T and "50" for H give three rounds: 20 and 50, then 21 and null, then 22
// and null.
void TestFileReader::readSeries(const YAML::Node& node, TestCase& test, const RoundClock& clock)
{
    if (!node.IsMap() || node.size() == 0) {
        yaml_.fail(node, "readings is not a mapping of reading keys to series");
    }
    const std::set<std::string> known = knownKeys();
    std::map<std::string, Series> series;
    for (const auto& pair : node) {
        const std::string key = yaml_.text(pair.first, "a reading key");
        if (!known.empty() && known.count(key) == 0) {
            yaml_.fail(pair.first, "\"" + key + "\" is not a reading key of " + file_.settingsPath +
                                       didYouMean(key, {known.begin(), known.end()}) + " (" +
                                       joined(known) + ")");
        }
        // Without this, the assignment below would let the later series silently replace the
        // earlier one.
        if (series.count(key) != 0) yaml_.fail(pair.first, "readings give \"" + key + "\" twice");
        try {
            series[key] = expandSeries(yaml_.text(pair.second, "the series of " + key));
        } catch (const SeriesError& e) {
            yaml_.fail(pair.second, "the series of " + key + ": " + e.what());
        }
    }
    std::size_t rounds = 0;
    // The longest series decides the number of rounds.
    for (const auto& entry : series) rounds = std::max(rounds, entry.second.size());
    // A series shorter than the others has no reading in the rounds after its end.
    for (std::size_t i = 0; i < rounds; ++i) {
        TestRound round;
        round.time = roundTime(node, clock, i);
        round.readings = Json::Value(Json::objectValue);
        for (const auto& [key, values] : series) {
            // The key is set to null, not left out, so each round of the test holds the same keys.
            round.readings[key] = i < values.size() ? values[i] : Json::Value();
        }
        test.rounds.push_back(round);
    }
}

// A recording, read by replay's CSV reader: its time column gives the rounds' times (in the
// file's zone).
void TestFileReader::readCsv(const YAML::Node& node, TestCase& test, const RoundClock& clock)
{
    const std::string path = resolved(yaml_.text(node, "csv"));
    std::error_code ignored;
    // status follows links, so a link to a regular file is accepted.
    const auto status = std::filesystem::status(path, ignored);
    // A file that does not exist passes this test on purpose: opening it below fails and gives the
    // system's reason.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        // A FIFO would be waited on for ever, a device read without end.
        yaml_.fail(node, "readings " + path + " is not a regular file");
    }
    std::ifstream in(path);
    if (!in) yaml_.fail(node, "cannot read readings " + path + ": " + std::strerror(errno));
    const std::set<std::string> known = knownKeys();
    try {
        ReadingsCsv csv(in, path, file_.settings, known);
        // The steps are init, then per row a clock step if the file has a time column, and
        // the round.
        ScriptStep step;
        // The time of the clock step belongs to the next round only. timed tells whether there was
        // one, as no value of time could say so by itself.
        std::time_t time = 0;
        bool timed = false;
        // An init step matches neither branch and is passed over.
        while (csv.next(step)) {
            if (step.name == "clock") {
                time = zonedTimeFrom(step.args.asString(), file_.zone);
                timed = true;
            } else if (step.name == "round") {
                // Without a time of its own, a round gets the computed one. The number of rounds
                // read so far is its index, so a recording without times runs on the same clock as
                // inline readings.
                test.rounds.push_back(
                    {timed ? time : roundTime(node, clock, test.rounds.size()), step.args});
                timed = false;
            }
        }
    } catch (const ScriptError& e) {
        // The recording is at fault here, not the test file, so the text is passed on as it is,
        // without the place of the csv entry.
        throw TestFileError(e.what());
    }
    // Reached, for one, by a recording that has a heading and no rows.
    if (test.rounds.empty()) yaml_.fail(node, path + " holds no round");
}

// Brings an expected value into one form, so that its spelling does not matter: "25", "25.0" and
// "2.5e1" are the same float and give the same text. true and false become 1 and 0.
std::string TestFileReader::valueText(const YAML::Node& node, const std::string& what) const
{
    const std::string text = yaml_.text(node, what);
    if (text == "true" || text == "false") return text == "true" ? "1" : "0";
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // strtof stops at the first character it cannot use, so "25C" leaves end at the C and "abc"
    // leaves it at the a. An empty text leaves it at the terminator and needs its own test.
    if (text.empty() || *end != '\0') yaml_.fail(node, what + " \"" + text + "\" is not a number");
    return standin::shortestFloatText(value);
}

// Gives the number of the round, counted from 1, whether the entry names it by number or by time.
// The test's rounds must have been read before.
int TestFileReader::roundOf(const YAML::Node& item, const TestCase& test)
{
    const int rounds = static_cast<int>(test.rounds.size());
    if (item["round"] && item["time"]) yaml_.fail(item["time"], "give round or time, not both");
    if (item["round"]) {
        // Read without a narrower range, so that a number such as 0 or -1 gets the message below,
        // which tells the rounds there are. After that test the cast to int is within range.
        const std::int64_t round = yaml_.integer(item["round"], INT64_MIN, INT64_MAX, "round");
        if (round < 1 || round > rounds) {
            yaml_.fail(item["round"], "round " + std::to_string(round) +
                                          " is out of range: the test has rounds 1 to " +
                                          std::to_string(rounds));
        }
        return static_cast<int>(round);
    }
    if (!item["time"]) yaml_.fail(item, "the entry names no round (round or time)");
    const std::string text = yaml_.text(item["time"], "time");
    const std::time_t when = timeOf(item["time"], "time");
    // All rounds at that time are gathered, not just the first, to notice a time that occurs
    // twice. The time must match to the second; the nearest round is not taken.
    std::vector<int> at;
    for (int i = 0; i < rounds; ++i) {
        if (test.rounds[static_cast<std::size_t>(i)].time == when) at.push_back(i + 1);
    }
    if (at.size() > 1) {
        // A recording may repeat a time; which of its rounds is meant cannot be told.
        yaml_.fail(item["time"], "rounds " + std::to_string(at[0]) + " and " +
                                     std::to_string(at[1]) + " are both at " + text +
                                     ": name the round");
    }
    if (at.empty()) {
        yaml_.fail(item["time"], "no round of the test is at " + text + " (the rounds run from " +
                                     localTimeText(test.rounds.front().time) + " to " +
                                     localTimeText(test.rounds.back().time) + ", " +
                                     file_.zone.name + ")");
    }
    return at[0];
}

void TestFileReader::requireSignal(const YAML::Node& node, const std::string& kind,
                                   const std::string& name)
{
    // Settings with errors are no measure for a name, so any is accepted.
    if (refused()) return;
    const EvaluatedSignals& signals = check_.signals;
    std::set<std::string> known;
    // The kind decides which names count: reading keys for a failed read, in any working mode;
    // signal ids of the map for a report; signals with thresholds for an alarm. For the last two
    // the mode is tested first, so that the message says the event cannot occur at all instead of
    // complaining about the name.
    if (kind == "failed") {
        known = knownKeys();
    } else if (kind == "report") {
        if (signals.mode != kSignalMapMode) {
            yaml_.fail(node, "working mode " + std::to_string(signals.mode) + " of " +
                                 file_.settingsPath + " makes no analog report");
        }
        for (const auto& entry : signals.aiSignals) known.insert(entry.second.first);
    } else {
        if (signals.mode != kThresholdLevelMode) {
            yaml_.fail(node, "working mode " + std::to_string(signals.mode) + " of " +
                                 file_.settingsPath +
                                 " raises no alarm of its own (working mode 5 does)");
        }
        for (const auto& entry : signals.thresholds) known.insert(entry.first);
    }
    if (known.count(name) == 0) {
        const char* what = kind == "report"   ? "signal id of the signal map"
                           : kind == "failed" ? "reading key"
                                              : "signal";
        yaml_.fail(node, "\"" + name + "\" is not a " + what + " of " + file_.settingsPath +
                             didYouMean(name, {known.begin(), known.end()}) + " (" + joined(known) +
                             ")");
    }
}

// An alarm id of the settings; with a signal, one of that signal's levels.
void TestFileReader::requireAlarmId(const YAML::Node& node, const std::string& alarmId,
                                    const std::string& signal)
{
    if (refused()) return;
    if (check_.signals.mode != kThresholdLevelMode) {
        yaml_.fail(node, "working mode " + std::to_string(check_.signals.mode) + " of " +
                             file_.settingsPath +
                             " raises no alarm of its own (working mode 5 does)");
    }
    std::set<std::string> known;
    const std::map<std::string, std::set<std::string>> ids = alarmIds();
    for (const auto& [id, of] : ids) {
        // An empty signal lets the ids of all signals through.
        if (signal.empty() || of.count(signal) != 0) known.insert(id);
    }
    if (known.count(alarmId) != 0) return;
    // Only reached when a signal is given, since otherwise known holds each id there is. If A1
    // belongs to T and is expected of H, the message names T instead of calling A1 unknown.
    if (ids.count(alarmId) != 0) {
        yaml_.fail(node, "the alarm \"" + alarmId + "\" is made by the settings of " +
                             joined(ids.at(alarmId)) + ", not " + signal);
    }
    const std::string whose = signal.empty() ? "" : " of " + signal;
    yaml_.fail(node, "no setting of " + file_.settingsPath + " makes an alarm \"" + alarmId + "\"" +
                         whose + didYouMean(alarmId, {known.begin(), known.end()}) + " (" +
                         (known.empty() ? "none" : joined(known)) + ")");
}

void TestFileReader::requireInScope(const YAML::Node& node, const RoundEvent& event,
                                    const TestCase& test)
{
    // A failed read carries no alarm id, so an alarm scope does not shut it out; only a signal
    // scope can.
    const bool alarmOutside = !test.alarms.empty() && event.kind != RoundEvent::Kind::ReadFailed &&
                              test.alarms.count(event.alarmId) == 0;
    // Compared with the names readScope put in, which hold both the reading key and the signal id
    // of a mapped signal.
    const bool signalOutside = !test.signals.empty() && test.signals.count(event.signal) == 0;
    if (alarmOutside || signalOutside) {
        yaml_.fail(node, "the test checks only the events of its " +
                             std::string(alarmOutside ? "alarm: " + joined(test.alarms)
                                                      : "signal: " + joined(test.signals)) +
                             "; this one would never be seen");
    }
}

// The caller passes report, failed, raised or cleared; none has been dealt with before, so the
// last branch can take the rest as cleared. The list of keys differs by kind: a message goes with
// a raised alarm only, a value with a report or a cleared alarm.
RoundEvent TestFileReader::readEvent(const YAML::Node& item, const std::string& kind)
{
    RoundEvent event;
    if (kind == "report") {
        yaml_.requireKeys(item, {"round", "time", "report", "value", "active", "state"},
                          "a report");
        event.kind = RoundEvent::Kind::AnalogReport;
    } else if (kind == "failed") {
        yaml_.requireKeys(item, {"round", "time", "failed", "active", "state"}, "a failed read");
        event.kind = RoundEvent::Kind::ReadFailed;
    } else if (kind == "raised") {
        yaml_.requireKeys(
            item, {"round", "time", "raised", "alarmId", "level", "message", "active", "state"},
            "a raised alarm");
        event.kind = RoundEvent::Kind::AlarmRaised;
    } else {
        yaml_.requireKeys(
            item, {"round", "time", "cleared", "alarmId", "level", "value", "active", "state"},
            "a cleared alarm");
        event.kind = RoundEvent::Kind::AlarmCleared;
    }
    event.signal = yaml_.text(item[kind], kind);
    requireSignal(item[kind], kind, event.signal);
    if (event.kind == RoundEvent::Kind::AnalogReport) {
        if (!item["value"]) yaml_.fail(item, "a report needs its value");
    } else if (event.kind != RoundEvent::Kind::ReadFailed) {
        if (!item["alarmId"] || !item["level"]) {
            yaml_.fail(item, "a " + kind + " alarm needs its alarmId and level");
        }
        event.alarmId = yaml_.text(item["alarmId"], "alarmId");
        // Needs event.signal, set above: the id has to be one of this signal's levels, not just
        // some id of the settings.
        requireAlarmId(item["alarmId"], event.alarmId, event.signal);
        event.level = yaml_.integer(item["level"], INT32_MIN, INT32_MAX, "level");
    }
    if (item["message"]) event.message = yaml_.text(item["message"], "message");
    // Goes through valueText, so the spelling of the number in the test file has no effect.
    if (item["value"]) event.value = valueText(item["value"], "value");
    return event;
}

void TestFileReader::readNone(const YAML::Node& item, TestCase& test, std::set<int>& noneRounds)
{
    // No other key may stand beside none, not even round: the entry's own value says which rounds
    // are meant.
    yaml_.requireKeys(item, {"none"}, "none");
    const int rounds = static_cast<int>(test.rounds.size());
    const YAML::Node range = item["none"];
    const std::string text = yaml_.text(range, "none");
    // Nine digits at most: no number of rounds is larger, and none overflows.
    static const std::regex kRange(R"( *([0-9]{1,9}) *(?:- *([0-9]{1,9}))? *)");
    std::smatch parts;
    // The whole text has to match: "4", "3-7" and " 3 - 7 " do, "3-" does not. A range that runs
    // backwards, such as 7-3, is refused as well.
    if (!std::regex_match(text, parts, kRange) ||
        (parts[2].matched && std::stol(parts[2]) < std::stol(parts[1]))) {
        yaml_.fail(range,
                   "none takes a round or a range of rounds such as 3-7, not \"" + text + "\"");
    }
    const long first = std::stol(parts[1]);
    const long last = parts[2].matched ? std::stol(parts[2]) : first;
    if (first < 1 || last > rounds) {
        yaml_.fail(range, (first == last ? "round " + text + " is" : "rounds " + text + " are") +
                              " out of range: the test has rounds 1 to " + std::to_string(rounds));
    }
    for (auto round = static_cast<int>(first); round <= last; ++round) {
        // Only listed events contradict none. A round that has just an active or state check may
        // be declared free of events too. Asking count first keeps at from throwing for a round
        // with no entry yet.
        if (test.expected.count(round) != 0 && !test.expected.at(round).events.empty()) {
            yaml_.fail(range,
                       "round " + std::to_string(round) + " is expected to have events, and none");
        }
        noneRounds.insert(round);
        // The flag with an empty list of events is what expresses "no event". An entry made by
        // active or state alone leaves the flag as it was.
        test.expected[round].eventsChecked = true;
    }
}

// active: [ALARM_ID ...], the alarm ids raised after the round (in the test's alarm scope).
void TestFileReader::readActive(const YAML::Node& item, int round, TestCase& test)
{
    const YAML::Node list = item["active"];
    if (!list.IsSequence()) yaml_.fail(list, "active is not a list of alarm ids ([] for none)");
    if (!refused() && check_.signals.mode != kThresholdLevelMode) {
        yaml_.fail(list, "working mode " + std::to_string(check_.signals.mode) + " of " +
                             file_.settingsPath +
                             " raises no alarm of its own (working mode 5 does)");
    }
    RoundExpectation& expectation = test.expected[round];
    // A set that is present but empty, from [], expects that no alarm is raised; an absent one
    // means that the test does not say.
    if (expectation.active) {
        yaml_.fail(list, "round " + std::to_string(round) + " is given active twice");
    }
    std::set<std::string> ids;
    for (const auto& entry : list) {
        const std::string alarmId = yaml_.text(entry, "an alarm id of active");
        // Any signal's alarm id will do, since the list does not tell which signal an alarm comes
        // from.
        requireAlarmId(entry, alarmId, "");
        if (!test.alarms.empty() && test.alarms.count(alarmId) == 0) {
            yaml_.fail(entry, "the test checks only its alarm: " + joined(test.alarms) + "; \"" +
                                  alarmId + "\" would never be seen");
        }
        if (!ids.insert(alarmId).second) yaml_.fail(entry, "active names " + alarmId + " twice");
    }
    expectation.active = ids;
}

// state: {ALARM_ID: raised|cleared, ...}
void TestFileReader::readStates(const YAML::Node& item, int round, TestCase& test)
{
    const YAML::Node map = item["state"];
    if (!map.IsMap() || map.size() == 0) {
        yaml_.fail(map, "state is not a mapping of alarm ids to raised or cleared");
    }
    // Several entries may add states to the same round; only the same alarm id given twice is
    // refused, even if both say the same.
    RoundExpectation& expectation = test.expected[round];
    for (const auto& pair : map) {
        const std::string alarmId = yaml_.text(pair.first, "an alarm id of state");
        requireAlarmId(pair.first, alarmId, "");
        const std::string state = yaml_.text(pair.second, "the state of " + alarmId);
        if (state != "raised" && state != "cleared") {
            yaml_.fail(pair.second,
                       "the state of " + alarmId + " is raised or cleared, not \"" + state + "\"");
        }
        if (expectation.states.count(alarmId) != 0) {
            yaml_.fail(pair.first, "round " + std::to_string(round) + " is given the state of " +
                                       alarmId + " twice");
        }
        // true for raised, false for cleared; an id that is not in the map is not spoken of.
        expectation.states[alarmId] = state == "raised";
    }
}

void TestFileReader::readExpectation(const YAML::Node& item, TestCase& test,
                                     std::set<int>& noneRounds)
{
    if (!item.IsMap()) yaml_.fail(item, "an entry of expect is not a mapping");
    for (const auto& pair : item) {
        // A key that is itself a list or mapping becomes the empty text, which is not among the
        // known keys and so is refused below.
        const std::string key = pair.first.IsScalar() ? pair.first.Scalar() : "";
        // This first pass accepts the keys of all kinds together and catches misspellings. Whether
        // a key suits the entry's kind is decided later by the narrower list of that kind.
        if (std::find(kEntryKeys.begin(), kEntryKeys.end(), key) == kEntryKeys.end()) {
            yaml_.fail(pair.first, "an entry of expect has an unknown key \"" + key + "\"" +
                                       didYouMean(key, kEntryKeys) +
                                       " (an event: raised, cleared, report, failed; none; "
                                       "active or state)");
        }
    }
    std::string kind;
    // Leaves kind empty when the entry names no event, and refuses a second one: an entry stands
    // for one event at most.
    for (const char* k : {"raised", "cleared", "report", "failed", "none"}) {
        if (!item[k]) continue;
        if (!kind.empty()) yaml_.fail(item[k], "an entry expects one of " + kind + " and " + k);
        kind = k;
    }
    if (kind == "none") {
        readNone(item, test, noneRounds);
        return;
    }
    if (kind.empty()) {
        if (!item["active"] && !item["state"]) {
            yaml_.fail(item,
                       "an entry of expect names no event (raised, cleared, report, failed "
                       "or none) and no state (active or state)");
        }
        // Without an event, keys such as level or value would have nothing to describe, so they
        // are refused here.
        yaml_.requireKeys(item, {"round", "time", "active", "state"}, "a state check");
    }
    std::optional<RoundEvent> event;
    if (!kind.empty()) {
        event = readEvent(item, kind);
        requireInScope(item[kind], *event, test);
    }
    const int round = roundOf(item, test);
    if (event) {
        // The counterpart of the test in readNone, for a none entry that stands before this one.
        if (noneRounds.count(round) != 0) {
            yaml_.fail(item[kind], "round " + std::to_string(round) +
                                       " is expected to have no event, and this one");
        }
        // Events of several entries for one round add up, in the order of the file.
        test.expected[round].eventsChecked = true;
        test.expected[round].events.push_back(*event);
    }
    // Both may accompany an event in the same entry and then apply to its round. An empty list is
    // still a defined node, so active: [] gets to readActive.
    if (item["active"]) readActive(item, round, test);
    if (item["state"]) readStates(item, round, test);
}

}  // namespace

// Takes the text apart from the file, with the path used for messages and as the base of relative
// paths. The raw text is checked before yaml-cpp parses it.
TestFile readTestText(const std::string& text, const std::string& path, const FreshDevice& fresh)
{
    checkTestFileText(text, path);
    YAML::Node root;
    try {
        root = YAML::Load(text);
    } catch (const YAML::Exception& e) {
        throw TestFileError(path + ":" + std::to_string(e.mark.line + 1) + ":" +
                            std::to_string(e.mark.column + 1) + ": " + e.msg);
    }
    return TestFileReader(path, fresh).read(root);
}

TestFile readTestFile(const std::string& path, const FreshDevice& fresh)
{
    return readTestText(readTestFileText(path), path, fresh);
}

}  // namespace korvahost
