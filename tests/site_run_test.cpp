// korva-host run --site against Debian's python3-pymodbus: several unit ids served on one
// pseudo-terminal line and a second line, each line behind a relay, polled as the unit polls a
// site: every device's readings its own, and a device that stops answering costing only its own
// reply timeouts.

#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/standin/host_call.h"
#include "tests/support/fault_relay.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/peer_process.h"
#include "tests/support/scratch_working_dir.h"
#include "tests/support/test_cases.h"
#include "tests/support/timing.h"
#include "tools/korva-host/commands/run/screen_fit.h"
#include "tools/korva-host/commands/run/site_watch.h"
#include "tools/korva-host/commands/run/watch_screen.h"
#include "tools/korva-host/hosting/host_clock.h"
#include "tools/korva-host/settings/site_file.h"
#include "tools/korva-host/settings_check/site_check.h"
#include "tools/korva-host/suite/time_zone.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Each unit its own temperature (s16, tenths) and humidity, so a reading in the wrong device's
// data shows; meter.json raises its temperature alarm at 23, so meter-2 and meter-3 raise it.
constexpr const char* kLineA = R"({"units": {
    "2": {"holding": {"0": 215, "1": 455}},
    "3": {"holding": {"0": 230, "1": 470}}}})";
constexpr const char* kLineB = R"({"units": {"2": {"holding": {"0": 255, "1": 610}}}})";

constexpr const char* kMeter = R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": {
    "t": {"SignalName": "temp1", "ID": "T", "UpValue": "23", "UpReconverValue": "22", "UpAlarmLevel": "2"},
    "h": {"SignalName": "hum1", "ID": "H", "UpValue": "80", "UpReconverValue": "75", "UpAlarmLevel": "2"}},
  "modbusSetting": {"timeoutMs": 300, "registers": [
    {"key": "temp1", "address": 0, "type": "s16", "scale": 0.1},
    {"key": "hum1", "address": 1, "scale": 0.1}]}})";

// One line of the site: a pymodbus slave serving `units`, behind a relay.
struct ServedLine {
    ServedLine(const std::string& units, const std::string& registers)
    {
        slave.emplace(std::vector<std::string>{kPython, KORVA_TESTS_DIR "/peers/pymodbus_slave.py",
                                               terminal.peerPath(), units, registers},
                      20000);
        relay.emplace(terminal.takeMaster(), testsupport::LineFaultPlan{});
    }
    testsupport::PeerTerminal terminal;
    std::optional<testsupport::PeerProcess> slave;
    std::optional<testsupport::FaultRelay> relay;
};

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// `count` rows of a recording made with the clock stopped at kClock, each time with its offset
// in this machine's zone, korva-host's too.
constexpr const char* kClock = "2024-03-05 09:07:03";
std::string rows(int count, const std::string& cells)
{
    const std::string time = korvahost::zonedTimeText(korvahost::localTimeFrom(kClock));
    std::string text;
    for (int i = 0; i < count; ++i) text += time + "," + cells + "\n";
    return text;
}

class SiteRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::pythonHas(kPython, "pymodbus")) {
            GTEST_FAIL() << "python3-pymodbus is not installed: scripts/install-deps.sh native "
                            "installs it";
        }
        lineA_.emplace("2,3", kLineA);
        lineB_.emplace("2", kLineB);
        folder_.write("meter.json", kMeter);
    }

    // The site: meter-1 and meter-2 (units 2 and 3) on line a, meter-3 (unit 2) on line b, and
    // any more devices given for line a; each line's reply timeout `timeoutMs`.
    void writeSite(const std::string& moreOnLineA = "", int timeoutMs = 300)
    {
        const std::string timeout = "\n    timeoutMs: " + std::to_string(timeoutMs);
        folder_.write(
            "site.yaml",
            "interval: 0\nlines:\n  - name: a\n    serial: " + lineA_->relay->hostPath() + timeout +
                "\n    devices:\n"
                "      - {name: meter-1, settings: meter.json, slave: 2, dataId: 1}\n"
                "      - {name: meter-2, settings: meter.json, slave: 3, dataId: 2}\n" +
                moreOnLineA + "  - name: b\n    serial: " + lineB_->relay->hostPath() + timeout +
                "\n    devices:\n"
                "      - {name: meter-3, settings: meter.json, slave: 2, dataId: 3}\n");
    }

    testsupport::ProgramRun run(const std::vector<std::string>& options)
    {
        std::vector<std::string> command;
        const std::string emulator = KORVA_EMULATOR;
        if (!emulator.empty()) command.push_back(emulator);
        for (const char* arg : {KORVA_HOST, "run", "--plugin", KORVA_F_PLUGIN_PATH, "--site",
                                "site.yaml", "--clock", kClock}) {
            command.push_back(arg);
        }
        command.insert(command.end(), options.begin(), options.end());
        return testsupport::runProgram(command, 60000);
    }

    std::optional<ServedLine> lineA_;
    std::optional<ServedLine> lineB_;
    testsupport::ScratchWorkingDir folder_;
};

// Per device, per completed round, the readings its threshold check was given. Every line of
// the trace is JSON (parseJson throws on one that is not), the plug-in's own lines included.
std::map<std::string, std::vector<std::string>> tracedRounds(const std::string& output)
{
    std::map<std::string, std::vector<std::string>> rounds;
    std::map<std::string, std::string> current;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const Json::Value record = testsupport::parseJson(line);
        const std::string device = record["device"].asString();
        if (record["step"].asString() == "round") {
            rounds[device].push_back((record.isMember("error") ? "failed:" : "completed:") +
                                     current[device]);
            current[device].clear();
        } else if (record["call"].asString() == "CheckThresholdBool") {
            current[device] +=
                " " + record["args"][1].asString() + "=" + record["args"][3].asString();
        }
    }
    return rounds;
}

