// run --site --simulate: a simulated bus behind each line of a site, each device answering its
// own unit id from its own register map. The bus against the Modbus line itself (other unit ids
// unanswered, a recording's cells, each fault and what it does to a neighbour), korva-host run
// over the example site and over maps of every kind, a recording made by it played back through
// the serial path to the events replay --site gives, faults on cue, the site's --frames,
// --history and --plot, and two timing tests: a silent device's neighbours and the line budget.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "modbus/modbus_line.h"
#include "tests/support/discarded_stdout.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/peer_process.h"
#include "tests/support/scratch_working_dir.h"
#include "tests/support/test_cases.h"
#include "tests/support/timing.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/plot/timeline_plot.h"
#include "tools/korva-host/polling/site_lines.h"
#include "tools/korva-host/settings_check/site_check.h"
#include "tools/korva-host/simulator/simulated_bus.h"
#include "tools/korva-host/suite/time_zone.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kClock = "2024-03-05 09:07:03";
const std::string kExamples = KORVA_SOURCE_DIR "/examples";

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The command line korva-host runs with: under the emulator in the cross build.
std::vector<std::string> hostCommand(std::vector<std::string> args)
{
    std::vector<std::string> command;
    const std::string emulator = KORVA_EMULATOR;
    if (!emulator.empty()) command.push_back(emulator);
    command.push_back(KORVA_HOST);
    command.push_back(args.front());
    command.push_back("--plugin");
    command.push_back(KORVA_F_PLUGIN_PATH);
    command.insert(command.end(), args.begin() + 1, args.end());
    return command;
}

testsupport::ProgramRun runHost(std::vector<std::string> args,
                                const std::string& input = "/dev/null")
{
    return testsupport::runProgram(hostCommand(std::move(args)), 120000, input);
}

// The lines of a site's readable log by device, in order, without the time before the device.
std::map<std::string, std::vector<std::string>> linesByDevice(const std::string& log)
{
    std::map<std::string, std::vector<std::string>> lines;
    std::istringstream in(log);
    const std::size_t time = std::string(kClock).size() + 1;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, time - 1, kClock) != 0) continue;
        const std::string rest = line.substr(time);
        const auto space = rest.find(' ');
        if (space != std::string::npos)
            lines[rest.substr(0, space)].push_back(rest.substr(space + 1));
    }
    return lines;
}

// Those of its lines that hold one of `what` ("alarm ", "analog report: ", "readings: ").
std::map<std::string, std::vector<std::string>> linesWith(const std::string& log,
                                                          const std::string& what)
{
    std::map<std::string, std::vector<std::string>> chosen;
    for (const auto& [device, lines] : linesByDevice(log)) {
        for (const std::string& line : lines) {
            if (line.find(what) != std::string::npos) chosen[device].push_back(line);
        }
    }
    return chosen;
}

std::map<std::string, std::vector<std::string>> eventsOf(const std::string& log)
{
    auto events = linesWith(log, ": alarm ");
    for (auto& [device, reports] : linesWith(log, ": analog report: ")) {
        events[device].insert(events[device].end(), reports.begin(), reports.end());
    }
    return events;
}

// ---- The bus behind a line ----

constexpr const char* kMap = R"({"slave": 2, "timeoutMs": 100, "registers": [
    {"key": "temp1", "address": 0, "type": "s16", "scale": 0.1},
    {"key": "hum1", "address": 1, "scale": 0.1}]})";

modbus::ModbusSettings mapOf(const char* json)
{
    return modbus::readModbusSettings(testsupport::parseJson(json));
}

