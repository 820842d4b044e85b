/*
 * Turns the YAML text of a test file into a TestFile, stopping at the first fault with a
 * TestFileError. readTestFile loads the text, readTestText parses it, and a TestFileReader walks
 * the tree. The walk has a fixed order: settings, host state, check of the settings, then the
 * tests, since each stage uses what the earlier ones stored in the reader. Within a test the
 * rounds come before the expectations, which are checked against them. When check finds errors in
 * the settings, the tests are still read, but their reading keys and signals are not compared with
 * the settings.
 */
#include "tools/korva-host/site_tests/test_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "host/standin/host_call.h"
#include "tools/korva-host/check/settings_check.h"
#include "tools/korva-host/host_clock.h"
#include "tools/korva-host/host_state.h"
#include "tools/korva-host/readable_log.h"
#include "tools/korva-host/settings_file.h"
#include "tools/korva-host/site_tests/series_notation.h"
#include "tools/korva-host/site_tests/yaml_places.h"
#include "tools/korva-host/steps/readings_csv.h"
#include "tools/korva-host/steps/step_replay.h"

namespace korvahost {

namespace {

// Rounds run when the file names no start time and no interval.
constexpr const char* kDefaultStart = "2024-01-01 00:00:00";
// Seconds between rounds: with both defaults, round 3 is at 2024-01-01 00:02:00.
constexpr std::int64_t kDefaultInterval = 60;

// The set is sorted, so messages list the names in a stable order: "a, b, c".
std::string joined(const std::set<std::string>& names)
{
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

// Reads one file and is then spent: file_, start_, interval_ and check_ fill up as read() goes
// along, and nothing resets them. The code after a yaml_.fail relies on that call not returning,
// for instance where an optional is dereferenced right after the test for it.
class TestFileReader {
public:
    TestFileReader(const std::string& path, const FreshDevice& fresh)
        : yaml_(path), folder_(std::filesystem::path(path).parent_path()), fresh_(fresh)
    {
        file_.path = path;
    }

    TestFile read(const YAML::Node& root);

private:
    std::string resolved(const std::string& relative) const;
    void readSettings(const YAML::Node& node);
    void readHost(const YAML::Node& node);
    void checkTheSettings();
    TestCase readTest(const YAML::Node& node);
    void readSeries(const YAML::Node& node, TestCase& test);
    void readCsv(const YAML::Node& node, TestCase& test);
    void readExpectation(const YAML::Node& node, TestCase& test, std::set<int>& noneRounds);
    int roundOf(const YAML::Node& item, const TestCase& test);
    RoundEvent readEvent(const YAML::Node& item, const std::string& kind);
    void requireSignal(const YAML::Node& node, const std::string& kind, const std::string& name);
    std::string valueText(const YAML::Node& node, const std::string& what) const;
    std::time_t roundTime(std::size_t index) const
    {
        // The index counts from 0 while the file's round numbers count from 1, so round 1 falls
        // exactly on start_.
        return start_ + static_cast<std::time_t>(index) * interval_;
    }
    // What check makes of settings it finds errors in is no ground to judge the tests on.
    bool refused() const { return !file_.checkErrors.empty(); }
    // The reading keys the tests may give; any, when the settings are refused.
    std::set<std::string> knownKeys() const
    {
        // An empty set stands for no restriction, and readSeries skips its key test on it.
        return refused() ? std::set<std::string>{} : knownReadingKeys(check_.signals);
    }

    YamlPlaces yaml_;
    std::filesystem::path folder_;
    FreshDevice fresh_;
    TestFile file_;
    // Time of the first round. Both this and interval_ must be final before the first test is
    // read, because roundTime uses them.
    std::time_t start_ = 0;
    std::int64_t interval_ = kDefaultInterval;
    // Filled by checkTheSettings. Its signals are consulted only when the settings have no errors.
    SettingsCheck check_;
};

std::string TestFileReader::resolved(const std::string& relative) const
{
    // An absolute path replaces the folder, as operator/ of std::filesystem does; a relative one
    // is joined and its dots are folded. In a file in site/tests, "../a.json" becomes
    // "site/a.json". The default "." gives "site/tests/", whose slash the loop then drops, while a
    // lone "/" is kept.
    std::string path = (folder_ / relative).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // An empty path would not name the current folder, "." does.
    return path.empty() ? "." : path;
}

TestFile TestFileReader::read(const YAML::Node& root)
{
    yaml_.requireKeys(root, {"settings", "workdir", "host", "tests"}, "the test file");
    if (!root["settings"]) yaml_.fail(root, "the test file names no settings");
    if (!root["tests"]) yaml_.fail(root, "the test file has no tests");
    file_.workdir =
        root["workdir"] ? resolved(yaml_.text(root["workdir"], "workdir")) : resolved(".");
    std::error_code ignored;
    // Only a workdir named in the file is tested. The overload with an error code returns false on
    // a failed lookup instead of throwing a filesystem error, so the message still gets its place
    // in the test file.
    if (root["workdir"] && !std::filesystem::is_directory(file_.workdir, ignored)) {
        yaml_.fail(root["workdir"], "workdir " + file_.workdir + " is not a folder");
    }
    readSettings(root["settings"]);
    // The new device's id goes in first, so that readHost replaces it only when the file names
    // one.
    file_.dataId = fresh_.dataId;
    start_ = *parseLocalTime(kDefaultStart);
    if (root["host"]) readHost(root["host"]);
    // Has to follow readHost, whose data id and device type go into the check, and precede the
    // tests, whose keys and signals are compared with its result.
    checkTheSettings();
    const YAML::Node tests = root["tests"];
    if (!tests.IsSequence() || tests.size() == 0) {
        yaml_.fail(tests, "tests is not a list of one or more tests");
    }
    std::set<std::string> names;
    for (const auto& test : tests) {
        file_.tests.push_back(readTest(test));
        // The test is already in the list here, so back() is the one just read. Names must differ
        // because the printed lines tell the tests of a file apart only by name.
        if (!names.insert(file_.tests.back().name).second) {
            yaml_.fail(test["name"], "another test is named \"" + file_.tests.back().name + "\"");
        }
    }
    return file_;
}

void TestFileReader::readSettings(const YAML::Node& node)
{
    file_.settingsPath = resolved(yaml_.text(node, "settings"));
    try {
        file_.settings = readSettingsFile(file_.settingsPath);
    } catch (const std::runtime_error& e) {
        // The fault is placed at the settings entry of the test file, with the reader's own
        // message as the text.
        yaml_.fail(node, e.what());
    }
}

void TestFileReader::readHost(const YAML::Node& node)
{
    yaml_.requireKeys(node, {"dataId", "deviceType", "aoSettings", "start", "interval"}, "host");
    if (node["dataId"]) {
        // The upper bound passed to integer keeps the cast from losing bits.
        file_.dataId =
            static_cast<std::uint32_t>(yaml_.integer(node["dataId"], 0, UINT32_MAX, "host dataId"));
    }
    if (node["deviceType"]) file_.deviceType = yaml_.text(node["deviceType"], "host deviceType");
    if (node["aoSettings"]) {
        // Covers the parsing of the converted settings, so a HostStateError too is reported with a
        // place in the test file.
        try {
            file_.aoSettings = readAoSettings(yamlToJson(node["aoSettings"]));
        } catch (const HostStateError& e) {
            yaml_.fail(node["aoSettings"], e.what());
        }
    }
    if (node["start"]) {
        const auto start = parseLocalTime(yaml_.text(node["start"], "host start"));
        if (!start) yaml_.fail(node["start"], "host start is not a time \"YYYY-MM-DD HH:MM:SS\"");
        start_ = *start;
    }
    if (node["interval"]) {
        interval_ = yaml_.integer(node["interval"], 1, 86400, "host interval (seconds)");
    }
}

void TestFileReader::checkTheSettings()
{
    CheckContext context;
    context.settingsName = file_.settingsPath;
    context.workdir = file_.workdir;
    context.dataId = file_.dataId;
    // The fallback goes only to the check; file_.deviceType stays empty when the file names none,
    // so a given type can still be told from the new device's.
    context.deviceType = file_.deviceType.value_or(fresh_.deviceType);
    check_ = checkSettings(file_.settings, context);
    for (const Finding& finding : check_.findings) {
        // Findings of lower severity are dropped here and do not keep the tests from running.
        if (finding.severity == Severity::Error) file_.checkErrors.push_back(finding);
    }
}

TestCase TestFileReader::readTest(const YAML::Node& node)
{
    yaml_.requireKeys(node, {"name", "readings", "csv", "expect"}, "a test");
    TestCase test;
    if (!node["name"]) yaml_.fail(node, "the test has no name");
    test.name = yaml_.text(node["name"], "name");
    test.place = yaml_.place(node);
    // Cuts the column at the last colon: "t.yaml:12:3" becomes "t.yaml:12". Searching from the end
    // leaves colons in the path alone.
    test.place = test.place.substr(0, test.place.rfind(':'));
    if (node["readings"] && node["csv"]) {
        yaml_.fail(node["csv"], "a test takes readings or csv, not both");
    }
    if (node["readings"]) {
        readSeries(node["readings"], test);
    } else if (node["csv"]) {
        readCsv(node["csv"], test);
    } else {
        yaml_.fail(node, "the test has no readings (readings or csv)");
    }
    const YAML::Node expect = node["expect"];
    if (!expect || !expect.IsSequence() || expect.size() == 0) {
        yaml_.fail(expect ? expect : node, "the test expects nothing (expect: a list)");
    }
    std::set<int> noneRounds;
    // Shared by all entries of this test, noneRounds lets a later entry see which rounds were
    // declared free of events.
    for (const auto& item : expect) readExpectation(item, test, noneRounds);
    return test;
}

void TestFileReader::readSeries(const YAML::Node& node, TestCase& test)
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
                                       " (" + joined(known) + ")");
        }
        // A YAML mapping can hold the same key twice after loading; without this test the later
        // series would silently replace the earlier one.
        if (series.count(key) != 0) yaml_.fail(pair.first, "readings give \"" + key + "\" twice");
        try {
            series[key] = expandSeries(yaml_.text(pair.second, "the series of " + key));
        } catch (const SeriesError& e) {
            yaml_.fail(pair.second, "the series of " + key + ": " + e.what());
        }
    }
    std::size_t rounds = 0;
    // The longest series sets the number of rounds. With 25x3 for one key and 1x2 for another
    // there are three rounds, and in the third the second key is null.
    for (const auto& entry : series) rounds = std::max(rounds, entry.second.size());
    // A series shorter than the others has no reading in the rounds after its end.
    for (std::size_t i = 0; i < rounds; ++i) {
        TestRound round;
        round.time = roundTime(i);
        round.readings = Json::Value(Json::objectValue);
        for (const auto& [key, values] : series) {
            // Each round names every key of the test, with null for no reading, rather than
            // leaving keys out.
            round.readings[key] =
                i < values.size() && values[i] ? Json::Value(*values[i]) : Json::Value();
        }
        test.rounds.push_back(round);
    }
}

