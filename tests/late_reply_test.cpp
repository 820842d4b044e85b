// Replies that come after their request timed out, from an independent slave (Debian's
// python3-pymodbus) through the fault relay, to five requests of one shape: whatever the delay,
// no reading and no value of the JSON data is another register's, no alarm is raised by one,
// and a late reply costs its lateness and the quiet after it, no more. Past the horizon its
// shape is no longer owed: the reply then costs the round it lands in, never a reading.

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modbus/modbus_line.h"
#include "tests/support/peer_process.h"
#include "tests/support/relayed_site.h"
#include "tests/support/test_cases.h"
#include "tests/support/timing.h"

namespace {

using testsupport::LineFault;
using Clock = std::chrono::steady_clock;

constexpr const char* kPython = "/usr/bin/python3";

// Five single registers, each value far from every other: a reading taken from another
// register's reply crosses a threshold.
const std::map<std::string, int> kHeld = {
    {"a", 64302}, {"b", 215}, {"c", 11}, {"d", 999}, {"e", 455}};
constexpr const char* kSlaveRegisters =
    R"({"holding": {"0": 64302, "24": 215, "28": 11, "30": 999, "36": 455}})";

// One request a register, the registers being apart: five replies a round.
constexpr int kRoundReplies = 5;

std::string level(const char* key, int low, int high)
{
    return std::string("\"") + key + R"(": {"SignalName": ")" + key + R"(", "ID": "A)" + key +
           R"(", "UpValue": ")" + std::to_string(high) + R"(", "UpReconverValue": ")" +
           std::to_string(high - 1) + R"(", "UpAlarmLevel": "2", "LowValue": ")" +
           std::to_string(low) + R"(", "LowReconverValue": ")" + std::to_string(low + 1) +
           R"(", "LowAlarmLevel": "3"})";
}

std::string settings(int timeoutMs)
{
    return R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": {)" + level("a", 64000, 65000) +
           ", " + level("b", 100, 300) + ", " + level("c", 5, 20) + ", " + level("d", 900, 1100) +
           ", " + level("e", 400, 500) + R"(}, "modbusSetting": {"slave": 7, "timeoutMs": )" +
           std::to_string(timeoutMs) + R"(, "registers": [
        {"key": "a", "address": 0}, {"key": "b", "address": 24}, {"key": "c", "address": 28},
        {"key": "d", "address": 30}, {"key": "e", "address": 36}]}})";
}

// How long a round took, and whether it completed.
struct RoundTime {
    double ms = 0;
    bool completed = false;
};

// Polls `rounds` rounds, timed. After each, what the device holds for the host to read (command
// 801) must be the slave's, or absent.
std::vector<RoundTime> pollRounds(testsupport::RelayedSite& site, int rounds)
{
    std::vector<RoundTime> times;
    for (int round = 1; round <= rounds; ++round) {
        const auto start = Clock::now();
        const auto outcome = site.round();
        times.push_back({testsupport::msSince(start), outcome.completed});
        const Json::Value& data = site.hosted().jsonData();
        for (const auto& [key, held] : kHeld) {
            if (data.isMember(key)) {
                EXPECT_EQ(data[key].asInt(), held) << key << " in round " << round;
            }
        }
    }
    return times;
}

// What a late reply may cost: its lateness and the 3.5 characters of quiet after it, with a
// quarter of the reply timeout of room for a loaded machine, which the slower trees widen but
// never to the one more timeout that waiting again would cost.
constexpr double kRoomShare = 0.25;
static_assert(kRoomShare * testsupport::kTimingFactor < 1,
              "the room of a late reply's bound would hide one more reply timeout");

double lateReplyBoundMs(int lateMs, int timeoutMs)
{
    return lateMs + testsupport::room(kRoomShare * timeoutMs);
}

class SlaveSeven : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::pythonHas(kPython, "pymodbus")) {
            GTEST_FAIL() << "python3-pymodbus is not installed: scripts/install-deps.sh native "
                            "installs it";
        }
        slave_.emplace(std::vector<std::string>{kPython, KORVA_TESTS_DIR "/peers/pymodbus_slave.py",
                                                terminal_.peerPath(), "7", kSlaveRegisters},
                       20000);
    }

    testsupport::PeerTerminal terminal_;
    std::optional<testsupport::PeerProcess> slave_;
};

