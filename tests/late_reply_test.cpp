// Replies that come late, from an independent slave (Debian's python3-pymodbus) through the
// fault relay, to five requests of one shape: whatever the delays, no reading the device holds
// or publishes is another register's, and no alarm is raised by one; a late reply costs its
// lateness and the quiet after it, one past the horizon its lateness and a reply timeout.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "modbus/frame_timing.h"
#include "tests/support/five_registers.h"
#include "tests/support/peer_process.h"
#include "tests/support/relayed_site.h"
#include "tests/support/scratch_working_dir.h"
#include "tests/support/test_cases.h"
#include "tests/support/timing.h"
#include "tools/korva-host/simulator/device_simulator.h"

namespace {

using testsupport::LineFault;
using testsupport::LineFaultPlan;
using Clock = std::chrono::steady_clock;

constexpr const char* kPython = "/usr/bin/python3";

using testsupport::five::kHeld;
using testsupport::five::settings;

struct RoundTime {
    double ms = 0;
    bool completed = false;
};

// Every reading the round published, and every one the device holds for the host to read out
// (command 801), is the slave's.
void expectTheSlavesReadings(testsupport::RelayedSite& site, const standin::RoundOutcome& outcome,
                             int round)
{
    const Json::Value& data = site.hosted().jsonData();
    for (const auto& [key, held] : kHeld) {
        if (data.isMember(key)) {
            EXPECT_EQ(data[key].asInt(), held) << key << " in round " << round;
        }
    }
    for (const std::string& key : outcome.readKeys) {
        EXPECT_EQ(data[key].asInt(), kHeld.at(key)) << key << " published in round " << round;
    }
}

// Polls `rounds` rounds, `intervalMs` apart, timed, each checked.
std::vector<RoundTime> pollRounds(testsupport::RelayedSite& site, int rounds, int intervalMs = 0)
{
    std::vector<RoundTime> times;
    for (int round = 1; round <= rounds; ++round) {
        if (round > 1 && intervalMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));  // the interval
        }
        const auto start = Clock::now();
        const auto outcome = site.round();
        times.push_back({testsupport::msSince(start), outcome.completed});
        SCOPED_TRACE(::testing::PrintToString(outcome.failures) + " read " +
                     ::testing::PrintToString(outcome.readKeys));
        expectTheSlavesReadings(site, outcome, round);
    }
    return times;
}

int completedOf(const std::vector<RoundTime>& rounds)
{
    return static_cast<int>(std::count_if(rounds.begin(), rounds.end(),
                                          [](const RoundTime& r) { return r.completed; }));
}

class SlaveSeven : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::pythonHas(kPython, "pymodbus")) {
            GTEST_FAIL() << "python3-pymodbus is not installed: scripts/install-deps.sh native "
                            "installs it";
        }
        slave_.emplace(
            std::vector<std::string>{kPython, KORVA_TESTS_DIR "/peers/pymodbus_slave.py",
                                     terminal_.peerPath(), "7", testsupport::five::kSlaveRegisters},
            20000);
    }

    testsupport::PeerTerminal terminal_;
    std::optional<testsupport::PeerProcess> slave_;
};

// Delays in reply timeouts; the plan's delayMs and maxDelayMs are made from them.
struct DelayCase : testsupport::NamedCase {
    LineFaultPlan plan;
    double late;    // in reply timeouts
    double latest;  // RandomlyLate: the longest delay, in reply timeouts
    bool recovers;  // a single fault: the last rounds complete
};

constexpr int kTimeoutMs = 50;
constexpr int kRounds = 24;

LineFaultPlan planOf(const DelayCase& c)
{
    LineFaultPlan plan = c.plan;
    plan.delayMs = static_cast<int>(c.late * kTimeoutMs);
    plan.maxDelayMs = static_cast<int>(c.latest * kTimeoutMs);
    return plan;
}

// Delay cases of more than one table below.
const DelayCase kEveryReplyBy5_25{
    "EveryReplyBy5_25Timeouts", {LineFault::EveryReplyLate}, 5.25, 0, false};
const DelayCase kOneBy10{"OneBy10Timeouts", {LineFault::LateReply, 6}, 10, 0, true};
const DelayCase kRandomlyFrom0_8To12{
    "RandomlyFrom0_8To12Timeouts", {LineFault::RandomlyLate, 0, 0, 0, 0, 35}, 0.8, 12, false};