// A recording, read by replay's CSV reader: its time column gives the rounds' times.
void TestFileReader::readCsv(const YAML::Node& node, TestCase& test)
{
    const std::string path = resolved(yaml_.text(node, "csv"));
    std::ifstream in(path);
    if (!in) yaml_.fail(node, "cannot read readings " + path + ": " + std::strerror(errno));
    const std::set<std::string> known = knownKeys();
    try {
        ReadingsCsv csv(in, path, file_.settings, known);
        // The steps are init, then per row a clock step if the file has a time column, and
        // the round.
        ScriptStep step;
        std::time_t time = 0;
        bool timed = false;
        // A clock step only sets the time for the round that follows it; other steps, such as
        // init, are passed over.
        while (csv.next(step)) {
            if (step.name == "clock") {
                time = parseLocalTime(step.args.asString()).value_or(0);
                timed = true;
            } else if (step.name == "round") {
                // A round without a clock step of its own gets the time its position gives. The
                // number of rounds so far is the index from 0 of the one being added.
                test.rounds.push_back({timed ? time : roundTime(test.rounds.size()), step.args});
                // Reset so that the time of one row is not carried over to the next.
                timed = false;
            }
        }
    } catch (const ScriptError& e) {
        // Rethrown with its message unchanged and not through yaml_.fail, which would put a place
        // in the test file in front of one in the recording.
        throw TestFileError(e.what());
    }
    if (test.rounds.empty()) yaml_.fail(node, path + " holds no round");
}