std::unique_ptr<korvahost::SimulatedUnit> unitOf(const std::string& name, int unit,
                                                 const modbus::ModbusSettings& map,
                                                 const korvahost::ReadingSources& sources = {})
{
    std::map<std::string, simulated::ReadingProfile> patterns;
    patterns["temp1"] = simulated::readingProfileFrom("constant 21.5");
    patterns["hum1"] = simulated::readingProfileFrom("constant 45.5");
    korvahost::SimulatedReadings readings({"temp1", "hum1"}, sources, patterns);
    return std::make_unique<korvahost::SimulatedUnit>(name, unit, map, std::move(readings),
                                                      korvahost::FaultSchedule{});
}

// A bus of two units on a line opened to it as a site's line is: 9600 8N1, paced.
class Bus : public ::testing::Test {
protected:
    void start(const korvahost::ReadingSources& sources = {})
    {
        bus_.emplace(modbus::SerialFormat{}, true);
        auto faulty = unitOf("faulty", 2, map_, sources);
        faulty_ = faulty.get();
        bus_->add(std::move(faulty));
        bus_->add(unitOf("neighbour", 3, map_));
        bus_->start();
        modbus::LineOptions options;
        options.device = bus_->devicePath();
        options.timeoutMs = testsupport::widenedMs(100);
        options.repliesTakeWireTime = true;
        line_.emplace(options);
    }
    modbus::ReadReply read(int slave, std::uint16_t* words, int count = 2)
    {
        line_->setSlave(slave);
        return line_->read(modbus::RegisterTable::Holding, 0, count, words);
    }

    modbus::ModbusSettings map_ = mapOf(kMap);
    std::optional<korvahost::SimulatedBus> bus_;
    korvahost::SimulatedUnit* faulty_ = nullptr;
    std::optional<modbus::ModbusLine> line_;
};

TEST_F(Bus, EachUnitAnswersItsOwnIdAndNoneAnswersAnother)
{
    start();
    std::uint16_t words[2] = {};
    ASSERT_TRUE(read(2, words).answered());
    EXPECT_EQ(words[0], 215);
    EXPECT_EQ(words[1], 455);
    const modbus::ReadReply nobody = read(9, words);
    EXPECT_EQ(nobody.error, "Connection timed out");
    // The request for unit 9 loses no later request.
    EXPECT_TRUE(read(3, words).answered()) << "unit 3";
    EXPECT_TRUE(read(2, words).answered()) << "unit 2 again";
}

// A recording's cell: a number the unit holds, nan a read that failed there (no reply), empty a
// register the device refused (exception 02); a round per read that reaches its entries again.
TEST_F(Bus, ARecordingsCellsAreServedRoundByRound)
{
    testsupport::ScratchWorkingDir folder;
    folder.write("field.csv",
                 "time,temp1,hum1\n"
                 "2024-03-05 09:00:00,24.5,41\n"
                 "2024-03-05 09:01:00,nan,nan\n"
                 "2024-03-05 09:02:00,,42.5\n");
    start({"field.csv", {}});
    std::uint16_t words[2] = {};
    ASSERT_TRUE(read(2, words).answered());
    EXPECT_EQ(words[0], 245);
    EXPECT_EQ(words[1], 410);
    EXPECT_EQ(read(2, words).error, "Connection timed out");
    // The failed read's reply is owed: the next round's read is of another shape.
    std::uint16_t one = 0;
    const modbus::ReadReply refused = read(2, &one, 1);
    EXPECT_EQ(refused.exception, 2) << refused.error;
    // After the last row the first again.
    ASSERT_TRUE(read(2, &one, 1).answered());
    EXPECT_EQ(one, 245);
}

struct BusFaultCase : testsupport::NamedCase {
    const char* fault;
    const char* error;  // of the faulty unit's read, in the line's words; empty: answered
    int exception;      // the exception code its reply carried, or 0
};

class BusFault : public Bus, public ::testing::WithParamInterface<BusFaultCase> {};