// Below the horizon (the default: 10 s here) every late reply's shape is owed until it comes,
// whatever order the replies come in: no reading is another's, and after a single fault the
// rounds complete again.
class DelayedReplies : public SlaveSeven, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayedReplies, NeverBecomeAnotherRegistersReading)
{
    const DelayCase& c = GetParam();
    testsupport::RelayedSite site(settings(kTimeoutMs), terminal_.takeMaster(), planOf(c));
    const std::vector<RoundTime> rounds = pollRounds(site, kRounds, kTimeoutMs);
    EXPECT_EQ(site.alarmsRaised(), 0);
    EXPECT_EQ(site.published(), completedOf(rounds));
    if (c.recovers) {
        EXPECT_TRUE(rounds.back().completed);
        EXPECT_TRUE(rounds[rounds.size() - 2].completed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pymodbus, DelayedReplies,
    ::testing::Values(
        DelayCase{"EveryReplyBy1_5Timeouts", {LineFault::EveryReplyLate}, 1.5, 0, false},
        kEveryReplyBy5_25,
        DelayCase{"EveryReplyBy10Timeouts", {LineFault::EveryReplyLate}, 10, 0, false},
        DelayCase{"EverySecondBy3Timeouts", {LineFault::LateReply, 1, 0, 2}, 3, 0, false},
        DelayCase{"EveryThirdBy6Timeouts", {LineFault::LateReply, 1, 0, 3}, 6, 0, false},
        DelayCase{"OneBy1_1Timeouts", {LineFault::LateReply, 6}, 1.1, 0, true},
        DelayCase{"OneBy1_5Timeouts", {LineFault::LateReply, 6}, 1.5, 0, true},
        DelayCase{"OneBy2Timeouts", {LineFault::LateReply, 6}, 2, 0, true},
        DelayCase{"OneBy3Timeouts", {LineFault::LateReply, 6}, 3, 0, true},
        DelayCase{"OneBy4Timeouts", {LineFault::LateReply, 6}, 4, 0, true},
        DelayCase{"OneBy6Timeouts", {LineFault::LateReply, 6}, 6, 0, true}, kOneBy10,
        DelayCase{"OneBy20Timeouts", {LineFault::LateReply, 6}, 20, 0, true}, kRandomlyFrom0_8To12),
    testsupport::CaseName());

// A device whose every reply comes 1.5 timeouts late completes no round; once its late replies
// keep coming it is named, with how late they came and a timeoutMs that would hold them.
TEST_F(SlaveSeven, ADeviceWhoseRepliesKeepComingLateIsNamedWithATimeoutThatHoldsThem)
{
    constexpr int kLateMs = kTimeoutMs * 3 / 2;
    testsupport::RelayedSite site(settings(kTimeoutMs), terminal_.takeMaster(),
                                  {LineFault::EveryReplyLate, 0, kLateMs});
    std::vector<std::string> named;
    standin::LateReplies late;
    for (int round = 1; round <= 8; ++round) {
        const auto outcome = site.round();
        for (const std::string& notice : outcome.notices) {
            if (notice.rfind("slave 7 answers after timeoutMs", 0) == 0) named.push_back(notice);
        }
        late = outcome.late;
        std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs));  // the interval
    }
    ASSERT_FALSE(named.empty());
    EXPECT_THAT(named.front(), ::testing::MatchesRegex(
                                   "slave 7 answers after timeoutMs \\(50 ms\\): [0-9]+ replies "
                                   "came late, the latest [0-9]+ ms after its request; timeoutMs "
                                   "[0-9]+ would hold them"));
    EXPECT_GE(late.count, 2);
    EXPECT_GE(late.latestMs, kLateMs);
    EXPECT_GE(late.holdingMs, 2 * kLateMs);
    EXPECT_EQ(site.published(), 0);
}

// Past a horizon set short (4 reply timeouts), a single late reply may come when its shape is
// asked again: it costs the round it lands in at most, never a reading. (Replies late past the
// horizon again and again can put two faults into one exchange: the given-up reply into another
// request's window, and that request's own reply later than the watch. That is RTU's limit.)
class OnePastItsHorizon : public SlaveSeven, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(OnePastItsHorizon, NeverBecomesAnotherRegistersReading)
{
    testsupport::RelayedSite site(settings(kTimeoutMs, 4 * kTimeoutMs), terminal_.takeMaster(),
                                  planOf(GetParam()));
    const std::vector<RoundTime> rounds = pollRounds(site, kRounds, kTimeoutMs);
    EXPECT_EQ(site.alarmsRaised(), 0);
    EXPECT_EQ(site.published(), completedOf(rounds));
    EXPECT_TRUE(rounds.back().completed);
}

