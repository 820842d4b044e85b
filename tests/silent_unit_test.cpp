// A unit that never answers, among three that do on one line (pymodbus serving units 1-3 on a
// pseudo-terminal): after its first timeout in a round it is asked nothing more that round, and
// once silent it is asked again after 1, 2, 4, then every 8 rounds, so it costs its line at most
// one reply timeout in a round it is asked and nothing in the others.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/standin/attached_line.h"
#include "host/standin/modbus_polling.h"
#include "modbus/modbus_line.h"
#include "tests/support/fault_relay.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/peer_process.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/timing.h"
#include "tools/korva-host/hosting/hosted_device.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr int kTimeoutMs = 100;

// Two requests of two shapes: holding 0 alone and input 0-1.
constexpr const char* kMeter = R"({"appSetting": {"b_mode": 3}, "modbusSetting": {
    "timeoutMs": 100, "registers": [{"key": "temp1", "address": 0, "scale": 0.1},
      {"key": "flow", "table": "input", "address": 0, "type": "u32"}]}})";
constexpr const char* kRegisters = R"({"holding": {"0": 215}, "input": {"0": 1, "1": 2}})";

struct Unit {
    int slave;
    std::unique_ptr<korvahost::HostedDevice> hosted;
};

class SilentUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::pythonHas(kPython, "pymodbus")) {
            GTEST_FAIL() << "python3-pymodbus is not installed: scripts/install-deps.sh native "
                            "installs it";
        }
        slave_.emplace(std::vector<std::string>{kPython, KORVA_TESTS_DIR "/peers/pymodbus_slave.py",
                                                terminal_.peerPath(), "1,2,3", kRegisters},
                       20000);
        relay_.emplace(terminal_.takeMaster(), testsupport::LineFaultPlan{});
        modbus::LineOptions options;
        options.device = relay_->hostPath();
        options.timeoutMs = kTimeoutMs;
        line_.emplace(options);
        for (int slave = 1; slave <= 4; ++slave) {
            units_.push_back(
                {slave, std::make_unique<korvahost::HostedDevice>(KORVA_F_PLUGIN_PATH)});
            units_.back().hosted->initSetting(testsupport::parseJson(kMeter));
            standin::attachModbusLine(units_.back().hosted->device(), &*line_);
        }
    }
    void TearDown() override
    {
        for (Unit& unit : units_) standin::attachModbusLine(unit.hosted->device(), nullptr);
    }

    standin::RoundOutcome round(Unit& unit)
    {
        line_->setSlave(unit.slave);
        korvahost::HostedDevice& hosted = *unit.hosted;
        return standin::pollRound(hosted.device(), *hosted.polling(), *line_, hosted.jsonData());
    }

    testsupport::StdoutCapture capture_;
    testsupport::PeerTerminal terminal_;
    std::optional<testsupport::PeerProcess> slave_;
    std::optional<testsupport::FaultRelay> relay_;
    std::optional<modbus::ModbusLine> line_;
    std::vector<Unit> units_;
};

// Line rounds back to back: units 1-3 each round, unit 4 too. Its own time in each round is one
// timeout at most where it is asked and nothing where it is not, in the rounds the back-off
// says; its neighbours complete every round. What each of its rounds costs is compared with the
// timeout, with room for a loaded machine as a share of it.
TEST_F(SilentUnit, CostsItsLineOneTimeoutInTheRoundsItIsAskedAndNothingBetween)
{
    constexpr int kRounds = 17;
    constexpr double kRoomShare = 0.25;
    std::vector<int> asked;
    for (int lineRound = 1; lineRound <= kRounds; ++lineRound) {
        for (int neighbour = 0; neighbour < 3; ++neighbour) {
            EXPECT_TRUE(round(units_[neighbour]).completed)
                << "unit " << neighbour + 1 << " in round " << lineRound;
        }
        const auto silent = round(units_[3]);
        EXPECT_FALSE(silent.completed);
        EXPECT_LT(silent.elapsedMs, kTimeoutMs + testsupport::room(kRoomShare * kTimeoutMs))
            << "round " << lineRound;
        if (silent.failures.front().rfind("not asked: ", 0) == 0) {
            EXPECT_LT(silent.elapsedMs, testsupport::room(kRoomShare * kTimeoutMs))
                << "round " << lineRound;
        } else {
            asked.push_back(lineRound);
        }
    }
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 4, 8, 16}));
}

}  // namespace