// Each fault costs the faulty unit its read, in the words the line gives it, and its neighbour
// on the line nothing.
TEST_P(BusFault, CostsTheUnitItsReadAndSparesItsNeighbour)
{
    const BusFaultCase& c = GetParam();
    start();
    faulty_->setFault(simulated::unitFaultFrom(c.fault));
    std::uint16_t words[2] = {};
    const modbus::ReadReply faulty = read(2, words);
    if (*c.error == '\0' && c.exception == 0) {
        EXPECT_TRUE(faulty.answered()) << faulty.error;
    } else {
        EXPECT_THAT(faulty.error, HasSubstr(c.error));
    }
    EXPECT_EQ(faulty.exception, c.exception);
    for (int again = 0; again < 2; ++again) {
        const modbus::ReadReply neighbour = read(3, words);
        EXPECT_TRUE(neighbour.answered()) << neighbour.error;
        EXPECT_EQ(words[0], 215);
    }
    EXPECT_THAT(faulty_->takeNotes(),
                ElementsAre(std::string("simulated device: fault ") + c.fault));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BusFault,
    ::testing::Values(BusFaultCase{{"None"}, "none", "", 0},
                      BusFaultCase{{"Silent"}, "silent", "Connection timed out", 0},
                      BusFaultCase{{"LatePastTheTimeout"}, "late 1000", "Connection timed out", 0},
                      BusFaultCase{
                          {"Exception"}, "exception 4", "Slave device or server failure", 4},
                      // A code libmodbus has no words for is still the device's refusal.
                      BusFaultCase{{"ExceptionOfAnyCode"}, "exception 99", "", 99},
                      BusFaultCase{{"Garbage"}, "garbage", "Invalid data", 0},
                      BusFaultCase{{"Truncate"}, "truncate", "Connection timed out", 0}),
    testsupport::CaseName());

// A babbling unit answers, then talks on unasked: while it does, a read of the line meets frames
// no request explains and fails, its neighbour's too. After a pause such as a polling interval
// (its five frames, a frame's silence apart, and a reply timeout for what they left owing) the
// line reads again within two rounds: the spoiled request's own reply, come after the babble,
// may still put the first of them out of step.
TEST_F(Bus, ABabblingUnitSpoilsTheLineWhileItTalks)
{
    start();
    faulty_->setFault(simulated::unitFaultFrom("babble"));
    std::uint16_t words[2] = {};
    EXPECT_TRUE(read(2, words).answered());
    const modbus::ReadReply next = read(3, words);
    EXPECT_FALSE(next.answered()) << "the neighbour's read while the unit babbles";
    line_->confirmRound();
    const double babbleMs = simulated::kBabbleFrames * (3.5 + 7) * 10 * 1000.0 / 9600;
    std::this_thread::sleep_for(
        std::chrono::milliseconds(static_cast<int>(babbleMs) + testsupport::widenedMs(100)));
    modbus::ReadReply after = read(3, words);
    if (!after.answered()) {
        EXPECT_TRUE(after.outOfStep()) << after.error;
        line_->confirmRound();
        after = read(3, words);
    }
    EXPECT_TRUE(after.answered()) << after.error;
    EXPECT_EQ(words[0], 215);
}

// ---- korva-host run --site --simulate ----

// The shipped example site: every device's readings, every round, and its alarms raised and
// cleared or its analog reports made.
TEST(SimulatedLines, TheExampleSiteRunsWithReadingsForEveryDevice)
{
    const auto run = runHost({"run", "--site", kExamples + "/site/site.yaml", "--simulate",
                              "--rounds", "20", "--interval", "0", "--clock", kClock});
    ASSERT_EQ(run.status, 0) << run.output;
    const auto readings = linesWith(run.output, ": readings: ");
    for (const char* device : {"climate", "meter", "door"}) {
        ASSERT_EQ(readings.count(device), 1u) << device << "\n" << run.output;
        EXPECT_EQ(readings.at(device).size(), 20u) << device;
        EXPECT_THAT(run.output, HasSubstr(" " + std::string(device) +
                                          " summary: 20 rounds (20 completed, 0 not completed)"));
    }
    const auto events = eventsOf(run.output);
    for (const char* device : {"climate", "meter"}) {
        const auto& each = events.at(device);
        EXPECT_TRUE(std::any_of(
            each.begin(), each.end(),
            [](const std::string& e) { return e.find("alarm cleared") != std::string::npos; }))
            << device << "\n"
            << run.output;
    }
    EXPECT_FALSE(events.at("door").empty()) << run.output;
    EXPECT_THAT(run.output, HasSubstr(" door polling on entrance (simulated): slave 1, 19200 "
                                      "baud, parity E; 4 registers in 3 requests"));
}