// The alarm events of a site's readable log, each with its device and round, sorted: the lines
// of a site's devices interleave as their threads go.
std::vector<std::string> siteAlarmEvents(const std::string& log)
{
    std::vector<std::string> events;
    std::istringstream lines(log);
    const std::size_t time = std::string(kClock).size() + 1;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > time && line.find(": alarm ") != std::string::npos) {
            events.push_back(line.substr(time));
        }
    }
    std::sort(events.begin(), events.end());
    return events;
}

// A site recorded by run --site --record and replayed by replay --site --record: each device
// from its own recording, to the same alarm events.
TEST_F(SiteRun, ARecordedSiteReplaysToTheSameAlarmEvents)
{
    writeSite();
    const auto result = run({"--rounds", "2", "--record", "field"});
    ASSERT_EQ(result.status, 0) << result.output;
    const auto events = siteAlarmEvents(result.output);
    EXPECT_THAT(events, ::testing::ElementsAre(
                            ::testing::StartsWith("meter-2 round 1: alarm raised: temp1"),
                            ::testing::StartsWith("meter-3 round 1: alarm raised: temp1")))
        << result.output;
    std::vector<std::string> replay = {KORVA_HOST, "replay",    "--plugin", KORVA_F_PLUGIN_PATH,
                                       "--site",   "site.yaml", "--record", "field",
                                       "--clock",  kClock};
    const std::string emulator = KORVA_EMULATOR;
    if (!emulator.empty()) replay.insert(replay.begin(), emulator);
    const auto replayed = testsupport::runProgram(replay, 60000);
    ASSERT_EQ(replayed.status, 0) << replayed.output;
    EXPECT_EQ(siteAlarmEvents(replayed.output), events) << replayed.output;
    for (const char* device : {"meter-1", "meter-2", "meter-3"}) {
        EXPECT_THAT(replayed.output, ::testing::HasSubstr(" " + std::string(device) +
                                                          " summary: 2 rounds (2 completed"))
            << replayed.output;
    }
}

TEST_F(SiteRun, ThreeDevicesOnTwoLinesEachGetTheirOwnReadings)
{
    writeSite();
    const auto result = run({"--rounds", "2", "--trace"});
    EXPECT_EQ(result.status, 0) << result.output;
    const auto rounds = tracedRounds(result.output);
    using ::testing::ElementsAre;
    using ::testing::Pair;
    EXPECT_THAT(rounds, ElementsAre(Pair("meter-1", ElementsAre("completed: hum1=45.5 temp1=21.5",
                                                                "completed: hum1=45.5 temp1=21.5")),
                                    Pair("meter-2", ElementsAre("completed: hum1=47 temp1=23",
                                                                "completed: hum1=47 temp1=23")),
                                    Pair("meter-3", ElementsAre("completed: hum1=61 temp1=25.5",
                                                                "completed: hum1=61 temp1=25.5"))))
        << result.output;
}

// --quiet on a site as on one device: the events and each device's summary, without the rounds,
// the readings and the line each device is polled on.
TEST_F(SiteRun, QuietLeavesOnlyTheEventsAndTheSummaries)
{
    writeSite();
    const auto plain = run({"--rounds", "1"});
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_THAT(plain.output, ::testing::HasSubstr(" meter-1 polling on a (serial device "));
    const auto quiet = run({"--rounds", "1", "--quiet"});
    ASSERT_EQ(quiet.status, 0) << quiet.output;
    for (const char* left : {" polling on ", ": readings: ", ": block published, "}) {
        EXPECT_THAT(quiet.output, ::testing::Not(::testing::HasSubstr(left))) << quiet.output;
    }
    EXPECT_THAT(siteAlarmEvents(quiet.output),
                ::testing::ElementsAre(::testing::StartsWith("meter-2 round 1: alarm"),
                                       ::testing::StartsWith("meter-3 round 1: alarm")))
        << quiet.output;
    for (const char* device : {"meter-1", "meter-2", "meter-3"}) {
        EXPECT_THAT(quiet.output, ::testing::HasSubstr(" " + std::string(device) +
                                                       " summary: 1 round (1 completed"))
            << quiet.output;
    }
}

