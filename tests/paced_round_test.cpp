// The example site against the simulated device paced at the line's rate (each reply complete
// when it would be on a 9600-baud line): a round takes the wire time `check` prints, within
// 2 %, so korva-host adds no turnaround of its own; and the device's turnaround it measures is
// the 3.5 characters the paced device waits.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/standin/modbus_polling.h"
#include "host/standin/register_reads.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/stdout_capture.h"
#include "tools/korva-host/hosted_device.h"
#include "tools/korva-host/simulator/device_simulator.h"

namespace {

std::string exampleSettings()
{
    std::ifstream in(KORVA_TESTS_DIR "/../examples/mode5/settings.json");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PacedDevice, ARoundTakesThePrintedWireTime)
{
    testsupport::StdoutCapture capture;  // the plug-in's log lines
    korvahost::HostedDevice hosted(KORVA_F_PLUGIN_PATH);
    hosted.device().InitSetting(testsupport::parseJson(exampleSettings()));
    const standin::ModbusSettings& modbus = *standin::modbusSettingsOf(hosted.device());
    ASSERT_EQ(modbus.baud, 9600);
    ASSERT_EQ(modbus.parity, 'N');
    korvahost::DeviceSimulator simulator;
    simulator.pace(modbus.baud, modbus.parity);
    standin::LineOptions options;
    options.device = simulator.devicePath();
    options.slave = modbus.slave;
    options.timeoutMs = modbus.timeoutMs;
    options.repliesTakeWireTime = true;
    standin::ModbusLine line(options);
    standin::attachModbusLine(hosted.device(), &line);

    double characters = 0;
    for (const auto& request : standin::planReads(modbus.registers, modbus.maxGap)) {
        characters += standin::wireCost(request.count).characters();
    }
    const double wireMs = characters * 10 * 1000.0 / modbus.baud;  // 77.1 ms
    std::vector<double> rounds;
    for (int round = 0; round < 8; ++round) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(standin::pollRound(hosted.device(), line, hosted.jsonData()).completed);
        rounds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    standin::attachModbusLine(hosted.device(), nullptr);
    // A loaded machine only makes rounds longer: the fastest shows what korva-host adds.
    const double fastest = *std::min_element(rounds.begin(), rounds.end());
    EXPECT_GT(fastest, 0.98 * wireMs);
    EXPECT_LT(fastest, 1.02 * wireMs) << "wire time " << wireMs << " ms";
    // The paced device answers 3.5 characters (3.65 ms) after each request.
    std::vector<double> turnarounds = line.turnarounds();
    ASSERT_FALSE(turnarounds.empty());
    std::sort(turnarounds.begin(), turnarounds.end());
    EXPECT_NEAR(turnarounds[turnarounds.size() / 2], 3.65, 1.0);
}

}  // namespace