// Every table, type, byte order and bit of a map, each unit its own values: what the log reads is
// what the profiles say, through the map and back.
TEST(SimulatedLines, EachDeviceIsServedFromItsOwnMap)
{
    testsupport::ScratchWorkingDir folder;
    folder.write("meter.json", R"({"appSetting": {"b_mode": "5"}, "modbusSetting": {"registers": [
        {"key": "temp1", "address": 0, "type": "s16", "scale": 0.1},
        {"key": "flag", "address": 1, "bit": 3},
        {"key": "alarm", "address": 1, "bit": 0},
        {"key": "volt1", "table": "input", "address": 0, "type": "f32", "byteOrder": "CDAB"},
        {"key": "total", "table": "input", "address": 2, "type": "u64", "byteOrder": "BADCFEHG"},
        {"key": "fan", "table": "coil", "address": 3},
        {"key": "door", "table": "discrete", "address": 5}]}})");
    int dataId = 10;
    const auto device = [&dataId](const std::string& name, int slave, const std::string& temp) {
        return "      - name: " + name +
               "\n        settings: meter.json\n        slave: " + std::to_string(slave) +
               "\n        dataId: " + std::to_string(++dataId) +
               "\n        simulate:\n          profiles: {temp1: constant " + temp +
               ", flag: constant true, alarm: constant false, volt1: constant 229.5,"
               " total: constant 70000, fan: step false true 2, door: constant true}\n";
    };
    folder.write("site.yaml",
                 "interval: 0\nlines:\n  - name: a\n    serial: /dev/ttyS40\n"
                 "    parity: O\n    stopBits: 2\n    devices:\n" +
                     device("a2", 2, "-4.5") + device("a3", 3, "21.5") +
                     "  - name: b\n    serial: /dev/ttyS41\n    baud: 115200\n"
                     "    devices:\n" +
                     device("b2", 2, "31.8"));
    const auto run =
        runHost({"run", "--site", "site.yaml", "--simulate", "--rounds", "2", "--clock", kClock});
    ASSERT_EQ(run.status, 0) << run.output;
    const auto readingsOf = [](const std::string& temp, const char* fan) {
        return std::string("readings: temp1=") + temp + " flag=true alarm=false volt1=229.5 " +
               "total=70000 fan=" + fan + " door=true";
    };
    const auto readings = linesWith(run.output, "readings: ");
    EXPECT_THAT(readings.at("a2"), ElementsAre("round 1: " + readingsOf("-4.5", "false"),
                                               "round 2: " + readingsOf("-4.5", "true")));
    EXPECT_THAT(readings.at("a3"), ElementsAre("round 1: " + readingsOf("21.5", "false"),
                                               "round 2: " + readingsOf("21.5", "true")));
    EXPECT_THAT(readings.at("b2"), ElementsAre("round 1: " + readingsOf("31.8", "false"),
                                               "round 2: " + readingsOf("31.8", "true")));
}