// korva-host run --site site.yaml in the background, its standard output written to log.txt as
// it goes, so that a test can act while it runs; stopped by its pid if still running at the end.
class BackgroundSiteRun {
public:
    explicit BackgroundSiteRun(const std::vector<std::string>& options)
    {
        const std::string emulator = KORVA_EMULATOR;
        if (!emulator.empty()) args_.push_back(emulator);
        for (const char* arg : {KORVA_HOST, "run", "--plugin", KORVA_F_PLUGIN_PATH, "--site",
                                "site.yaml", "--clock", kClock}) {
            args_.emplace_back(arg);
        }
        args_.insert(args_.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& arg : args_) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "log.txt",
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundSiteRun()
    {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    BackgroundSiteRun(const BackgroundSiteRun&) = delete;
    BackgroundSiteRun& operator=(const BackgroundSiteRun&) = delete;

    bool started() const { return pid_ > 0; }
    static std::string log() { return fileText("log.txt"); }
    // Whether the log holds every one of `texts` within 20 s.
    bool logHolds(std::initializer_list<std::string> texts) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const auto holds = [&texts] {
            const std::string text = log();
            return std::all_of(texts.begin(), texts.end(), [&text](const std::string& wanted) {
                return text.find(wanted) != std::string::npos;
            });
        };
        while (!holds() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return holds();
    }
    void signal(int number) const { kill(pid_, number); }
    // The exit status once it has ended by itself within `seconds`; nothing otherwise.
    std::optional<int> exitStatus(int seconds)
    {
        int status = -1;
        for (int waited = 0; waited < seconds * 50; ++waited) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                if (!WIFEXITED(status)) return std::nullopt;
                return WEXITSTATUS(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

private:
    std::vector<std::string> args_;
    pid_t pid_ = -1;
};

// Ctrl-C while every line is polling: each line ends after its current round, and every device
// gives its summary.
TEST_F(SiteRun, CtrlCEndsEveryLineAfterItsRound)
{
    writeSite();
    folder_.write("site.yaml", fileText("site.yaml").replace(0, 11, "interval: 50"));
    BackgroundSiteRun running({});
    ASSERT_TRUE(running.started());
    // Until every device has completed a round.
    EXPECT_TRUE(running.logHolds({"meter-1 round 2", "meter-3 round 2"})) << running.log();
    running.signal(SIGINT);
    const std::optional<int> status = running.exitStatus(10);
    const std::string log = running.log();
    ASSERT_TRUE(status) << "korva-host did not end within 10 s of Ctrl-C\n" << log;
    EXPECT_EQ(*status, 0) << log;
    for (const char* device : {"meter-1", "meter-2", "meter-3"}) {
        EXPECT_THAT(log, ::testing::HasSubstr(" " + std::string(device) + " summary: ")) << log;
        EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr(" " + std::string(device) +
                                                             " round 1: round not completed")))
            << log;
    }
}

// Line b's serial device is not there when the run starts: the site polls line a all the same,
// and tries line b again every second as a lost line, its device's rounds not completed till
// then. Plugged in while line a polls, line b's device completes its rounds from then on; never
// there, the run ends with exit status 3, its device having completed no round.
struct AbsentLineCase : testsupport::NamedCase {
    bool pluggedIn;
    int status;
};

class AbsentLine : public SiteRun, public ::testing::WithParamInterface<AbsentLineCase> {};

TEST_P(AbsentLine, IsTriedAgainWhileTheOtherLinesPoll)
{
    writeSite();
    folder_.write("site.yaml", fileText("site.yaml").replace(0, 11, "interval: 250"));
    lineB_->relay->unplug();
    const std::string lineB = "serial device " + lineB_->relay->hostPath();
    BackgroundSiteRun running({"--rounds", "12"});
    ASSERT_TRUE(running.started());
    if (GetParam().pluggedIn) {
        EXPECT_TRUE(running.logHolds({"meter-1 round 2:", "meter-3 round 2:"})) << running.log();
        lineB_->relay->replug();
    }
    const std::optional<int> status = running.exitStatus(60);
    const std::string log = running.log();
    ASSERT_TRUE(status) << log;
    EXPECT_EQ(*status, GetParam().status) << log;
    EXPECT_THAT(log, ::testing::HasSubstr(" meter-3 round 1: cannot open " + lineB +
                                          ": No such file or directory: trying to open it every "
                                          "1000 ms"))
        << log;
    EXPECT_THAT(log, ::testing::HasSubstr(" meter-3 round 1: read failed: holding 0-1 (temp1, "
                                          "hum1): " +
                                          lineB + " not open"))
        << log;
    for (const char* device : {"meter-1", "meter-2"}) {
        EXPECT_THAT(log, ::testing::HasSubstr(" " + std::string(device) +
                                              " summary: 12 rounds (12 completed, 0 not"))
            << log;
    }
    const std::regex meter3(" meter-3 summary: 12 rounds \\(([0-9]+) completed");
    std::smatch completed;
    ASSERT_TRUE(std::regex_search(log, completed, meter3)) << log;
    if (GetParam().pluggedIn) {
        EXPECT_THAT(log, ::testing::HasSubstr(lineB + " is open: polling starts")) << log;
        EXPECT_GT(std::stoi(completed[1]), 0) << log;
        EXPECT_LT(std::stoi(completed[1]), 12) << log;
    } else {
        EXPECT_EQ(completed[1], "0") << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Site, AbsentLine,
                         ::testing::Values(AbsentLineCase{{"PluggedInWhileTheRunGoesOn"}, true, 0},
                                           AbsentLineCase{{"NeverThere"}, false, 3}),
                         testsupport::CaseName());

// The median of a device's completed rounds, from the timing line of its summary.
std::optional<double> medianRoundMs(const std::string& output, const std::string& device)
{
    const std::regex timing(" " + device +
                            " timing: \\d+ completed rounds? took ([0-9.]+) ms median, [0-9.]+ ms "
                            "worst");
    std::smatch match;
    if (!std::regex_search(output, match, timing)) return std::nullopt;
    return std::stod(match[1]);
}

// Unit 4 is on line a, but nothing answers for it: each of its requests times out (300 ms,
// longer in the slower trees). Its neighbours on line a share request shapes with it and are
// still read every round; line b never waits for it. Their rounds' median stays under half the
// timeout that a wait for the silent device would add to it.
TEST_F(SiteRun, ASilentDeviceCostsOnlyItsOwnTimeouts)
{
    const int timeoutMs = testsupport::widenedMs(300);
    writeSite("      - {name: silent, settings: meter.json, slave: 4, dataId: 4}\n", timeoutMs);
    const auto result = run({"--rounds", "3", "--record", "recorded"});
    EXPECT_EQ(result.status, 3) << "the silent device completed no round\n" << result.output;
    // Its recording: failed reads, which replay as rounds not completed; its neighbour's: the
    // readings.
    EXPECT_EQ(fileText("recorded/silent.csv"), "time,temp1,hum1\n" + rows(3, "nan,nan"))
        << result.output;
    EXPECT_EQ(fileText("recorded/meter-1.csv"), "time,temp1,hum1\n" + rows(3, "21.5,45.5"));
    for (const char* device : {"meter-1", "meter-2", "meter-3"}) {
        EXPECT_THAT(result.output,
                    ::testing::HasSubstr(" " + std::string(device) +
                                         " summary: 3 rounds (3 completed, 0 not completed)"))
            << result.output;
    }
    EXPECT_THAT(result.output,
                ::testing::HasSubstr(" silent summary: 3 rounds (0 completed, 3 not completed)"))
        << result.output;
    EXPECT_THAT(result.output,
                ::testing::HasSubstr(" silent round 1: read failed: holding 0-1 (temp1, hum1): "))
        << result.output;
    const auto lineB = medianRoundMs(result.output, "meter-3");
    ASSERT_TRUE(lineB) << result.output;
    EXPECT_LT(*lineB, 0.5 * timeoutMs) << "line b waited for line a's silent device\n"
                                       << result.output;
    const auto neighbour = medianRoundMs(result.output, "meter-1");
    ASSERT_TRUE(neighbour) << result.output;
    EXPECT_LT(*neighbour, 0.5 * timeoutMs) << "meter-1 waited for its silent neighbour\n"
                                           << result.output;
}

// The command line korva-host runs with: under the emulator in the cross build.
std::vector<std::string> hostCommand(std::initializer_list<std::string> args)
{
    std::vector<std::string> command;
    const std::string emulator = KORVA_EMULATOR;
    if (!emulator.empty()) command.push_back(emulator);
    command.push_back(KORVA_HOST);
    command.insert(command.end(), args);
    return command;
}

// The alarm events of a readable log, each with its round ("round 2: alarm raised: ...").
std::vector<std::string> alarmEvents(const std::string& log)
{
    std::vector<std::string> events;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(" round ");
        if (at != std::string::npos && line.find(": alarm ", at) != std::string::npos) {
            events.push_back(line.substr(at + 1));
        }
    }
    return events;
}

// A device whose temperature rises over the threshold, falls below the recovery value and rises
// again, recorded by run and replayed from the recording: the same alarm events in the same
// rounds, from a CSV replay --readings takes as it is.
TEST(Recording, ARecordedRunReplaysToTheSameAlarmEvents)
{
    if (!testsupport::pythonHas(kPython, "pymodbus")) {
        GTEST_FAIL() << "python3-pymodbus is not installed";
    }
    testsupport::PeerTerminal terminal;
    testsupport::PeerProcess slave(
        {kPython, KORVA_TESTS_DIR "/peers/pymodbus_slave.py", terminal.peerPath(), "7",
         R"({"holding": {"0": [250, 310, 320, 275, 250, 305], "1": 455}})"},
        20000);
    testsupport::FaultRelay relay(terminal.takeMaster(), {});
    testsupport::ScratchWorkingDir folder;
    folder.write("settings.json", R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": {
        "t": {"SignalName": "temp1", "ID": "T", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}},
      "modbusSetting": {"slave": 7, "timeoutMs": 300, "registers": [
        {"key": "temp1", "address": 0, "type": "s16", "scale": 0.1},
        {"key": "hum1", "address": 1, "scale": 0.1}]}})");
    const auto run = testsupport::runProgram(
        hostCommand({"run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings", "settings.json",
                     "--serial", relay.hostPath(), "--rounds", "6", "--interval", "0", "--record",
                     "field", "--clock", kClock}),
        60000);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(fileText("field/settings.csv"),
              "time,temp1,hum1\n" + rows(1, "25,45.5") + rows(1, "31,45.5") + rows(1, "32,45.5") +
                  rows(1, "27.5,45.5") + rows(1, "25,45.5") + rows(1, "30.5,45.5"));
    const auto replay = testsupport::runProgram(
        hostCommand({"replay", "--plugin", KORVA_F_PLUGIN_PATH, "--settings", "settings.json",
                     "--readings", "field/settings.csv", "--clock", kClock}),
        60000);
    ASSERT_EQ(replay.status, 0) << replay.output;
    const auto events = alarmEvents(run.output);
    EXPECT_THAT(events,
                ::testing::ElementsAre(::testing::StartsWith("round 2: alarm raised: temp1"),
                                       ::testing::StartsWith("round 4: alarm cleared: temp1"),
                                       ::testing::StartsWith("round 6: alarm raised: temp1")))
        << run.output;
    EXPECT_EQ(alarmEvents(replay.output), events) << replay.output;
    // A recording is never written over.
    const std::string recorded = fileText("field/settings.csv");
    const auto again = testsupport::runProgram(
        hostCommand({"run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings", "settings.json",
                     "--serial", relay.hostPath(), "--rounds", "1", "--record", "field"}),
        60000);
    EXPECT_EQ(again.status, 1) << again.output;
    EXPECT_EQ(fileText("field/settings.csv"), recorded);
}