INSTANTIATE_TEST_SUITE_P(
    Pymodbus, OnePastItsHorizon,
    ::testing::Values(DelayCase{"OneBy6Timeouts", {LineFault::LateReply, 6}, 6, 0, true}, kOneBy10,
                      DelayCase{"OneBy20Timeouts", {LineFault::LateReply, 6}, 20, 0, true}),
    testsupport::CaseName());

// On a line whose frames take their wire time (the simulated device, paced at 9600 baud), a
// reply held past its horizon until just after the next request of its shape, whose own reply
// then comes 400 ms late: the held one comes sooner than request and reply can be carried, the
// line is out of step, and the own reply is owed until it comes.
TEST(PacedLine, AReplyHeldIntoTheNextRequestOfItsShapeIsNoReading)
{
    korvahost::DeviceSimulator simulator;
    simulator.pace(modbus::SerialFormat{9600, 'N', 1});
    simulator.setHolding(simulated::kSetpoint, 4321);
    // holding 0 and holding 10 are of one shape; round 2's second reply, the setpoint's, is
    // held: taken for the temperature's it would read 432.1.
    testsupport::RelayedSite site(R"({"appSetting": {"b_mode": 3}, "modbusSetting": {
        "timeoutMs": 300, "horizonMs": 600, "registers": [
          {"key": "temp1", "address": 0, "type": "s16", "scale": 0.1},
          {"key": "setpoint", "address": 10}]}})",
                                  testsupport::openTerminal(simulator.devicePath()),
                                  {LineFault::LateIntoRequest, 4, 600, 0, 0, 1, 400}, 1000, true);
    int completed = 0;
    for (int round = 1; round <= 14; ++round) {
        const auto outcome = site.round();
        const Json::Value& data = site.hosted().jsonData();
        EXPECT_EQ(data.get("setpoint", 4321).asInt(), 4321) << "round " << round;
        EXPECT_LT(data.get("temp1", 0).asDouble(), 100) << "round " << round;
        if (outcome.completed) {
            ++completed;
            site.expectReadingsAsTheSlaveSent();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the interval
    }
    EXPECT_EQ(site.published(), completed);
    EXPECT_GE(completed, 8);
}

}  // namespace