// Brings a number to one spelling by way of float: "25", "25.0" and "2.5e1" are the same float and
// so give the same text. Digits beyond float precision are lost in this.
std::string TestFileReader::valueText(const YAML::Node& node, const std::string& what) const
{
    const std::string text = yaml_.text(node, what);
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // On an empty text strtof stops at once on the terminating zero, which looks like a complete
    // read, hence the separate test. Anything left after the number, as in "25 C", is refused.
    if (text.empty() || *end != '\0') yaml_.fail(node, what + " \"" + text + "\" is not a number");
    return standin::shortestFloatText(value);
}

// Gives the round an event entry means, counted from 1, from either its number or its time. The
// rounds of the test must already be filled in.
int TestFileReader::roundOf(const YAML::Node& item, const TestCase& test)
{
    const int rounds = static_cast<int>(test.rounds.size());
    if (item["round"] && item["time"]) yaml_.fail(item["time"], "give round or time, not both");
    if (item["round"]) {
        // The whole 64-bit range is let through, so that a number such as 0 or -1 reaches the test
        // below, whose message names the valid rounds. The cast to int follows only after that
        // test.
        const std::int64_t round = yaml_.integer(item["round"], INT64_MIN, INT64_MAX, "round");
        if (round < 1 || round > rounds) {
            yaml_.fail(item["round"], "round " + std::to_string(round) +
                                          " is out of range: the test has rounds 1 to " +
                                          std::to_string(rounds));
        }
        return static_cast<int>(round);
    }
    if (!item["time"]) yaml_.fail(item, "the event names no round (round or time)");
    const std::string text = yaml_.text(item["time"], "time");
    const auto when = parseLocalTime(text);
    if (!when) yaml_.fail(item["time"], "time is not a time \"YYYY-MM-DD HH:MM:SS\"");
    std::vector<int> at;
    for (int i = 0; i < rounds; ++i) {
        // Times must match to the second; the nearest round is not taken. With the default start
        // and interval, "2024-01-01 00:02:00" matches index 2 and gives round 3.
        if (test.rounds[static_cast<std::size_t>(i)].time == *when) at.push_back(i + 1);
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
                                     localTimeText(test.rounds.back().time) + ")");
    }
    return at[0];
}