// A device's stand-in on a desk, set up as the integrator's guide sets it up: a pseudo-terminal
// pair from socat, the suite's pymodbus slave on one end (RTU framer, zero-based addresses,
// parity N), korva-host on the other with the device's own parity E, which a pseudo-terminal
// takes without carrying a parity bit.
TEST(DeskPeer, ASocatPairAndAPymodbusSlaveAsTheGuideSetsThemUp)
{
    if (!testsupport::pythonHas(kPython, "pymodbus")) {
        GTEST_FAIL() << "python3-pymodbus is not installed";
    }
    testsupport::ScratchWorkingDir folder;
    const std::string korva = (std::filesystem::current_path() / "ttyKORVA").string();
    const std::string peer = (std::filesystem::current_path() / "ttyPEER").string();
    testsupport::PeerProcess pair({kPython, KORVA_TESTS_DIR "/peers/socat_pair.py", korva, peer},
                                  10000);
    testsupport::PeerProcess slave({kPython, KORVA_TESTS_DIR "/peers/pymodbus_slave.py", peer, "1",
                                    R"({"holding": {"0": 245, "1": 455}})"},
                                   20000);
    folder.write("settings.json", R"({"appSetting": {"b_mode": "5"}, "modbusSetting": {
        "slave": 1, "parity": "E", "timeoutMs": 300, "registers": [
        {"key": "temp1", "address": 0, "type": "s16", "scale": 0.1},
        {"key": "hum1", "address": 1, "scale": 0.1}]}})");
    const auto run = testsupport::runProgram(
        hostCommand({"run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings", "settings.json",
                     "--serial", korva, "--rounds", "2", "--interval", "0", "--clock", kClock}),
        60000);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr("round 2: readings: temp1=24.5 hum1=45.5"));
    EXPECT_THAT(run.output, ::testing::HasSubstr("9600 baud, parity E"));
}

