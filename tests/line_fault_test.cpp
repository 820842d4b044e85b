// A bad line between the host and the simulated device: a relay that delays, doubles, damages
// or cuts replies. Each fault may cost rounds, never a reading taken from another request's
// reply; and a serial device that goes away is reopened when it comes back.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/relayed_site.h"
#include "tests/support/test_cases.h"
#include "tests/support/timing.h"
#include "tools/korva-host/simulator/device_simulator.h"

namespace {

using testsupport::LineFault;
using testsupport::LineFaultPlan;

// Three requests a round: holding 0 and holding 10 have the same shape (function 03, one
// register), so a reply taken for the wrong one of them would pass every framing check.
constexpr const char* kSettings = R"({"appSetting": {"b_mode": 3}, "modbusSetting": {
    "timeoutMs": 100, "registers": [
      {"key": "temp1", "address": 0, "type": "s16", "scale": 0.1},
      {"key": "setpoint", "address": 10},
      {"key": "volt1", "table": "input", "address": 0, "type": "f32"},
      {"key": "runHours", "table": "input", "address": 2, "type": "u32", "wordOrder": "little"}]}})";

// Later than the 100 ms reply timeout.
constexpr int kLateMs = 150;

struct LineFaultCase : testsupport::NamedCase {
    LineFaultPlan plan;
    std::vector<bool> completed;  // by round
};

class LineFaults : public ::testing::TestWithParam<LineFaultCase> {
protected:
    korvahost::DeviceSimulator simulator_;
};

TEST_P(LineFaults, CostRoundsButNeverPublishAReadingFromAnotherRequest)
{
    const LineFaultCase& c = GetParam();
    testsupport::RelayedSite site(kSettings, testsupport::openTerminal(simulator_.devicePath()),
                                  c.plan);
    // The setpoint must differ from the temperature for a swap to show.
    simulator_.setHolding(simulated::kSetpoint, 4321);
    std::vector<bool> completed;
    for (std::size_t round = 0; round < c.completed.size(); ++round) {
        const auto outcome = site.round();
        completed.push_back(outcome.completed);
        if (outcome.completed) {
            SCOPED_TRACE("round " + std::to_string(round + 1));
            site.expectReadingsAsTheSlaveSent();
        }
    }
    EXPECT_EQ(completed, c.completed);
    EXPECT_EQ(site.published(),
              static_cast<int>(std::count(completed.begin(), completed.end(), true)));
}

// Replies 1-3 are round 1's, 4-6 round 2's: reply 4, to holding 0, would be taken for holding
// 10's if it came late and were not discarded.
INSTANTIATE_TEST_SUITE_P(
    Relay, LineFaults,
    ::testing::Values(
        LineFaultCase{"NoFault", {LineFault::None, 0, 0}, {true, true, true}},
        LineFaultCase{"LateReplyCostsItsOwnRound",
                      {LineFault::LateReply, 4, kLateMs},
                      {true, false, true, true}},
        LineFaultCase{
            "DoubledReplyCostsNothing", {LineFault::ReplyTwice, 4, 0}, {true, true, true}},
        LineFaultCase{"GarbageBeforeAReplyCostsItsRound",
                      {LineFault::GarbageBefore, 4, 0},
                      {true, false, true}},
        LineFaultCase{"BadCrcCostsItsRound", {LineFault::BadCrc, 4, 0}, {true, false, true}},
        LineFaultCase{
            "TruncatedReplyCostsItsRound", {LineFault::TruncatedReply, 4, 0}, {true, false, true}},
        LineFaultCase{
            "WrongSlaveCostsItsRound", {LineFault::WrongSlave, 4, 0}, {true, false, true}},
        LineFaultCase{"EveryReplyLateCompletesNoRound",
                      {LineFault::EveryReplyLate, 0, kLateMs},
                      {false, false}}),
    testsupport::CaseName());

// What a damaged frame of any bytes, or one from another slave, costs over a clean round: the
// quiet after its last byte, a tenth of the timeout (a frame cut short is given up as soon), and
// 0.15 timeouts at most; with a tenth of a timeout of room for a loaded machine, which the slower
// trees widen but never to a second timeout. Round 4's first reply is damaged, and every third
// round's after it; the fastest of their costs is compared, since load only adds to it.
struct DamagedCase : testsupport::NamedCase {
    LineFault fault;
};