// A site with every device's default patterns recorded, then each device played back from its
// recording through the serial path: the same alarm events and analog reports in the same
// rounds as replay --site of the recording gives, and as the recorded run had.
TEST(SimulatedLines, ARecordingPlayedBackGivesTheEventsOfItsReplay)
{
    testsupport::ScratchWorkingDir folder;
    std::filesystem::copy(kExamples, "examples", std::filesystem::copy_options::recursive);
    const std::string site = "examples/site/site.yaml";
    const auto recorded =
        runHost({"run", "--site", site, "--simulate", "--unpaced", "--rounds", "24", "--interval",
                 "0", "--record", "field", "--clock", kClock});
    ASSERT_EQ(recorded.status, 0) << recorded.output;
    std::string played = fileText(site);
    for (const char* device : {"climate", "meter", "door"}) {
        const std::string named = "      - name: " + std::string(device) + "\n";
        const auto at = played.find(named);
        ASSERT_NE(at, std::string::npos) << device;
        played.insert(at + named.size(), "        simulate: {recording: ../../field/" +
                                             std::string(device) + ".csv}\n");
    }
    folder.write("examples/site/played.yaml", played);
    const auto playback =
        runHost({"run", "--site", "examples/site/played.yaml", "--simulate", "--unpaced",
                 "--rounds", "24", "--interval", "0", "--clock", kClock});
    ASSERT_EQ(playback.status, 0) << playback.output;
    const auto replayed =
        runHost({"replay", "--site", site, "--record", "field", "--clock", kClock});
    ASSERT_EQ(replayed.status, 0) << replayed.output;
    const auto events = eventsOf(playback.output);
    EXPECT_EQ(events.size(), 3u) << playback.output;
    EXPECT_GE(linesWith(playback.output, "alarm cleared").at("meter").size(), 2u);
    EXPECT_EQ(events, eventsOf(replayed.output)) << playback.output << replayed.output;
    EXPECT_EQ(events, eventsOf(recorded.output));
}

// A fault from the site file in its rounds, and one from standard input: each told in the
// device's log, each costing that device its reads only.
TEST(SimulatedLines, FaultsComeOnCue)
{
    testsupport::ScratchWorkingDir folder;
    std::filesystem::copy(kExamples, "examples", std::filesystem::copy_options::recursive);
    std::string site = fileText("examples/site/site.yaml");
    const std::string door = "      - name: door\n";
    site.insert(site.find(door) + door.size(),
                "        simulate: {faults: {3: silent, 4: none}}\n");
    folder.write("examples/site/faults.yaml", site);
    folder.write("commands", "fault meter exception 4\nfault nobody silent\n");
    const auto run = runHost({"run", "--site", "examples/site/faults.yaml", "--simulate",
                              "--unpaced", "--rounds", "5", "--interval", "100", "--clock", kClock},
                             "commands");
    const auto lines = linesByDevice(run.output);
    EXPECT_THAT(lines.at("door"), ::testing::Contains("round 3: simulated device: fault silent"));
    EXPECT_THAT(lines.at("door"), ::testing::Contains("round 3: round not completed"));
    EXPECT_THAT(lines.at("door"), ::testing::Contains(HasSubstr("simulated device: fault none")));
    EXPECT_THAT(lines.at("meter"),
                ::testing::Contains(HasSubstr("simulated device: fault exception 4")));
    EXPECT_THAT(lines.at("meter"),
                ::testing::Contains(HasSubstr("round 5: read failed: holding 0 (overload): Slave "
                                              "device or server failure")));
    EXPECT_THAT(run.output, HasSubstr(" climate summary: 5 rounds (5 completed, 0 not completed)"));
}