// The same device behind a Modbus TCP gateway (pymodbus's TCP server on the loopback address,
// IPv4's and IPv6's, the latter written in brackets as everywhere): the readings of every round,
// and a register it refuses split out of its request as on a serial line.
struct GatewayCase : testsupport::NamedCase {
    const char* serve;  // pymodbus_slave.py's DEVICE
    const char* host;   // as --tcp names it
};

class Gateway : public ::testing::TestWithParam<GatewayCase> {};

TEST_P(Gateway, RunPollsADeviceBehindAModbusTcpGateway)
{
    if (!testsupport::pythonHas(kPython, "pymodbus")) {
        GTEST_FAIL() << "python3-pymodbus is not installed";
    }
    testsupport::PeerProcess gateway(
        {kPython, KORVA_TESTS_DIR "/peers/pymodbus_slave.py", GetParam().serve, "7",
         R"({"holding": {"0": [250, 310, 320], "1": 455}})"},
        20000);
    const std::string address = std::string(GetParam().host) + ":" + gateway.ask("port");
    testsupport::ScratchWorkingDir folder;
    folder.write("settings.json", R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": {
        "t": {"SignalName": "temp1", "ID": "T", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"}},
      "modbusSetting": {"slave": 7, "timeoutMs": 300, "maxGap": 1, "registers": [
        {"key": "temp1", "address": 0, "type": "s16", "scale": 0.1},
        {"key": "hum1", "address": 1, "scale": 0.1},
        {"key": "gone", "address": 3}]}})");
    const auto run = testsupport::runProgram(
        hostCommand({"run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings", "settings.json", "--tcp",
                     address, "--rounds", "3", "--interval", "0", "--clock", kClock}),
        60000);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr("polling gateway " + address + ": slave 7; "))
        << run.output;
    EXPECT_THAT(run.output,
                ::testing::HasSubstr(
                    "round 1: holding 3 (gone) refused by the device (Illegal data address)"));
    EXPECT_THAT(alarmEvents(run.output),
                ::testing::ElementsAre(::testing::StartsWith("round 2: alarm raised: temp1")))
        << run.output;
    EXPECT_THAT(run.output,
                ::testing::HasSubstr("summary: 3 rounds (3 completed, 0 not completed)"));
}

INSTANTIATE_TEST_SUITE_P(Loopback, Gateway,
                         ::testing::Values(GatewayCase{"IPv4", "tcp:", "127.0.0.1"},
                                           GatewayCase{"IPv6InBrackets", "tcp6:", "[::1]"}),
                         testsupport::CaseName());

// A gateway as --tcp, a site file's tcp: and check --site read it: IPv6 in brackets as
// everywhere, a bare IPv6 address refused rather than read as a host and port.
struct AddressCase : testsupport::NamedCase {
    const char* given;
    const char* read;  // as messages name it; empty: refused with `why`
    const char* why;
};

const AddressCase kAddresses[] = {
    {"NameAndPort", "gw.example:1502", "gw.example:1502", ""},
    {"NameAlone", "gw.example", "gw.example:502", ""},
    {"IPv4", "10.0.0.5", "10.0.0.5:502", ""},
    {"IPv6InBrackets", "[::1]", "[::1]:502", ""},
    {"IPv6InBracketsWithPort", "[fd00::2]:1502", "[fd00::2]:1502", ""},
    {"IPv6WithoutBrackets", "::1", "",
     "\"::1\": an IPv6 address is written in brackets, [ADDRESS] or [ADDRESS]:PORT"},
    {"IPv6WithoutBracketsAndAPort", "::1:1502", "",
     "\"::1:1502\": an IPv6 address is written in brackets, [ADDRESS] or [ADDRESS]:PORT"},
    {"BracketNotClosed", "[::1", "", "\"[::1\": the IPv6 address's \"]\" is missing"},
    {"TextAfterTheBracket", "[::1]502", "", "\"[::1]502\": only \":PORT\" may follow \"]\""},
    {"EmptyBrackets", "[]:502", "", "\"[]:502\" names no host"},
    {"PortOutOfRange", "[::1]:65536", "", "\"[::1]:65536\": the port is a number from 1 to 65535"},
};

class GatewayAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(GatewayAddress, IsReadOrRefusedWithItsReason)
{
    const AddressCase& c = GetParam();
    if (*c.read != '\0') {
        EXPECT_EQ(korvahost::gatewayAddress(c.given), c.read);
        return;
    }
    try {
        const std::string read = korvahost::gatewayAddress(c.given);
        ADD_FAILURE() << c.given << " read as " << read;
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), c.why);
    }
}

INSTANTIATE_TEST_SUITE_P(Site, GatewayAddress, ::testing::ValuesIn(kAddresses),
                         testsupport::CaseName());

// ---- A site file's lines, devices and names, as check --site reads them ----

const char* const kMeterSettings = R"({"appSetting": {"b_mode": "5"}, "modbusSetting": {
    "timeoutMs": 500, "registers": [{"key": "temp1", "address": 0}]}})";

// A site file of one line per entry of `lines`, each given as the text under its "- ".
std::string siteOf(std::initializer_list<std::string> lines)
{
    std::string text = "lines:\n";
    for (const std::string& line : lines) text += "  - " + line + "\n";
    return text;
}

std::string deviceNamed(const std::string& name, int slave)
{
    return "      - {name: \"" + name +
           "\", settings: meter.json, slave: " + std::to_string(slave) +
           ", dataId: " + std::to_string(slave) + "}\n";
}

