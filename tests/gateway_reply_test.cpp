// Replies through a Modbus TCP gateway that delays and damages them: pymodbus's TCP server
// behind a delaying proxy (tests/peers/delaying_proxy.py), both written apart from the line.
// Each request carries a transaction id of its own and a reply is taken only with it: whatever
// the delays, no reading is another request's, and a reply with a header no reply of ours can
// have is discarded with a log line.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/standin/attached_line.h"
#include "host/standin/host_recorder.h"
#include "host/standin/modbus_polling.h"
#include "tests/support/five_registers.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/peer_process.h"
#include "tests/support/relayed_site.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_cases.h"
#include "tools/korva-host/hosting/hosted_device.h"

namespace {

using testsupport::five::kHeld;

constexpr const char* kPython = "/usr/bin/python3";
constexpr int kTimeoutMs = 50;
constexpr int kRounds = 16;

// A device of the loaded plug-in polling a unit through the proxy, on a line of its own or on
// another device's.
class GatewaySite {
public:
    explicit GatewaySite(const std::string& address, int unit = testsupport::five::kSlave)
        : hosted_(KORVA_F_PLUGIN_PATH), unit_(unit)
    {
        modbus::LineOptions options;
        options.tcp = address;
        options.slave = unit;
        options.timeoutMs = kTimeoutMs;
        ownLine_.emplace(options);
        line_ = &*ownLine_;
        start();
    }
    GatewaySite(modbus::ModbusLine& line, int unit)
        : hosted_(KORVA_F_PLUGIN_PATH), line_(&line), unit_(unit)
    {
        start();
    }
    ~GatewaySite() { standin::attachModbusLine(hosted_.device(), nullptr); }
    GatewaySite(const GatewaySite&) = delete;
    GatewaySite& operator=(const GatewaySite&) = delete;

    standin::RoundOutcome round()
    {
        line_->setSlave(unit_);
        return standin::pollRound(hosted_.device(), *hosted_.polling(), *line_, hosted_.jsonData());
    }
    modbus::ModbusLine& line() { return *line_; }
    const Json::Value& jsonData() { return hosted_.jsonData(); }
    int published() const { return static_cast<int>(recorder_.described("SendSP").size()); }
    int alarmsRaised() const { return testsupport::alarmsRaised(recorder_); }

private:
    void start()
    {
        hosted_.initSetting(testsupport::parseJson(testsupport::five::settings(kTimeoutMs)));
        standin::attachModbusLine(hosted_.device(), line_);
        recorder_.clear();
    }

    testsupport::StdoutCapture capture_;
    standin::HostRecorder recorder_;
    korvahost::HostedDevice hosted_;
    std::optional<modbus::ModbusLine> ownLine_;
    modbus::ModbusLine* line_ = nullptr;
    int unit_;
};

struct GatewayCase : testsupport::NamedCase {
    const char* plan;        // the proxy's, delays in reply timeouts of 50 ms
    bool recovers;           // a single fault: the last rounds complete
    bool discards;           // replies with a damaged header: each discarded with a log line
    bool namesLate = false;  // every reply late: the device is named with their lateness
};

class DelayingGateway : public ::testing::TestWithParam<GatewayCase> {
protected:
    void SetUp() override
    {
        if (!testsupport::pythonHas(kPython, "pymodbus")) {
            GTEST_FAIL() << "python3-pymodbus is not installed: scripts/install-deps.sh native "
                            "installs it";
        }
        server_.emplace(
            std::vector<std::string>{kPython, KORVA_TESTS_DIR "/peers/pymodbus_slave.py",
                                     "tcp:", "7", testsupport::five::kSlaveRegisters},
            20000);
        proxy_.emplace(std::vector<std::string>{kPython, KORVA_TESTS_DIR "/peers/delaying_proxy.py",
                                                server_->ask("port"), GetParam().plan},
                       20000);
    }

    std::string address() { return "127.0.0.1:" + proxy_->ask("port"); }