namespace {

// What late replies cost, timed: rounds back to back, so that nothing but the line's own
// waiting is measured. A late reply below the horizon costs its lateness and the quiet after
// it (a tenth of the timeout at most); one past the horizon its lateness and one reply timeout
// in all. The room for a loaded machine is a quarter of the timeout, which the slower trees
// widen but never to the one more timeout that waiting again would cost.
struct CostCase : testsupport::NamedCase {
    double late;    // in reply timeouts
    int horizonMs;  // 0: the line's default
};

class LateReplyCosts : public SlaveSeven, public ::testing::WithParamInterface<CostCase> {};
constexpr int kCostTimeoutMs = 100;
constexpr double kCostRoomShare = 0.25;
static_assert(kCostRoomShare * testsupport::kTimingFactor < 1,
              "the room of a late reply's bound would hide one more reply timeout");

// Polls until `faults` rounds have timed out and each has been followed by `clean` completed
// rounds, at most `most` rounds; returns every round.
std::vector<RoundTime> roundsAround(testsupport::RelayedSite& site, int faults, int clean, int most)
{
    std::vector<RoundTime> rounds;
    int seen = 0;
    int since = 0;
    while (static_cast<int>(rounds.size()) < most && (seen < faults || since < clean)) {
        const auto start = Clock::now();
        const auto outcome = site.round();
        rounds.push_back({testsupport::msSince(start), outcome.completed});
        expectTheSlavesReadings(site, outcome, static_cast<int>(rounds.size()));
        const bool timedOut = !outcome.failures.empty() &&
                              outcome.failures.front().find("timed out") != std::string::npos;
        seen += timedOut ? 1 : 0;
        since = timedOut ? 0 : since + (outcome.completed ? 1 : 0);
    }
    return rounds;
}

// What each fault cost: from its round to the end of the next completed one, less the two clean
// rounds they would have been.
std::vector<double> faultCosts(const std::vector<RoundTime>& rounds, double cleanMs)
{
    std::vector<double> costs;
    for (std::size_t i = 1; i < rounds.size(); ++i) {
        if (rounds[i].completed || !rounds[i - 1].completed) continue;
        double spent = 0;
        std::size_t j = i;
        for (; j < rounds.size() && !rounds[j].completed; ++j) spent += rounds[j].ms;
        if (j == rounds.size()) break;
        costs.push_back(spent + rounds[j].ms - 2 * cleanMs);
    }
    return costs;
}

double cleanOf(const std::vector<RoundTime>& rounds)
{
    std::vector<double> completed;
    for (const RoundTime& round : rounds) {
        if (round.completed) completed.push_back(round.ms);
    }
    return testsupport::fastestOf(completed);
}

TEST_P(LateReplyCosts, AreTheirLatenessAndTheQuietAfterIt)
{
    const CostCase& c = GetParam();
    const int lateMs = static_cast<int>(c.late * kCostTimeoutMs);
    // Round 2's first reply, and every 25th reply after it, several rounds apart.
    testsupport::RelayedSite site(settings(kCostTimeoutMs, c.horizonMs), terminal_.takeMaster(),
                                  {LineFault::LateReply, 6, lateMs, 25});
    const std::vector<RoundTime> rounds = roundsAround(site, 3, 3, 80);
    EXPECT_EQ(site.alarmsRaised(), 0);
    const std::vector<double> costs = faultCosts(rounds, cleanOf(rounds));
    ASSERT_GE(costs.size(), 2u) << "too few late replies";
    EXPECT_LT(testsupport::fastestOf(costs), lateMs + modbus::kRecoveryQuietShare * kCostTimeoutMs +
                                                 testsupport::room(kCostRoomShare * kCostTimeoutMs))
        << "clean round " << cleanOf(rounds) << " ms";
}

INSTANTIATE_TEST_SUITE_P(Pymodbus, LateReplyCosts,
                         ::testing::Values(CostCase{"OneBy1_1Timeouts", 1.1, 0},
                                           CostCase{"OneBy1_5Timeouts", 1.5, 0},
                                           CostCase{"OneBy2Timeouts", 2, 0},
                                           CostCase{"OneBy3Timeouts", 3, 0}),
                         testsupport::CaseName());

// Past a horizon of 4 timeouts: the reply costs its lateness and one timeout in all, and no
// round after it pays anything for it.
TEST_F(SlaveSeven, AReplyPastItsHorizonCostsItsLatenessAndOneTimeoutInAll)
{
    constexpr int kLateMs = 6 * kCostTimeoutMs;
    testsupport::RelayedSite site(settings(kCostTimeoutMs, 4 * kCostTimeoutMs),
                                  terminal_.takeMaster(), {LineFault::LateReply, 6, kLateMs});
    const std::vector<RoundTime> rounds = roundsAround(site, 1, 20, 200);
    EXPECT_EQ(site.alarmsRaised(), 0);
    const double clean = cleanOf(rounds);
    double extra = 0;
    for (const RoundTime& round : rounds) extra += round.ms - (round.completed ? clean : 0);
    EXPECT_LT(extra, kLateMs + kCostTimeoutMs + testsupport::room(kCostRoomShare * kCostTimeoutMs))
        << "clean round " << clean << " ms, " << rounds.size() << " rounds";
}

}  // namespace