// A site of one device "a" whose "simulate:" is `simulate`.
std::string simulated(const std::string& simulate)
{
    return siteOf(
        {"serial: /dev/ttyUSB0\n    devices:\n"
         "      - {name: a, settings: meter.json, simulate: " +
         simulate + "}\n"});
}

struct SiteRefusalCase : testsupport::NamedCase {
    std::string site;
    std::string refusal;  // what follows "site.yaml:LINE:COLUMN: "
};

const SiteRefusalCase kSiteRefusals[] = {
    {"TwoLinesOfOneName",
     siteOf({"name: cabinet\n    serial: /dev/ttyUSB0\n    devices:\n" + deviceNamed("a", 1),
             "name: cabinet\n    serial: /dev/ttyUSB1\n    devices:\n" + deviceNamed("b", 2)}),
     "two lines are named \"cabinet\": logs would not tell them apart (give each its \"name\")"},
    {"TwoLinesOnOneSerialDevice",
     siteOf({"serial: /dev/ttyUSB0\n    devices:\n" + deviceNamed("a", 1),
             "serial: /dev/ttyUSB0\n    devices:\n" + deviceNamed("b", 2)}),
     "two lines are named \"/dev/ttyUSB0\": logs would not tell them apart (give each its "
     "\"name\")"},
    {"WorkdirMissing",
     siteOf({"serial: /dev/ttyUSB0\n    devices:\n"
             "      - {name: a, settings: meter.json, workdir: gone}\n"}),
     "device \"a\"'s \"workdir\" gone does not exist: its InitSetting runs there"},
    {"WorkdirAFile",
     siteOf({"serial: /dev/ttyUSB0\n    devices:\n"
             "      - {name: a, settings: meter.json, workdir: meter.json}\n"}),
     "device \"a\"'s \"workdir\" meter.json is not a folder: its InitSetting runs there"},
    {"NameLongerThanARecordingsFileName",
     siteOf({"serial: /dev/ttyUSB0\n    devices:\n" + deviceNamed(std::string(300, 'm'), 1)}),
     "line 1's device 1's \"name\" is 300 bytes: run --record writes NAME.csv, and a file name "
     "holds at most 255 bytes"},
    {"BareIPv6Gateway", siteOf({"tcp: \"::1\"\n    devices:\n" + deviceNamed("a", 1)}),
     "line 1's \"tcp\": \"::1\": an IPv6 address is written in brackets, [ADDRESS] or "
     "[ADDRESS]:PORT"},
    {"SimulatedProfileNotOne", simulated("{profiles: {temp1: ramp 20 35}}"),
     "device \"a\"'s \"simulate\" profile of temp1 \"ramp 20 35\" is not a profile: it is "
     "written ramp FROM TO ROUNDS"},
    {"SimulatedFaultNotOne", simulated("{fault: late}"),
     "device \"a\"'s \"simulate\" fault \"late\" is not a fault: \"late\" takes MS after it"},
    {"SimulatedFaultOfRoundZero", simulated("{faults: {0: silent}}"),
     "device \"a\"'s \"simulate\" fault's round takes a whole number from 1 to 2147483647, not "
     "\"0\""},
    {"SimulatedFirstRoundTwice", simulated("{fault: silent, faults: {1: none}}"),
     "device \"a\"'s \"simulate\" gives round 1's fault twice"},
    {"SimulatedKeyMisspelt", simulated("{recordings: field/a.csv}"),
     "device \"a\"'s \"simulate\" has an unknown key \"recordings\"; did you mean "
     "\"recording\"? (it takes fault, faults, profiles, recording)"},
};

class SiteRefusal : public ::testing::TestWithParam<SiteRefusalCase> {};

TEST_P(SiteRefusal, NamesThePlaceAndTheReason)
{
    testsupport::ScratchWorkingDir folder;
    folder.write("meter.json", kMeterSettings);
    folder.write("site.yaml", GetParam().site);
    try {
        korvahost::readSiteFile("site.yaml");
        ADD_FAILURE() << "read without a word";
    } catch (const korvahost::SiteFileError& e) {
        EXPECT_THAT(e.what(), ::testing::MatchesRegex("site\\.yaml:[0-9]+:[0-9]+: .*"));
        EXPECT_THAT(e.what(), ::testing::EndsWith(": " + GetParam().refusal));
    }
}

INSTANTIATE_TEST_SUITE_P(CheckSite, SiteRefusal, ::testing::ValuesIn(kSiteRefusals),
                         testsupport::CaseName());

TEST(SiteGateway, AnIPv6GatewayInBracketsIsALine)
{
    testsupport::ScratchWorkingDir folder;
    folder.write("meter.json", kMeterSettings);
    folder.write("site.yaml",
                 siteOf({"tcp: \"[::1]:1502\"\n    devices:\n" + deviceNamed("a", 1)}));
    const korvahost::SiteFile site = korvahost::readSiteFile("site.yaml");
    EXPECT_EQ(site.lines.at(0).tcp, "[::1]:1502");
    EXPECT_EQ(site.lines.at(0).name, "[::1]:1502");
}

struct SiteNameCase : testsupport::NamedCase {
    std::string site;
    std::vector<std::string> warnings;  // of the names, each "PLACE: TEXT" after "site.yaml:"
};

const std::string kCabinetA = "name: cabinet-a\n    serial: /dev/ttyUSB0\n    devices:\n";
const std::string kCabinetB = "name: cabinet-b\n    serial: /dev/ttyUSB1\n    devices:\n";
const std::string kLooksLikeMeter1 =
    "the device's name looks like \"meter-1\": the two differ only in letters of another script "
    "that look the same, or in characters not seen, and a person reading the log cannot tell "
    "them apart";
