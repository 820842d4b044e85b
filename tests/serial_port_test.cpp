// korva-host's serial port as the device on it sees it, against a slave of its own on a
// pseudo-terminal (tests/peers/paced_slave.py): opened with the stop bits that read's
// --stop-bits, run's, a device's settings or its site line give.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/peer_process.h"
#include "tests/support/scratch_working_dir.h"
#include "tests/support/test_cases.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// One reading, one threshold: enough for run to poll and complete its rounds.
std::string meterSettings(const std::string& modbusMembers)
{
    return R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": {
    "t": {"SignalName": "temp1", "ID": "T", "UpValue": "23", "UpReconverValue": "22", "UpAlarmLevel": "2"}},
  "modbusSetting": {)" +
           modbusMembers + R"("timeoutMs": 300, "registers": [{"key": "temp1", "address": 0}]}})";
}

// The paced slave, serving on a pseudo-terminal at 9600 baud; its terminal is korva-host's port.
class SerialPortTest : public ::testing::Test {
protected:
    SerialPortTest()
        : slave_({kPython, KORVA_TESTS_DIR "/peers/paced_slave.py", "9600", "N"}, 10000),
          port_(slave_.ask("path"))
    {
        folder_.write("meter.json", meterSettings(""));
        folder_.write("meter-8n2.json", meterSettings(R"("stopBits": 2, )"));
        folder_.write("site.yaml", "lines:\n  - serial: " + port_ +
                                       "\n    stopBits: 2\n    timeoutMs: 300\n    devices:\n"
                                       "      - {name: meter, settings: meter.json}\n");
    }

    // korva-host COMMAND ARGS..., the word PORT standing for the port.
    std::vector<std::string> command(std::vector<std::string> args) const
    {
        std::vector<std::string> argv;
        const std::string emulator = KORVA_EMULATOR;
        if (!emulator.empty()) argv.push_back(emulator);
        argv.push_back(KORVA_HOST);
        for (std::string& arg : args) argv.push_back(arg == "PORT" ? port_ : std::move(arg));
        return argv;
    }

    testsupport::PeerProcess slave_;
    std::string port_;
    testsupport::ScratchWorkingDir folder_;
};

struct StopBitsCase : testsupport::NamedCase {
    std::vector<std::string> args;
    const char* stopBits;  // as the slave saw its port set at the last request
};

class OpenedWith : public SerialPortTest, public ::testing::WithParamInterface<StopBitsCase> {};

TEST_P(OpenedWith, TheStopBitsGiven)
{
    const auto run = testsupport::runProgram(command(GetParam().args), 60000);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(slave_.ask("stopbits"), GetParam().stopBits) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    SerialPort, OpenedWith,
    ::testing::Values(
        StopBitsCase{{"ReadByDefaultOne"}, {"read", "--serial", "PORT", "--rounds", "1"}, "1"},
        StopBitsCase{{"ReadStopBitsOption"},
                     {"read", "--serial", "PORT", "--stop-bits", "2", "--rounds", "1"},
                     "2"},
        StopBitsCase{{"RunTheSettings"},
                     {"run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings", "meter-8n2.json",
                      "--serial", "PORT", "--rounds", "1"},
                     "2"},
        StopBitsCase{{"RunStopBitsOptionOverTheSettings"},
                     {"run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings", "meter-8n2.json",
                      "--serial", "PORT", "--stop-bits", "1", "--rounds", "1"},
                     "1"},
        StopBitsCase{
            {"RunTheSiteLine"},
            {"run", "--plugin", KORVA_F_PLUGIN_PATH, "--site", "site.yaml", "--rounds", "1"},
            "2"}),
    testsupport::CaseName());

}  // namespace