namespace {

// korva-host run itself, as a person runs it, through the same delays: every value of its log's
// readings lines, of the JSON data it prints on `json` (command 801) and of its recording is
// the slave's, and it raises no alarm.
class RunThroughDelays : public SlaveSeven, public ::testing::WithParamInterface<DelayCase> {};

std::string textOf(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "a=64302 b=(not read) ..." and {"a":64302,...}: each value the slave's, or none.
void expectTheSlavesValuesIn(const std::string& log)
{
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto readings = line.find(": readings: ");
        const auto json = line.find(": JSON data: ");
        for (const auto& [key, held] : kHeld) {
            const std::string named = " " + key + "=";
            const auto at =
                line.find(named, readings == std::string::npos ? line.size() : readings);
            if (at != std::string::npos) {
                const std::string value = line.substr(
                    at + named.size(), line.find(' ', at + named.size()) - at - named.size());
                // "(not read)" ends at its blank.
                EXPECT_TRUE(value == std::to_string(held) || value == "(not") << line;
            }
        }
        if (json != std::string::npos) {
            const Json::Value data = testsupport::parseJson(line.substr(json + 13));
            for (const auto& [key, held] : kHeld) {
                EXPECT_EQ(data.get(key, held).asInt(), held) << line;
            }
        }
        EXPECT_EQ(line.find("alarm raised"), std::string::npos) << line;
    }
}

// time,a,b,c,d,e: each cell the slave's value, nan or empty.
void expectTheSlavesValuesInRecording(const std::string& csv)
{
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    ASSERT_EQ(line, "time,a,b,c,d,e");
    const std::vector<int> held = {64302, 215, 11, 999, 455};
    int rows = 0;
    for (; std::getline(lines, line); ++rows) {
        std::istringstream cells(line);
        std::string cell;
        std::getline(cells, cell, ',');
        for (const int value : held) {
            std::getline(cells, cell, ',');
            EXPECT_TRUE(cell.empty() || cell == "nan" || cell == std::to_string(value)) << line;
        }
    }
    EXPECT_GT(rows, 0);
}

// The readings the trace hands the threshold check ({"call":"CheckThresholdBool"}, by signal);
// `completes`: some round of it completed.
void expectTheSlavesValuesInTrace(const std::string& trace, bool completes)
{
    std::istringstream lines(trace);
    int checked = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("{\"call\":\"CheckThresholdBool\"", 0) != 0) continue;
        const Json::Value args = testsupport::parseJson(line)["args"];
        EXPECT_EQ(std::stoi(args[3].asString()), kHeld.at(args[1].asString())) << line;
        ++checked;
    }
    if (completes) {
        EXPECT_GT(checked, 0) << trace;
    }
}

std::vector<std::string> runCommand(const std::string& serial, std::vector<std::string> args)
{
    std::vector<std::string> command;
    const std::string emulator = KORVA_EMULATOR;
    if (!emulator.empty()) command.push_back(emulator);
    for (const char* arg : {KORVA_HOST, "run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings",
                            "settings.json", "--interval", "50", "--serial"}) {
        command.push_back(arg);
    }
    command.push_back(serial);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

TEST_P(RunThroughDelays, PublishesOnlyTheSlavesReadings)
{
    testsupport::FaultRelay relay(terminal_.takeMaster(), planOf(GetParam()));
    testsupport::ScratchWorkingDir folder;
    folder.write("settings.json", settings(kTimeoutMs));
    std::string commands;
    for (int i = 0; i < 12; ++i) commands += "json\n";
    folder.write("commands.txt", commands);
    const auto run = testsupport::runProgram(
        runCommand(relay.hostPath(), {"--rounds", "12", "--record", "recorded"}), 60000,
        "commands.txt");
    EXPECT_TRUE(run.status == 0 || run.status == 3) << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr(": JSON data: ")) << run.output;
    if (GetParam().recovers) {
        EXPECT_THAT(run.output, ::testing::HasSubstr(": readings: a=64302 b=215 c=11 d=999 e=455"))
            << run.output;
    } else {
        // Late replies keep coming: the log names the device, and the summary says so too.
        EXPECT_THAT(run.output, ::testing::HasSubstr(": slave 7 answers after timeoutMs (50 ms): "))
            << run.output;
        EXPECT_THAT(run.output, ::testing::HasSubstr("; late replies: ")) << run.output;
    }
    expectTheSlavesValuesIn(run.output);
    expectTheSlavesValuesInRecording(textOf("recorded/settings.csv"));
    // Again, traced, over the same line: what the threshold check is given.
    const auto traced =
        testsupport::runProgram(runCommand(relay.hostPath(), {"--rounds", "24", "--trace"}), 60000);
    EXPECT_TRUE(traced.status == 0 || traced.status == 3) << traced.output;
    expectTheSlavesValuesInTrace(traced.output, GetParam().recovers);
}

INSTANTIATE_TEST_SUITE_P(Pymodbus, RunThroughDelays,
                         ::testing::Values(kEveryReplyBy5_25, kOneBy10, kRandomlyFrom0_8To12),
                         testsupport::CaseName());

}  // namespace