// --frames of a site: each frame led by its device and line, each request to the device's own
// unit id; --history and --plot: a file per device.
TEST(SimulatedLines, FramesHistoryAndPlotArePerDevice)
{
    testsupport::ScratchWorkingDir folder;
    std::vector<std::string> args = {"run",        "--site",     kExamples + "/site/site.yaml",
                                     "--simulate", "--unpaced",  "--rounds",
                                     "2",          "--interval", "0",
                                     "--frames",   "--history",  "history",
                                     "--clock",    kClock};
    if (korvahost::haveGnuplot()) {
        args.push_back("--plot");
        args.push_back("plots");
    }
    const auto run = runHost(args);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::regex frame(R"(^\S+ \S+ (\S+) on (\S+) round (\d): ([<>]) ([0-9a-f]{2}) .*)");
    std::map<std::string, int> requests;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch parts;
        if (!std::regex_match(line, parts, frame)) continue;
        const std::string device = parts[1];
        EXPECT_EQ(parts[2], device == "door" ? "entrance" : "cabinet") << line;
        EXPECT_EQ(parts[5], device == "meter" ? "02" : "01") << line;
        requests[device] += parts[4] == ">";
    }
    EXPECT_THAT(requests, ElementsAre(::testing::Pair("climate", 6), ::testing::Pair("door", 6),
                                      ::testing::Pair("meter", 6)))
        << run.output;
    for (const char* device : {"climate", "meter", "door"}) {
        const auto size = std::filesystem::file_size("history/" + std::string(device) + ".history");
        EXPECT_GT(size, 0u) << device;
        EXPECT_EQ(size % 11, 0u) << device;
        if (korvahost::haveGnuplot()) {
            EXPECT_THAT(fileText("plots/" + std::string(device) + ".svg"), HasSubstr("<svg"));
        }
    }
}

// ---- A recording's zone ----

// The replay of a recording and the test of it, one after the other.
testsupport::ProgramRun replayedAndTested()
{
    auto replayed = runHost({"replay", "--site", "examples/site/site.yaml", "--record", "field"});
    const auto tested = runHost({"test", "climate.test.yaml"});
    replayed.output += tested.output;
    replayed.status = replayed.status != 0 ? replayed.status : tested.status;
    return replayed;
}

// A site recorded under Asia/Shanghai's clock, once for every desk: the rounds on the real clock,
// a second apart, so that each has a time of its own; a test file of the climate device's
// recording that names no zone, its times as the site's clock showed them; and the replay and
// the test at the site, in its own zone.
class RecordingZone : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new testsupport::ScratchWorkingDir;
        std::filesystem::copy(kExamples, "examples", std::filesystem::copy_options::recursive);
        korvahost::ZoneScope atTheSite(*korvahost::timeZoneNamed("Asia/Shanghai"));
        recorded_ = runHost({"run", "--site", "examples/site/site.yaml", "--simulate", "--rounds",
                             "3", "--interval", "1000", "--record", "field"});
        std::istringstream rows(fileText("field/climate.csv"));
        std::string header;
        std::getline(rows, header);
        for (std::string row; std::getline(rows, row);)
            times_.push_back(row.substr(0, row.find(',')));
        if (times_.size() != 3) return;
        local_ = times_[2].substr(0, std::string(kClock).size());
        folder_->write("climate.test.yaml",
                       "settings: examples/mode5/settings.json\ntests:\n"
                       "  - name: the cabinet warms through its first level\n"
                       "    csv: field/climate.csv\n"
                       "    expect:\n"
                       "      - none: 1-2\n"
                       "      - {time: \"" +
                           local_ + "\", raised: temp1, alarmId: ALMTEMP001, level: 2}\n");
        atTheSite_ = replayedAndTested();
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    static testsupport::ScratchWorkingDir* folder_;
    static testsupport::ProgramRun recorded_;
    static std::vector<std::string> times_;  // of the climate device's rows
    static std::string local_;               // round 3's, as the site's clock showed it
    static testsupport::ProgramRun atTheSite_;
};

testsupport::ScratchWorkingDir* RecordingZone::folder_ = nullptr;
testsupport::ProgramRun RecordingZone::recorded_;
std::vector<std::string> RecordingZone::times_;
std::string RecordingZone::local_;
testsupport::ProgramRun RecordingZone::atTheSite_;

struct DeskCase : testsupport::NamedCase {
    const char* zone;
};

class RecordingOnADesk : public RecordingZone, public ::testing::WithParamInterface<DeskCase> {};

