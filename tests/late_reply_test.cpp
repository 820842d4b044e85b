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

namespace {

using testsupport::LineFault;
using testsupport::LineFaultPlan;
using Clock = std::chrono::steady_clock;

constexpr const char* kPython = "/usr/bin/python3";

// Five single registers, each value far from every other: a reading taken from another
// register's reply crosses a threshold.
const std::map<std::string, int> kHeld = {
    {"a", 64302}, {"b", 215}, {"c", 11}, {"d", 999}, {"e", 455}};
constexpr const char* kSlaveRegisters =
    R"({"holding": {"0": 64302, "24": 215, "28": 11, "30": 999, "36": 455}})";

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

struct LateCase {
    const char* name;
    int timeoutMs;
    double lateness;  // in reply timeouts
    bool everyReply;  // every reply late, or only the last of round `lateRound`
    int lateRound;
    int rounds;
};

void PrintTo(const LateCase& c, std::ostream* out)
{
    *out << c.name;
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

class LateReplies : public SlaveSeven, public ::testing::WithParamInterface<LateCase> {};

// How long a round took, and whether it completed.
struct RoundTime {
    double ms = 0;
    bool completed = false;
};

TEST_P(LateReplies, NeverBecomeAReadingAndCostTheirLatenessOnly)
{
    const LateCase& c = GetParam();
    const int lateMs = static_cast<int>(c.lateness * c.timeoutMs);
    const LineFaultPlan plan = c.everyReply
                                   ? LineFaultPlan{LineFault::EveryReplyLate, 0, lateMs}
                                   : LineFaultPlan{LineFault::LateReply, 5 * c.lateRound, lateMs};
    testsupport::RelayedSite site(settings(c.timeoutMs), terminal_.takeMaster(), plan);
    std::vector<RoundTime> rounds;
    for (int round = 1; round <= c.rounds; ++round) {
        const auto start = Clock::now();
        const auto outcome = site.round();
        rounds.push_back({std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                          outcome.completed});
        // What the device holds for the host to read (command 801) is the slave's, or absent.
        const Json::Value& data = site.hosted().jsonData();
        for (const auto& [key, held] : kHeld) {
            if (data.isMember(key)) {
                EXPECT_EQ(data[key].asInt(), held) << key << " in round " << round;
            }
        }
    }
    EXPECT_EQ(site.alarmsRaised(), 0);
    // What a late reply may cost over a clean round: its lateness, and the quiet after it (a
    // fifth of the timeout); 40 ms more for a loaded machine.
    const double bound = lateMs + 0.2 * c.timeoutMs + 40;
    if (c.everyReply) {
        // One request a round, each answered late: the next round waits for that reply only.
        for (std::size_t i = 0; i < rounds.size(); ++i) {
            EXPECT_FALSE(rounds[i].completed) << "round " << i + 1;
            if (i > 0) {
                EXPECT_LT(rounds[i].ms, bound) << "round " << i + 1;
            }
        }
        EXPECT_EQ(site.published(), 0);
        return;
    }
    const int completed = static_cast<int>(
        std::count_if(rounds.begin(), rounds.end(), [](const auto& r) { return r.completed; }));
    EXPECT_EQ(site.published(), completed);
    EXPECT_FALSE(rounds[c.lateRound - 1].completed);
    if (c.lateness > modbus::kOwedHorizon) {
        // Once its shape is owed no more, the reply lands in a later round and fails it: one
        // round more at most, the rest complete.
        EXPECT_GE(completed, c.rounds - 2);
        return;
    }
    // The round whose last reply is late fails; every other one completes.
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        EXPECT_EQ(rounds[i].completed, static_cast<int>(i) + 1 != c.lateRound) << "round " << i + 1;
    }
    const double clean = std::min_element(rounds.begin(), rounds.begin() + c.lateRound - 1,
                                          [](const auto& a, const auto& b) { return a.ms < b.ms; })
                             ->ms;
    const double faulty = rounds[c.lateRound - 1].ms + rounds[c.lateRound].ms - 2 * clean;
    EXPECT_LT(faulty, bound) << "clean round " << clean << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Pymodbus, LateReplies,
    ::testing::Values(LateCase{"OneBy1_1Timeouts", 200, 1.1, false, 2, 4},
                      LateCase{"OneBy1_5Timeouts", 200, 1.5, false, 2, 4},
                      LateCase{"OneBy2Timeouts", 200, 2.0, false, 2, 4},
                      LateCase{"OneBy2_7Timeouts", 200, 2.7, false, 2, 4},
                      LateCase{"OneBy4Timeouts", 200, 4.0, false, 2, 4},
                      // Past the horizon of five timeouts.
                      LateCase{"OneBy5_5Timeouts", 200, 5.5, false, 2, 8},
                      LateCase{"OneBy7Timeouts", 200, 7.0, false, 2, 12},
                      LateCase{"OneBy12Timeouts", 200, 12.0, false, 2, 20},
                      // 820 ms with a timeout of 300 ms, round 4's last reply.
                      LateCase{"OneBy820MsInRound4", 300, 820.0 / 300, false, 4, 6},
                      LateCase{"EveryBy1_1Timeouts", 200, 1.1, true, 0, 3},
                      LateCase{"EveryBy1_5Timeouts", 200, 1.5, true, 0, 3},
                      LateCase{"EveryBy2Timeouts", 200, 2.0, true, 0, 3},
                      LateCase{"EveryBy2_7Timeouts", 200, 2.7, true, 0, 3},
                      LateCase{"EveryBy4Timeouts", 200, 4.0, true, 0, 3},
                      LateCase{"EveryBy6Timeouts", 200, 6.0, true, 0, 3},
                      LateCase{"EveryBy700MsAt300", 300, 700.0 / 300, true, 0, 3}),
    [](const auto& param) { return std::string(param.param.name); });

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