// Refuses an event that the settings cannot produce, since a test waiting for it could not pass.
// Reports are looked up among the signal ids of the signal map, raised and cleared alarms among
// the signals with thresholds, and each needs the matching working mode.
void TestFileReader::requireSignal(const YAML::Node& node, const std::string& kind,
                                   const std::string& name)
{
    // The signals come from the same check that found the errors, so they are not used to judge
    // names.
    if (refused()) return;
    const EvaluatedSignals& signals = check_.signals;
    std::set<std::string> known;
    if (kind == "report") {
        if (signals.mode != kSignalMapMode) {
            yaml_.fail(node, "working mode " + std::to_string(signals.mode) + " of " +
                                 file_.settingsPath + " makes no analog report");
        }
        // The signal id is the first part of the entry's value; the map's own key is not what a
        // report is named by.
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
        yaml_.fail(node, "\"" + name + "\" is not a " +
                             (kind == "report" ? "signal id of the signal map" : "signal") +
                             " of " + file_.settingsPath + " (" + joined(known) + ")");
    }
}

// Builds the event from an entry whose kind readExpectation has settled. The allowed keys depend
// on the kind: a raised alarm may give a message, a cleared one a value, and a report must give
// its value. The keys round and time are let through here and read by roundOf.
RoundEvent TestFileReader::readEvent(const YAML::Node& item, const std::string& kind)
{
    RoundEvent event;
    if (kind == "report") {
        yaml_.requireKeys(item, {"round", "time", "report", "value"}, "a report");
        event.kind = RoundEvent::Kind::AnalogReport;
    } else if (kind == "raised") {
        yaml_.requireKeys(item, {"round", "time", "raised", "alarmId", "level", "message"},
                          "a raised alarm");
        event.kind = RoundEvent::Kind::AlarmRaised;
    } else {
        yaml_.requireKeys(item, {"round", "time", "cleared", "alarmId", "level", "value"},
                          "a cleared alarm");
        event.kind = RoundEvent::Kind::AlarmCleared;
    }
    event.signal = yaml_.text(item[kind], kind);
    requireSignal(item[kind], kind, event.signal);
    if (event.kind == RoundEvent::Kind::AnalogReport) {
        if (!item["value"]) yaml_.fail(item, "a report needs its value");
    } else {
        if (!item["alarmId"] || !item["level"]) {
            yaml_.fail(item, "a " + kind + " alarm needs its alarmId and level");
        }
        event.alarmId = yaml_.text(item["alarmId"], "alarmId");
        // Limited to 32 bits, although integer returns a wider type.
        event.level = yaml_.integer(item["level"], INT32_MIN, INT32_MAX, "level");
    }
    if (item["message"]) event.message = yaml_.text(item["message"], "message");
    if (item["value"]) event.value = valueText(item["value"], "value");
    return event;
}