struct LateCase : testsupport::NamedCase {
    int timeoutMs;
    double lateness;  // in reply timeouts
    int lateRound;    // whose last reply is late
    int rounds;
};

// The last reply of round `lateRound` is late, and again kLatePeriod rounds later: the late
// round fails, the next one waits for the reply, and the one after that is clean. The cost of
// the faster of the two is compared, since load only adds to it.
class LateReplies : public SlaveSeven, public ::testing::WithParamInterface<LateCase> {};
constexpr int kLatePeriod = 3;

TEST_P(LateReplies, NeverBecomeAReadingAndCostTheirLatenessOnly)
{
    const LateCase& c = GetParam();
    const int lateMs = static_cast<int>(c.lateness * c.timeoutMs);
    testsupport::RelayedSite site(
        settings(c.timeoutMs), terminal_.takeMaster(),
        {LineFault::LateReply, kRoundReplies * c.lateRound, lateMs, kRoundReplies * kLatePeriod});
    const std::vector<RoundTime> rounds = pollRounds(site, c.rounds);
    EXPECT_EQ(site.alarmsRaised(), 0);
    // Each late round fails; every other one completes.
    std::vector<double> clean;
    std::vector<double> faulty;  // a late round and the next
    for (int round = 1; round <= c.rounds; ++round) {
        const int sinceLate = round - c.lateRound;
        const bool late = sinceLate >= 0 && sinceLate % kLatePeriod == 0;
        EXPECT_EQ(rounds[round - 1].completed, !late) << "round " << round;
        if (late && round < c.rounds) {
            faulty.push_back(rounds[round - 1].ms + rounds[round].ms);
        } else if (sinceLate < 0 || sinceLate % kLatePeriod == 2) {
            clean.push_back(rounds[round - 1].ms);
        }
    }
    EXPECT_EQ(site.published(),
              static_cast<int>(std::count_if(rounds.begin(), rounds.end(),
                                             [](const RoundTime& r) { return r.completed; })));
    ASSERT_GE(faulty.size(), 2u) << "too few rounds for two late replies";
    const double cleanMs = testsupport::fastestOf(clean);
    EXPECT_LT(testsupport::fastestOf(faulty) - 2 * cleanMs, lateReplyBoundMs(lateMs, c.timeoutMs))
        << "clean round " << cleanMs << " ms";
}

INSTANTIATE_TEST_SUITE_P(Pymodbus, LateReplies,
                         ::testing::Values(LateCase{"OneBy1_1Timeouts", 200, 1.1, 2, 6},
                                           LateCase{"OneBy1_5Timeouts", 200, 1.5, 2, 6},
                                           LateCase{"OneBy2Timeouts", 200, 2.0, 2, 6},
                                           LateCase{"OneBy2_7Timeouts", 200, 2.7, 2, 6},
                                           LateCase{"OneBy4Timeouts", 200, 4.0, 2, 6},
                                           // 820 ms with a timeout of 300 ms, round 4's last reply.
                                           LateCase{"OneBy820MsInRound4", 300, 820.0 / 300, 4, 8}),
                         testsupport::CaseName());

// Every reply late: one request a round, each answered late. Each round after the first waits
// for that reply only (past the horizon, every other one waits the horizon out); the median of
// three is compared.
struct EveryLateCase : testsupport::NamedCase {
    int timeoutMs;
    double lateness;  // in reply timeouts
};

class EveryReplyLate : public SlaveSeven, public ::testing::WithParamInterface<EveryLateCase> {};

TEST_P(EveryReplyLate, NeverBecomesAReadingAndCostsItsLatenessOnly)
{
    const EveryLateCase& c = GetParam();
    const int lateMs = static_cast<int>(c.lateness * c.timeoutMs);
    testsupport::RelayedSite site(settings(c.timeoutMs), terminal_.takeMaster(),
                                  {LineFault::EveryReplyLate, 0, lateMs});
    const std::vector<RoundTime> rounds = pollRounds(site, 4);
    EXPECT_EQ(site.alarmsRaised(), 0);
    std::vector<double> waited;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        EXPECT_FALSE(rounds[i].completed) << "round " << i + 1;
        if (i > 0) waited.push_back(rounds[i].ms);
    }
    EXPECT_EQ(site.published(), 0);
    EXPECT_LT(testsupport::medianOf(waited), lateReplyBoundMs(lateMs, c.timeoutMs));
}