class DamagedFrames : public ::testing::TestWithParam<DamagedCase> {};
constexpr double kDamagedShare = 0.15;
constexpr double kDamagedRoomShare = 0.1;
static_assert(kDamagedShare + kDamagedRoomShare * testsupport::kTimingFactor < 1,
              "the room of a damaged frame's bound would hide a reply timeout");

TEST_P(DamagedFrames, CostOneRecovery)
{
    constexpr int kTimeoutMs = 200;
    constexpr int kRoundReplies = 3;
    constexpr int kFirstHit = 4;  // rounds
    constexpr int kPeriod = 3;
    constexpr int kRounds = 10;
    std::string settings = kSettings;
    settings.replace(settings.find("\"timeoutMs\": 100"), 16,
                     "\"timeoutMs\": " + std::to_string(kTimeoutMs));
    korvahost::DeviceSimulator simulator;
    testsupport::RelayedSite site(
        settings, testsupport::openTerminal(simulator.devicePath()),
        {GetParam().fault, (kFirstHit - 1) * kRoundReplies + 1, 0, kPeriod * kRoundReplies});
    std::vector<double> clean;
    std::vector<double> damaged;
    for (int round = 1; round <= kRounds; ++round) {
        const bool hit = round >= kFirstHit && (round - kFirstHit) % kPeriod == 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(site.round().completed, !hit) << "round " << round;
        (hit ? damaged : clean).push_back(testsupport::msSince(start));
    }
    const double cleanMs = testsupport::fastestOf(clean);
    EXPECT_LT(testsupport::fastestOf(damaged) - cleanMs,
              kDamagedShare * kTimeoutMs + testsupport::room(kDamagedRoomShare * kTimeoutMs))
        << "clean round " << cleanMs << " ms";
}

INSTANTIATE_TEST_SUITE_P(Relay, DamagedFrames,
                         ::testing::Values(DamagedCase{"GarbageBefore", LineFault::GarbageBefore},
                                           DamagedCase{"GarbageOfAByteCount",
                                                       LineFault::ByteCountBefore},
                                           DamagedCase{"BadCrc", LineFault::BadCrc},
                                           DamagedCase{"Truncated", LineFault::TruncatedReply},
                                           DamagedCase{"WrongSlave", LineFault::WrongSlave}),
                         testsupport::CaseName());

// What the line counts of each fault, for the request it befell: reply 4 is round 2's first,
// to holding 0. A late reply comes while round 3 waits, and is counted for holding 0's request of
// round 2; a reply that never comes leaves its shape owed, and holding 0 is not asked again
// within the horizon. The relay's reply of another slave keeps the CRC of the right one: a bad
// CRC on the line.
struct CountedCase : testsupport::NamedCase {
    LineFaultPlan plan;
    long sent;
    long answered;
    long timeouts;
    long late;
    std::optional<modbus::Damage> damage;
};

class CountedFaults : public ::testing::TestWithParam<CountedCase> {
protected:
    korvahost::DeviceSimulator simulator_;
};