// Each row's time carries the site's offset: replayed on a desk in another zone, the log shows
// the site's local times, and the test reads its times as the site's clock showed them; replay
// and test print what they print at the site.
TEST_P(RecordingOnADesk, ReplaysAndTestsAsAtTheSite)
{
    ASSERT_EQ(recorded_.status, 0) << recorded_.output;
    ASSERT_EQ(times_.size(), 3u);
    for (const std::string& time : times_) EXPECT_THAT(time, ::testing::EndsWith("+08:00"));
    ASSERT_EQ(atTheSite_.status, 0) << atTheSite_.output;
    EXPECT_THAT(atTheSite_.output, HasSubstr(local_ + " climate round 3: alarm raised: temp1"));
    korvahost::ZoneScope onTheDesk(*korvahost::timeZoneNamed(GetParam().zone));
    const auto onTheDeskRun = replayedAndTested();
    EXPECT_EQ(onTheDeskRun.status, 0);
    EXPECT_EQ(onTheDeskRun.output, atTheSite_.output);
}

INSTANTIATE_TEST_SUITE_P(Desks, RecordingOnADesk,
                         ::testing::Values(DeskCase{{"UTC"}, "UTC"},
                                           DeskCase{{"NewYork"}, "America/New_York"},
                                           DeskCase{{"Kathmandu"}, "Asia/Kathmandu"}),
                         testsupport::CaseName());

// ---- Timing ----

// A device's rounds as the line's thread gives them: when each started and ended.
class RoundClock : public korvahost::RunPresenter {
public:
    using Clock = std::chrono::steady_clock;
    void roundStarted(int) override { starts.push_back(Clock::now()); }
    void roundEnded(int, const standin::RoundOutcome& outcome) override
    {
        ends.push_back(Clock::now());
        completed += outcome.completed;
        turnarounds.emplace_back();
        for (const auto& answered : outcome.answered) {
            if (answered.turnaroundMs) turnarounds.back().push_back(*answered.turnaroundMs);
        }
    }
    bool judgesWrites() const override { return false; }
    void writeDone(const korvahost::IoctlOutcome&, const korvahost::WriteResult&) override {}
    void statusDone(const korvahost::IoctlOutcome&, int) override {}
    void jsonDone(const korvahost::IoctlOutcome&, const std::string&) override {}
    void note(const std::string&) override {}

    std::vector<Clock::time_point> starts;
    std::vector<Clock::time_point> ends;
    std::vector<std::vector<double>> turnarounds;  // of each round's replies
    int completed = 0;
};