INSTANTIATE_TEST_SUITE_P(Pymodbus, EveryReplyLate,
                         ::testing::Values(EveryLateCase{"EveryBy1_1Timeouts", 200, 1.1},
                                           EveryLateCase{"EveryBy1_5Timeouts", 200, 1.5},
                                           EveryLateCase{"EveryBy2Timeouts", 200, 2.0},
                                           EveryLateCase{"EveryBy2_7Timeouts", 200, 2.7},
                                           EveryLateCase{"EveryBy4Timeouts", 200, 4.0},
                                           EveryLateCase{"EveryBy6Timeouts", 200, 6.0},
                                           EveryLateCase{"EveryBy700MsAt300", 300, 700.0 / 300}),
                         testsupport::CaseName());

// Past the horizon of five timeouts a reply's shape is owed no more: the reply lands in a later
// round and fails it, one round more at most; the rest complete. Nothing here is timed.
class LateRepliesPastTheHorizon : public SlaveSeven,
                                  public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateRepliesPastTheHorizon, NeverBecomeAReadingAndCostOneRoundMoreAtMost)
{
    const LateCase& c = GetParam();
    ASSERT_GT(c.lateness, modbus::kOwedHorizon);
    const int lateMs = static_cast<int>(c.lateness * c.timeoutMs);
    testsupport::RelayedSite site(settings(c.timeoutMs), terminal_.takeMaster(),
                                  {LineFault::LateReply, kRoundReplies * c.lateRound, lateMs});
    const std::vector<RoundTime> rounds = pollRounds(site, c.rounds);
    EXPECT_EQ(site.alarmsRaised(), 0);
    const int completed = static_cast<int>(
        std::count_if(rounds.begin(), rounds.end(), [](const auto& r) { return r.completed; }));
    EXPECT_EQ(site.published(), completed);
    EXPECT_FALSE(rounds[c.lateRound - 1].completed);
    EXPECT_GE(completed, c.rounds - 2);
}

INSTANTIATE_TEST_SUITE_P(Pymodbus, LateRepliesPastTheHorizon,
                         ::testing::Values(LateCase{"OneBy5_5Timeouts", 200, 5.5, 2, 8},
                                           LateCase{"OneBy7Timeouts", 200, 7.0, 2, 12},
                                           LateCase{"OneBy12Timeouts", 200, 12.0, 2, 20}),
                         testsupport::CaseName());

// Past its horizon a late reply that comes right after a request of its shape, before that
// request's own reply, passes for it; the own reply then comes during the next request of the
// shape and would pass for that one's, one step behind to the end of the round. The round's end
// waits for the last own reply: the round fails and keeps none of its readings.
TEST_F(SlaveSeven, AReplyPastItsHorizonBeforeAnotherOfItsShapeFailsItsRoundAndIsNoReading)
{
    constexpr int kTimeoutMs = 200;
    // Round 2's last reply, held until the next request: round 3 waits out the horizon for it
    // before it sends one. Rounds follow each other at once.
    testsupport::RelayedSite site(settings(kTimeoutMs), terminal_.takeMaster(),
                                  {LineFault::LateIntoRequest, 10, 2 * kTimeoutMs});
    std::vector<bool> completed;
    for (int round = 1; round <= 6; ++round) {
        completed.push_back(site.round().completed);
        const Json::Value& data = site.hosted().jsonData();
        for (const auto& [key, held] : kHeld) {
            if (data.isMember(key)) {
                EXPECT_EQ(data[key].asInt(), held) << key << " in round " << round;
            }
        }
    }
    EXPECT_EQ(site.alarmsRaised(), 0);
    // Round 2 times out; the late reply comes into round 3.
    EXPECT_EQ(completed, (std::vector<bool>{true, false, false, true, true, true}));
    EXPECT_EQ(site.published(), 4);
}

}  // namespace