TEST_P(CountedFaults, AreCountedForTheRequestTheyBefell)
{
    const CountedCase& c = GetParam();
    testsupport::RelayedSite site(kSettings, testsupport::openTerminal(simulator_.devicePath()),
                                  c.plan);
    for (int round = 0; round < 4; ++round) site.round();
    const auto& requests = site.line().counts().requests();
    const modbus::RequestKey holding0{simulated::kSlave, 3, 0, 1};
    ASSERT_EQ(requests.count(holding0), 1u);
    const modbus::RequestCounts& counts = requests.at(holding0);
    EXPECT_EQ(counts.sent, c.sent);
    EXPECT_EQ(counts.answered, c.answered);
    EXPECT_EQ(counts.timeouts, c.timeouts);
    EXPECT_EQ(counts.late, c.late);
    EXPECT_EQ(counts.exceptions, 0);
    for (std::size_t kind = 0; kind < modbus::kDamageKinds; ++kind) {
        const bool expected = c.damage && static_cast<std::size_t>(*c.damage) == kind;
        EXPECT_EQ(counts.damaged[kind], expected ? 1 : 0)
            << modbus::damageName(static_cast<modbus::Damage>(kind));
    }
    EXPECT_EQ(counts.replyMs.count(), static_cast<std::uint64_t>(counts.answered));
    // The request of the same rounds that no fault befell was answered every time it went.
    const modbus::RequestCounts& input = requests.at({simulated::kSlave, 4, 0, 4});
    EXPECT_GT(input.sent, 0);
    EXPECT_EQ(input.answered, input.sent);
    EXPECT_EQ(input.damagedTotal() + input.timeouts + input.late, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Relay, CountedFaults,
    ::testing::Values(
        CountedCase{"NoFault", {LineFault::None, 0, 0}, 4, 4, 0, 0, std::nullopt},
        CountedCase{"BadCrc", {LineFault::BadCrc, 4, 0}, 4, 3, 0, 0, modbus::Damage::BadCrc},
        CountedCase{"TruncatedReply",
                    {LineFault::TruncatedReply, 4, 0},
                    4,
                    3,
                    0,
                    0,
                    modbus::Damage::CutShort},
        CountedCase{
            "WrongSlave", {LineFault::WrongSlave, 4, 0}, 4, 3, 0, 0, modbus::Damage::BadCrc},
        CountedCase{"DroppedReply", {LineFault::DroppedReply, 4, 0}, 2, 1, 1, 0, std::nullopt},
        CountedCase{"LateReply", {LineFault::LateReply, 4, kLateMs}, 4, 3, 1, 1, std::nullopt}),
    testsupport::CaseName());

TEST(LineFaults, ALateEchoFailsTheWriteAndNoLaterRoundTakesIt)
{
    korvahost::DeviceSimulator simulator;
    testsupport::RelayedSite site(kSettings, testsupport::openTerminal(simulator.devicePath()),
                                  {LineFault::LateReply, 1, kLateMs});
    const auto write = site.line().writeRegister(simulated::kSetpoint, 77);
    EXPECT_FALSE(write.answered);
    EXPECT_EQ(write.error, "Connection timed out");
    // The device did apply it; the next round reads it back, not the echo.
    EXPECT_EQ(simulator.holding(simulated::kSetpoint), 77);
    EXPECT_TRUE(site.round().completed);
    EXPECT_EQ(site.hosted().jsonData()["setpoint"].asInt(), 77);
    site.expectReadingsAsTheSlaveSent();
}

TEST(SerialDevice, GoneAndBackIsReopenedAndSaidOnce)
{
    korvahost::DeviceSimulator simulator;
    testsupport::RelayedSite site(kSettings, testsupport::openTerminal(simulator.devicePath()), {},
                                  50);
    EXPECT_TRUE(site.round().completed);
    site.relay().unplug();
    std::vector<std::string> notices;
    const auto lost = site.round();
    EXPECT_FALSE(lost.completed);
    notices.insert(notices.end(), lost.notices.begin(), lost.notices.end());
    // While it is away every round fails at once, and nothing more is said.
    const auto away = site.round();
    EXPECT_FALSE(away.completed);
    EXPECT_TRUE(away.notices.empty());
    site.relay().replug();
    // Reopening is tried at most every 50 ms: rounds until then fail at once.
    bool back = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!back && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto outcome = site.round();
        notices.insert(notices.end(), outcome.notices.begin(), outcome.notices.end());
        back = outcome.completed;
    }
    EXPECT_TRUE(back);
    const std::string path = site.relay().hostPath();
    EXPECT_THAT(notices,
                ::testing::ElementsAre(::testing::StartsWith("serial device " + path + " lost ("),
                                       "serial device " + path + " is back: polling resumes"));
    site.expectReadingsAsTheSlaveSent();
}

}  // namespace