const std::string kMixesCyrillic =
    "the device's name mixes Latin and Cyrillic letters: it may look like a name it is not (a "
    "Cyrillic \"\xd0\xb5\" for \"e\")";
const std::string kUnseen =
    ", a character not seen that reorders or hides the text around it: logs show it escaped, "
    "other displays may show another name";

const SiteNameCase kSiteNames[] = {
    {"OnlyCaseApart",
     siteOf({kCabinetA + deviceNamed("meter-1", 1) + deviceNamed("Meter-1", 2)}),
     {"6:9 Meter-1: the device's name looks like \"meter-1\": the two differ only in case, and a "
      "person reading the log cannot tell them apart"}},
    {"ACyrillicLookAlike",
     siteOf({kCabinetA + deviceNamed("meter-1", 1), kCabinetB + deviceNamed("m\xd0\xb5ter-1", 2)}),
     {"10:9 m\xd0\xb5ter-1: " + kMixesCyrillic, "10:9 m\xd0\xb5ter-1: " + kLooksLikeMeter1}},
    {"MixedScripts",
     siteOf({kCabinetA + deviceNamed("m\xd0\xb5ter-1", 1)}),
     {"5:9 m\xd0\xb5ter-1: " + kMixesCyrillic}},
    {"RightToLeftOverride",
     siteOf({kCabinetA + deviceNamed("meter-\xe2\x80\xae"
                                     "1a",
                                     1)}),
     {"5:9 meter-\xe2\x80\xae"
      "1a: the device's name holds U+202E" +
      kUnseen}},
    {"ZeroWidthSpaceMakesTwoOfOne",
     siteOf({kCabinetA + deviceNamed("meter-1", 1) + deviceNamed("meter\xe2\x80\x8b-1", 2)}),
     {"6:9 meter\xe2\x80\x8b-1: the device's name holds U+200B" + kUnseen,
      "6:9 meter\xe2\x80\x8b-1: " + kLooksLikeMeter1}},
    {"LineNamesOnlyCaseApart",
     siteOf({kCabinetA + deviceNamed("a", 1),
             "name: Cabinet-A\n    serial: /dev/ttyUSB1\n    devices:\n" + deviceNamed("b", 2)}),
     {"7:5 Cabinet-A: the line's name looks like \"cabinet-a\": the two differ only in case, and "
      "a person reading the log cannot tell them apart"}},
    {"DistinctNamesInAnyScript",
     siteOf({kCabinetA + deviceNamed("meter-1", 1) + deviceNamed("meter-2", 2) +
             deviceNamed("\xe7\x94\xb5\xe8\xa1\xa8-1", 3) +
             deviceNamed("\xd1\x81\xd1\x87\xd1\x91\xd1\x82\xd1\x87\xd0\xb8\xd0\xba", 4)}),
     {}},
};

class SiteNames : public ::testing::TestWithParam<SiteNameCase> {};

TEST_P(SiteNames, AreWarnedOfWhenTheyMislead)
{
    testsupport::ScratchWorkingDir folder;
    folder.write("meter.json", kMeterSettings);
    folder.write("site.yaml", GetParam().site);
    const auto check = korvahost::checkSite(korvahost::readSiteFile("site.yaml"), 0, "korva_f");
    std::vector<std::string> warnings;
    for (const korvahost::Finding& finding : check.findings) {
        const bool ofNames = finding.text.rfind("the device's name", 0) == 0 ||
                             finding.text.rfind("the line's name", 0) == 0;
        if (finding.severity == korvahost::Severity::Warning && ofNames) {
            warnings.push_back(finding.place.substr(std::string("site.yaml:").size()) + ": " +
                               finding.text);
        }
    }
    EXPECT_EQ(warnings, GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(CheckSite, SiteNames, ::testing::ValuesIn(kSiteNames),
                         testsupport::CaseName());

// A gateway whose name does not resolve is said in the resolver's words, not as a refused
// connection.
TEST(GatewayName, ThatDoesNotResolveIsSaidInTheResolversWords)
{
    const char* const name = "gateway.invalid";  // RFC 2606: never resolves
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(name, "502", &hints, &found);
    if (found != nullptr) freeaddrinfo(found);
    ASSERT_NE(resolved, 0) << name << " resolves here";
    testsupport::ScratchWorkingDir folder;
    folder.write("settings.json", R"({"appSetting": {"b_mode": "5"}, "modbusSetting": {
        "slave": 7, "registers": [{"key": "temp1", "address": 0}]}})");
    // The message is on standard error: the shell puts it where runProgram reads.
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
    const std::vector<std::string> host =
        hostCommand({"run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings", "settings.json", "--tcp",
                     name, "--rounds", "1"});
    command.insert(command.end(), host.begin(), host.end());
    const auto run = testsupport::runProgram(command, 60000);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_THAT(run.output,
                ::testing::HasSubstr(std::string("cannot open gateway ") + name +
                                     ":502: the name " + name + ": " + gai_strerror(resolved)))
        << run.output;
}