    std::optional<testsupport::PeerProcess> server_;
    std::optional<testsupport::PeerProcess> proxy_;
};

TEST_P(DelayingGateway, NeverGivesAnotherRequestsReading)
{
    GatewaySite site(address());
    int completed = 0;
    bool lastCompleted = false;
    std::vector<std::string> notices;
    for (int round = 1; round <= kRounds; ++round) {
        const auto outcome = site.round();
        const Json::Value& data = site.jsonData();
        for (const auto& [key, held] : kHeld) {
            EXPECT_EQ(data.get(key, held).asInt(), held) << key << " in round " << round;
        }
        completed += outcome.completed ? 1 : 0;
        lastCompleted = outcome.completed;
        notices.insert(notices.end(), outcome.notices.begin(), outcome.notices.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs));  // the interval
    }
    EXPECT_EQ(site.alarmsRaised(), 0);
    EXPECT_EQ(site.published(), completed);
    if (GetParam().recovers) {
        EXPECT_TRUE(lastCompleted);
    }
    if (GetParam().discards) {
        EXPECT_THAT(notices, ::testing::Contains(::testing::HasSubstr(", discarded: ")));
    }
    if (GetParam().namesLate) {
        EXPECT_THAT(notices, ::testing::Contains(::testing::StartsWith(
                                 "slave 7 answers after timeoutMs (50 ms): ")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pymodbus, DelayingGateway,
    ::testing::Values(
        GatewayCase{"EveryReplyBy1_5Timeouts", R"({"first": 1, "every": 1, "delayMs": 75})", false,
                    false, true},
        GatewayCase{"EveryReplyBy5_25Timeouts", R"({"first": 1, "every": 1, "delayMs": 262})",
                    false, false, true},
        GatewayCase{"EverySecondBy3Timeouts", R"({"first": 1, "every": 2, "delayMs": 150})", false,
                    false},
        GatewayCase{"EveryThirdBy6Timeouts", R"({"first": 1, "every": 3, "delayMs": 300})", false,
                    false},
        GatewayCase{"OneBy1_1Timeouts", R"({"first": 6, "delayMs": 55})", true, false},
        GatewayCase{"OneBy2Timeouts", R"({"first": 6, "delayMs": 100})", true, false},
        GatewayCase{"OneBy4Timeouts", R"({"first": 6, "delayMs": 200})", true, false},
        GatewayCase{"OneBy10Timeouts", R"({"first": 6, "delayMs": 500})", true, false},
        GatewayCase{"OneBy20Timeouts", R"({"first": 6, "delayMs": 1000})", true, false},
        GatewayCase{"RandomlyFrom0_8To12Timeouts",
                    R"({"delayMs": 40, "maxDelayMs": 600, "seed": 35})", false, false},
        GatewayCase{"AnotherTransaction", R"({"first": 3, "every": 5, "damage": "transaction"})",
                    false, true},
        GatewayCase{"ProtocolId1", R"({"first": 3, "every": 5, "damage": "protocol"})", false,
                    true},
        GatewayCase{"AnotherUnit", R"({"first": 3, "every": 5, "damage": "unit"})", false, true},
        GatewayCase{"Length0", R"({"first": 3, "every": 5, "damage": "length0"})", false, true},
        GatewayCase{"Length65535", R"({"first": 3, "every": 5, "damage": "length65535"})", false,
                    true},
        GatewayCase{"LengthTooLong", R"({"first": 3, "every": 5, "damage": "longer"})", false,
                    true},
        GatewayCase{"LengthTooShort", R"({"first": 3, "every": 5, "damage": "shorter"})", false,
                    true}),
    testsupport::CaseName());

// Units 2 and 3 behind one gateway, of one register map but other values: unit 2's first reply
// of every line round comes 6 timeouts late, into unit 3's requests. Neither ever holds the
// other's values.
TEST(TwoUnitsBehindOneGateway, NeverTakeEachOthersReplies)
{
    if (!testsupport::pythonHas(kPython, "pymodbus")) {
        GTEST_FAIL() << "python3-pymodbus is not installed";
    }
    testsupport::PeerProcess server(
        {kPython, KORVA_TESTS_DIR "/peers/pymodbus_slave.py", "tcp:", "2,3",
         R"({"units": {"2": {"holding": {"0": 64302, "24": 215, "28": 11, "30": 999, "36": 455}},
                       "3": {"holding": {"0": 64301, "24": 216, "28": 12, "30": 998, "36": 456}}}})"},
        20000);
    testsupport::PeerProcess proxy(
        {kPython, KORVA_TESTS_DIR "/peers/delaying_proxy.py", server.ask("port"),
         R"({"first": 1, "every": 10, "delayMs": 300})"},
        20000);
    GatewaySite unit2("127.0.0.1:" + proxy.ask("port"), 2);
    GatewaySite unit3(unit2.line(), 3);
    int completed3 = 0;
    for (int round = 1; round <= kRounds; ++round) {
        unit2.round();
        completed3 += unit3.round().completed ? 1 : 0;
        for (const auto& [key, held] : kHeld) {
            EXPECT_EQ(unit2.jsonData().get(key, held).asInt(), held)
                << key << " in round " << round;
            const int other = held + (key == "a" || key == "d" ? -1 : 1);
            EXPECT_EQ(unit3.jsonData().get(key, other).asInt(), other)
                << key << " of unit 3 in round " << round;
        }
    }
    EXPECT_GT(completed3, 0);
}

}  // namespace