namespace {

// The simulated device's own faults: through a clean relay, so the oracle sees its replies.
class SimulatorFaults : public ::testing::Test {
protected:
    SimulatorFaults() : site_(kSettings, testsupport::openTerminal(simulator_.devicePath()), {})
    {
        simulator_.setHolding(simulated::kSetpoint, 4321);
    }
    korvahost::DeviceSimulator simulator_;
    testsupport::RelayedSite site_;
};

TEST_F(SimulatorFaults, LateRepliesFailTheirRoundsAndTheNextRoundReadsTheDevice)
{
    simulator_.setFault(simulated::Fault::LateReply);
    EXPECT_FALSE(site_.round().completed);
    simulator_.setFault(simulated::Fault::None);
    // The interval between rounds, as a run has one: the late reply comes in it, 50 ms after
    // the round gave it up, and the next round finds its shape owed no more. Without it the
    // next round would start at once and wait one reply timeout for it, which a loaded machine
    // can outlast.
    std::this_thread::sleep_for(std::chrono::milliseconds(testsupport::widenedMs(3 * kLateMs)));
    EXPECT_TRUE(site_.round().completed);
    site_.expectReadingsAsTheSlaveSent();
    EXPECT_EQ(site_.hosted().jsonData()["setpoint"].asInt(), 4321);
}

// The simulator sends its second copy after the first, as fast as its thread gets to it: on a
// quiet machine inside the silence after the reply, where it costs nothing (the relay's
// DoubledReplyCostsNothing holds that with both copies back to back); on a loaded one it may
// come after the next request, where it cannot be told from that request's reply. Either way
// no reading may be another request's: a round that took it is out of step and publishes none.
TEST_F(SimulatorFaults, RepliesSentTwiceNeverGiveAnotherRequestsReading)
{
    simulator_.setFault(simulated::Fault::ReplyTwice);
    int completed = 0;
    for (int round = 1; round <= 3; ++round) {
        const auto outcome = site_.round();
        if (outcome.completed) {
            ++completed;
            site_.expectReadingsAsTheSlaveSent();
        } else {
            EXPECT_EQ(outcome.readings, 0) << "round " << round;
        }
    }
    EXPECT_EQ(site_.published(), completed);
}

}  // namespace

namespace {

// A device that sends without end (0x66 from round 2 on): each exchange fails as soon as the
// line has gone without the silence that ends a frame for longer than the timeout, naming it,
// so each round ends within its timeouts whatever the device sends.
TEST(LineFaults, ABabblingDeviceFailsItsExchangeAtOnceAndNamesIt)
{
    constexpr int kTimeoutMs = 100;
    korvahost::DeviceSimulator simulator;
    testsupport::RelayedSite site(kSettings, testsupport::openTerminal(simulator.devicePath()),
                                  {LineFault::Babble, 4, 0});
    EXPECT_TRUE(site.round().completed);
    for (int round = 2; round <= 4; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = site.round();
        EXPECT_LT(testsupport::msSince(start), 2 * kTimeoutMs + testsupport::room(50))
            << "round " << round;
        EXPECT_FALSE(outcome.completed);
        EXPECT_THAT(outcome.failures,
                    ::testing::Contains(::testing::MatchesRegex(
                        ".*: the line never went quiet: [0-9]+ bytes in [0-9]+ ms")))
            << "round " << round;
    }
}

constexpr int kStopAfterMs = 100;
std::atomic<bool> stopAsked{false};
bool stopWasAsked()
{
    return stopAsked;
}

struct StopCase : testsupport::NamedCase {
    simulated::Fault fault;
    LineFault lineFault;
};

// A stop asked for while the line waits for a reply, or reads a babbling device, ends the
// exchange within kStopCheckMs, whatever the reply timeout.
class AStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(AStop, EndsTheExchangeAtOnce)
{
    korvahost::DeviceSimulator simulator;
    simulator.setFault(GetParam().fault);
    testsupport::FaultRelay relay(testsupport::openTerminal(simulator.devicePath()),
                                  {GetParam().lineFault, 1, 0});
    modbus::LineOptions options;
    options.device = relay.hostPath();
    options.timeoutMs = 20000;
    options.stopRequested = stopWasAsked;
    modbus::ModbusLine line(options);
    stopAsked = false;
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopAfterMs));
        stopAsked = true;
    });
    const auto start = std::chrono::steady_clock::now();
    std::uint16_t word = 0;
    const auto reply = line.read(modbus::RegisterTable::Holding, 0, 1, &word);
    const double took = testsupport::msSince(start);
    stopper.join();
    stopAsked = false;
    EXPECT_FALSE(reply.answered());
    EXPECT_LT(took, kStopAfterMs + modbus::kStopCheckMs + testsupport::room(50)) << reply.error;
}

INSTANTIATE_TEST_SUITE_P(
    Relay, AStop,
    ::testing::Values(StopCase{"WhileNoReplyComes", simulated::Fault::Silent, LineFault::None},
                      StopCase{"WhileTheDeviceBabbles", simulated::Fault::None, LineFault::Babble}),
    testsupport::CaseName());

}  // namespace