double ms(RoundClock::Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Polls the site in this process, simulated, each device's rounds timed.
std::map<std::string, RoundClock> timedRounds(const korvahost::SiteFile& site, int rounds,
                                              int intervalMs)
{
    korvahost::PollingOptions options;
    options.simulate = true;
    options.rounds = rounds;
    options.intervalMs = intervalMs;
    options.intervalGiven = true;
    std::map<std::string, RoundClock> clocks;
    for (const auto& line : site.lines) {
        for (const auto& device : line.devices) clocks[device.name];
    }
    testsupport::DiscardedStdout pluginLines;
    std::ostringstream findings;
    korvahost::pollSiteLines(
        KORVA_F_PLUGIN_PATH, site, options,
        [&clocks](const korvahost::SiteLine&, const korvahost::SiteDevice& device)
            -> korvahost::RunPresenter& { return clocks.at(device.name); },
        findings);
    return clocks;
}

std::vector<double> periodsOf(const RoundClock& clock)
{
    std::vector<double> periods;
    for (std::size_t i = 1; i < clock.starts.size(); ++i) {
        periods.push_back(ms(clock.starts[i] - clock.starts[i - 1]));
    }
    return periods;
}

// One device of the example site silent from its first round: the other line's device keeps
// the period it has when all answer, and its neighbour on the line its own round's time; neither
// waits for a reply timeout of the silent one. (The neighbour's period holds the silent device's
// timeouts as long as the line asks it every round.)
TEST(SimulatedLinesTiming, ASilentDeviceKeepsTheOthersAtTheirCleanPeriod)
{
    korvahost::SiteFile clean = korvahost::readSiteFile(kExamples + "/site/site.yaml");
    // A short reply timeout, so that the silent device's rounds do not make the test long.
    for (auto& line : clean.lines) line.timeoutMs = testsupport::widenedMs(100);
    korvahost::SiteFile silent = clean;
    silent.lines[0].devices[1].simulate.faults[1] = simulated::unitFaultFrom("silent");
    constexpr int kIntervalMs = 50;
    const auto before = timedRounds(clean, 6, kIntervalMs);
    const auto after = timedRounds(silent, 6, kIntervalMs);
    const double timeoutMs = clean.lines[0].timeoutMs;
    EXPECT_EQ(after.at("meter").completed, 0);
    EXPECT_EQ(after.at("door").completed, 6);
    EXPECT_EQ(after.at("climate").completed, 6);
    const double doorBefore = testsupport::medianOf(periodsOf(before.at("door")));
    const double doorAfter = testsupport::medianOf(periodsOf(after.at("door")));
    EXPECT_LT(doorAfter, doorBefore + testsupport::room(0.1) * timeoutMs)
        << "the other line's door waited for the silent meter";
    std::vector<double> climateRounds;
    for (std::size_t i = 0; i < after.at("climate").ends.size(); ++i) {
        climateRounds.push_back(ms(after.at("climate").ends[i] - after.at("climate").starts[i]));
    }
    const double wireMs = korvahost::checkSite(clean, 0, "korva_f").budgets[0].devices[0].second;
    EXPECT_LT(testsupport::medianOf(climateRounds), wireMs + testsupport::room(0.1) * timeoutMs)
        << "the meter's neighbour waited for it";
}

// Each line's round, from its first device's start to its last device's end, takes the wire time
// check --site prints for the line within 2 % (a round may be one frame's silence shorter: the
// silence before its first request has passed while the line waited). What the simulated bus
// takes past a frame's silence to answer (a loaded machine delays its thread) is taken off, as
// for one paced device: what is left is what korva-host adds to the line.
TEST(SimulatedLinesTiming, ALineTakesTheBudgetCheckPrints)
{
    const korvahost::SiteFile site = korvahost::readSiteFile(kExamples + "/site/site.yaml");
    const auto rounds = timedRounds(site, 12, 0);
    const korvahost::SiteCheck check = korvahost::checkSite(site, 0, "korva_f");
    for (std::size_t l = 0; l < site.lines.size(); ++l) {
        const korvahost::SiteLine& line = site.lines[l];
        const RoundClock& first = rounds.at(line.devices.front().name);
        const RoundClock& last = rounds.at(line.devices.back().name);
        const double gapMs =
            std::chrono::duration<double, std::milli>(modbus::frameGap(line.format())).count();
        std::vector<double> lineRounds;
        // The first round has no reply before its first request, so no silence to wait.
        for (std::size_t r = 1; r < first.starts.size(); ++r) {
            double round = ms(last.ends[r] - first.starts[r]);
            for (const auto& device : line.devices) {
                for (const double turnaround : rounds.at(device.name).turnarounds[r]) {
                    round -= std::max(0.0, turnaround - gapMs);
                }
            }
            lineRounds.push_back(round);
        }
        const double budget = check.budgets[l].wireMs;
        const double fastest = testsupport::fastestOf(lineRounds);
        EXPECT_GT(fastest, 0.98 * (budget - gapMs)) << line.name;
        EXPECT_LT(fastest, (1 + testsupport::room(0.02)) * budget)
            << line.name << ": budget " << budget << " ms";
    }
}

}  // namespace