void TestFileReader::readExpectation(const YAML::Node& item, TestCase& test,
                                     std::set<int>& noneRounds)
{
    // Has to come before the lookups by key below, because yaml-cpp throws an exception of its own
    // when a scalar is indexed by key.
    if (!item.IsMap()) yaml_.fail(item, "an expected event is not a mapping");
    std::string kind;
    // Goes through all four names even after a match, so that an entry naming two kinds is refused
    // instead of taken for the first.
    for (const char* k : {"raised", "cleared", "report", "none"}) {
        if (!item[k]) continue;
        if (!kind.empty()) yaml_.fail(item[k], "an entry expects one of " + kind + " and " + k);
        kind = k;
    }
    if (kind.empty()) {
        yaml_.fail(item, "an entry of expect names no event (raised, cleared, report or none)");
    }
    const int rounds = static_cast<int>(test.rounds.size());
    if (kind == "none") {
        yaml_.requireKeys(item, {"none"}, "none");
        const YAML::Node range = item["none"];
        const std::string text = yaml_.text(range, "none");
        // Nine digits at most: no number of rounds is larger, and none overflows.
        static const std::regex kRange(R"( *([0-9]{1,9}) *(?:- *([0-9]{1,9}))? *)");
        std::smatch parts;
        if (!std::regex_match(text, parts, kRange) ||
            (parts[2].matched && std::stol(parts[2]) < std::stol(parts[1]))) {
            yaml_.fail(range,
                       "none takes a round or a range of rounds such as 3-7, not \"" + text + "\"");
        }
        const long first = std::stol(parts[1]);
        const long last = parts[2].matched ? std::stol(parts[2]) : first;
        if (first < 1 || last > rounds) {
            yaml_.fail(range,
                       (first == last ? "round " + text + " is" : "rounds " + text + " are") +
                           " out of range: the test has rounds 1 to " + std::to_string(rounds));
        }
        for (auto round = static_cast<int>(first); round <= last; ++round) {
            // An earlier none entry has also put the round into expected, so being there is not
            // enough to tell of events. Only a round missing from noneRounds has some, which lets
            // ranges such as 1-4 and 3-7 overlap.
            if (test.expected.count(round) != 0 && noneRounds.count(round) == 0) {
                yaml_.fail(range, "round " + std::to_string(round) +
                                      " is expected to have events, and none");
            }
            noneRounds.insert(round);
            // The lookup alone creates the entry; its empty list of events is what says that the
            // round must have none.
            test.expected[round];
        }
        return;
    }
    const RoundEvent event = readEvent(item, kind);
    const int round = roundOf(item, test);
    // The counterpart of the test in the none branch: together they catch the conflict whichever
    // entry comes first.
    if (noneRounds.count(round) != 0) {
        yaml_.fail(item[kind], "round " + std::to_string(round) +
                                   " is expected to have no event, and this one");
    }
    // Several entries may name the same round; their events add up to the full set expected of it.
    test.expected[round].events.push_back(event);
}

}  // namespace

TestFile readTestText(const std::string& text, const std::string& path, const FreshDevice& fresh)
{
    YAML::Node root;
    try {
        root = YAML::Load(text);
    } catch (const YAML::Exception& e) {
        // yaml-cpp counts lines and columns from 0, the message from 1.
        throw TestFileError(path + ":" + std::to_string(e.mark.line + 1) + ":" +
                            std::to_string(e.mark.column + 1) + ": " + e.msg);
    }
    // Outside the try block, so only faults found while parsing get the message above. The reader
    // is made for this one call, which keeps files from sharing state.
    return TestFileReader(path, fresh).read(root);
}

TestFile readTestFile(const std::string& path, const FreshDevice& fresh)
{
    std::ifstream in(path);
    // Without a line and column, since there is no text yet to point into.
    if (!in) throw TestFileError(path + ": cannot read: " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return readTestText(text.str(), path, fresh);
}

}  // namespace korvahost