// A site whose second line is a gateway with two units behind it and a unit id nothing answers
// for, beside a serial line: the gateway's timeouts cost the silent unit only.
TEST_F(SiteRun, ALineMayBeAModbusTcpGateway)
{
    testsupport::PeerProcess gateway(
        {kPython, KORVA_TESTS_DIR "/peers/pymodbus_slave.py", "tcp:", "2,3", kLineA}, 20000);
    const std::string address = "127.0.0.1:" + gateway.ask("port");
    folder_.write("site.yaml",
                  "interval: 0\nlines:\n  - name: b\n    serial: " + lineB_->relay->hostPath() +
                      "\n    timeoutMs: 300\n    devices:\n"
                      "      - {name: meter-3, settings: meter.json, slave: 2, dataId: 3}\n"
                      "  - name: cabinet\n    tcp: " +
                      address +
                      "\n    timeoutMs: 300\n    devices:\n"
                      "      - {name: meter-1, settings: meter.json, slave: 2, dataId: 1}\n"
                      "      - {name: meter-2, settings: meter.json, slave: 3, dataId: 2}\n"
                      "      - {name: silent, settings: meter.json, slave: 4, dataId: 4}\n");
    const auto result = run({"--rounds", "2", "--trace"});
    EXPECT_EQ(result.status, 3) << "the silent unit completed no round\n" << result.output;
    using ::testing::ElementsAre;
    using ::testing::Pair;
    EXPECT_THAT(tracedRounds(result.output),
                ElementsAre(Pair("meter-1", ElementsAre("completed: hum1=45.5 temp1=21.5",
                                                        "completed: hum1=45.5 temp1=21.5")),
                            Pair("meter-2", ElementsAre("completed: hum1=47 temp1=23",
                                                        "completed: hum1=47 temp1=23")),
                            Pair("meter-3", ElementsAre("completed: hum1=61 temp1=25.5",
                                                        "completed: hum1=61 temp1=25.5")),
                            Pair("silent", ElementsAre("failed:", "failed:"))))
        << result.output;
}

// A meter of 8 readings and 14 alarm levels, one of them raised, in 100 x 30: every reading is
// shown with its unit, the raised level listed and the 13 clear ones counted on one line (listed,
// they once took the rows the readings needed).
TEST(WatchScreenFit, ShowsEveryReadingWithItsUnitAndFoldsTheClearLevels)
{
    std::ostringstream terminal;
    korvahost::WatchScreen screen(terminal, "run --simulate", "meter");
    Json::Value data(Json::objectValue);
    std::vector<std::string> keys;
    std::map<std::string, std::string> units;
    for (int i = 1; i <= 8; ++i) {
        keys.push_back("phase" + std::to_string(i));
        units[keys.back()] = i % 2 == 0 ? "A" : "V";
    }
    screen.readingsFrom(data, keys);
    screen.readingUnits(units);
    screen.roundStarted(1);
    for (int level = 0; level < 14; ++level) {
        standin::HostCall call;
        call.name = "CheckThresholdBool";
        const std::string id = "ALMPOWER" + std::to_string(100 + level);
        call.args = {std::int64_t{level % 4 + 1},
                     std::string("phase1"),
                     id,
                     std::string("231"),
                     std::string("over"),
                     level == 3,
                     std::int64_t{1}};
        screen.hostObserver()->onHostCall(call);
    }
    standin::RoundOutcome outcome;
    outcome.completed = true;
    for (const std::string& key : keys) data[key] = 231;
    outcome.readKeys = keys;
    outcome.readings = 8;
    screen.roundEnded(1, outcome);
    std::vector<std::string> lines;
    std::istringstream fitted(
        korvahost::fittedScreen(screen.blocks(), korvahost::TerminalSize{30, 100}));
    for (std::string line; std::getline(fitted, line);) lines.push_back(line);
    EXPECT_LE(lines.size(), 30U);
    for (const std::string& key : keys) {
        EXPECT_THAT(
            lines, ::testing::Contains(::testing::MatchesRegex("  " + key + " +231 " + units[key])))
            << screen.text();
    }
    EXPECT_THAT(lines, ::testing::Contains("  RAISED phase1 ALMPOWER103 (level 4)"));
    EXPECT_THAT(lines, ::testing::Contains("  13 levels clear"));
}

// run --site --watch: one screen, a section per device; the last screen and each device's summary
// stay on the normal screen.
TEST(SiteWatchScreen, GivesEachDeviceItsSectionAndNamesItsSummary)
{
    std::ostringstream terminal;
    {
        korvahost::SiteWatch watch(terminal, "run --site site.yaml");
        korvahost::RunPresenter& first = watch.panel("meter-1", "meter-1 on a");
        korvahost::RunPresenter& second = watch.panel("meter-3", "meter-3 on b");
        Json::Value firstData(Json::objectValue);
        Json::Value secondData(Json::objectValue);
        first.readingsFrom(firstData, {"temp1"});
        second.readingsFrom(secondData, {"temp1"});
        first.roundStarted(1);
        firstData["temp1"] = 21.5;
        standin::RoundOutcome read;
        read.completed = true;
        read.readings = 1;
        read.readKeys = {"temp1"};
        first.roundEnded(1, read);
        const std::string screen = watch.text();
        const auto firstAt = screen.find("korva-host meter-1 on a: round 1");
        const auto secondAt = screen.find("korva-host meter-3 on b: round 0");
        ASSERT_NE(firstAt, std::string::npos) << screen;
        ASSERT_NE(secondAt, std::string::npos) << screen;
        EXPECT_THAT(screen.substr(firstAt, secondAt - firstAt), ::testing::HasSubstr("21.5"));
        EXPECT_THAT(screen.substr(secondAt), ::testing::HasSubstr("(no round yet)"));
        second.roundStarted(1);
        standin::RoundOutcome failed;
        failed.failures = {"holding 0 (temp1): Connection timed out"};
        second.roundEnded(1, failed);
        EXPECT_THAT(watch.text().substr(watch.text().find("korva-host meter-3 on b")),
                    ::testing::HasSubstr(
                        "meter-3 round 1: read failed: holding 0 (temp1): Connection timed out"));
        watch.printSummary();
    }
    const std::string shown = terminal.str();
    ASSERT_NE(shown.find("\x1b[?1049h"), std::string::npos) << "never on the alternate screen";
    const std::string kept = shown.substr(shown.rfind("\x1b[?1049l"));
    EXPECT_THAT(kept, ::testing::HasSubstr(" meter-1 summary: 1 round (1 completed, 0 not"));
    EXPECT_THAT(kept, ::testing::HasSubstr(" meter-3 summary: 1 round (0 completed, 1 not"));
}

}  // namespace
