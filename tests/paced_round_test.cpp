// The example site against the simulated device paced at the line's rate (each reply complete
// when it would be on a 9600-baud line): a round takes the wire time `check` prints, within
// 2 %, so korva-host adds no turnaround of its own; and the device's turnaround it measures is
// the 3.5 characters the paced device waits; the same against a paced slave of its own
// (tests/peers/paced_slave.py); what --frames says of each reply; and what the end of a run
// says of it, and where it cannot know it.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/standin/attached_line.h"
#include "host/standin/modbus_polling.h"
#include "modbus/register_reads.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/peer_process.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/timing.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/polling/line_timing.h"
#include "tools/korva-host/simulator/device_simulator.h"

namespace {

std::string exampleSettings()
{
    std::ifstream in(KORVA_TESTS_DIR "/../examples/mode5/settings.json");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 3.5 characters at 9600 baud, 8N1.
constexpr double kFrameGapMs = 3.5 * 10 * 1000.0 / 9600;

// Room for a loaded machine: 2 % of the wire time on a round, 30 % of the 3.5 characters (1.1 ms)
// on a turnaround, both widened in the slower trees. Load only lengthens either: a lower bound
// keeps the native share.
constexpr double kRoundShare = 0.02;
constexpr double kTurnaroundShare = 0.3;

// The fastest of the turnarounds measured: the paced device answers 3.5 characters after each
// request, never sooner.
void expectTheFastestTurnaroundTheFrameGap(const std::vector<double>& turnarounds,
                                           const std::string& context)
{
    const double fastest = testsupport::fastestOf(turnarounds);
    EXPECT_GT(fastest, (1 - kTurnaroundShare) * kFrameGapMs) << context;
    EXPECT_LT(fastest, (1 + testsupport::room(kTurnaroundShare)) * kFrameGapMs) << context;
}

// Rounds of the example site over the line to `device`, whose replies take their wire time:
// the fastest round against the printed wire time, and the turnaround measured. What a slave
// takes past its 3.5 characters to answer (a loaded machine delays it) is taken off its
// rounds: what is left is what korva-host adds between a reply and the next request. What it
// could add between a reply's arrival and its reading would show in every turnaround, the
// fastest one included.
void expectRoundsOfTheWireTime(const std::string& device)
{
    testsupport::StdoutCapture capture;  // the plug-in's log lines
    korvahost::HostedDevice hosted(KORVA_F_PLUGIN_PATH);
    hosted.initSetting(testsupport::parseJson(exampleSettings()));
    const modbus::ModbusSettings& modbus = *hosted.modbusSettings();
    ASSERT_EQ(modbus.baud, 9600);
    ASSERT_EQ(modbus.parity, 'N');
    modbus::LineOptions options;
    options.device = device;
    options.slave = modbus.slave;
    options.timeoutMs = modbus.timeoutMs;
    options.repliesTakeWireTime = true;
    modbus::ModbusLine line(options);
    standin::attachModbusLine(hosted.device(), &line);

    double characters = 0;
    for (const auto& request : modbus::planReads(modbus.registers, modbus.maxGap)) {
        characters += modbus::wireCost(request).characters();
    }
    const double wireMs = characters * 10 * 1000.0 / modbus.baud;  // 77.1 ms
    EXPECT_DOUBLE_EQ(
        modbus::wireTimeMs(modbus::planReads(modbus.registers, modbus.maxGap), 9600, 'N'), wireMs);
    // A round may be one silence (3.5 characters) shorter than the wire time: the silence before
    // its first request has passed already when the host took longer than that between rounds,
    // as under qemu-arm.
    const double shortest = 0.98 * (wireMs - kFrameGapMs);
    // The first round has no reply before its first request, so no 3.5 characters to wait.
    EXPECT_TRUE(
        standin::pollRound(hosted.device(), *hosted.polling(), line, hosted.jsonData()).completed);
    std::vector<double> rounds;
    std::vector<double> turnarounds;
    for (int round = 0; round < 12; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const auto outcome =
            standin::pollRound(hosted.device(), *hosted.polling(), line, hosted.jsonData());
        rounds.push_back(testsupport::msSince(start));
        EXPECT_TRUE(outcome.completed);
        // The round's own measure, the one korva-host prints.
        EXPECT_LE(outcome.elapsedMs, rounds.back());
        EXPECT_GT(outcome.elapsedMs, shortest);
        EXPECT_EQ(outcome.answered.size(), 3u);
        for (const auto& answered : outcome.answered) {
            ASSERT_TRUE(answered.turnaroundMs) << answered.request;
            turnarounds.push_back(*answered.turnaroundMs);
            rounds.back() -= std::max(0.0, *answered.turnaroundMs - kFrameGapMs);
        }
    }
    standin::attachModbusLine(hosted.device(), nullptr);
    // A loaded machine only makes rounds longer: the fastest shows what korva-host adds.
    const double fastest = testsupport::fastestOf(rounds);
    EXPECT_GT(fastest, shortest);
    EXPECT_LT(fastest, (1 + testsupport::room(kRoundShare)) * wireMs)
        << "wire time " << wireMs << " ms";
    expectTheFastestTurnaroundTheFrameGap(turnarounds, device);
}

TEST(PacedDevice, ARoundTakesThePrintedWireTime)
{
    korvahost::DeviceSimulator simulator;
    simulator.pace(9600, 'N');
    expectRoundsOfTheWireTime(simulator.devicePath());
}

// The same against a paced slave written apart from the simulated device, in Python.
TEST(PacedDevice, ARoundAgainstAnotherPacedSlaveTakesThePrintedWireTime)
{
    testsupport::PeerProcess slave(
        {"/usr/bin/python3", KORVA_TESTS_DIR "/peers/paced_slave.py", "9600", "N"}, 10000);
    expectRoundsOfTheWireTime(slave.ask("path"));
}

// run --frames against the paced simulated device: each reply's time to answer is the device's
// 3.5 characters, the request's and the reply's wire time taken off, as at the end of the run.
TEST(PacedDevice, FramesGiveEachReplysTurnaround)
{
    std::vector<std::string> command;
    const std::string emulator = KORVA_EMULATOR;
    if (!emulator.empty()) command.push_back(emulator);
    for (const char* arg :
         {KORVA_HOST, "run", "--settings", KORVA_TESTS_DIR "/../examples/mode5/settings.json",
          "--simulate", "--rounds", "3", "--interval", "0", "--frames"}) {
        command.push_back(arg);
    }
    const auto run = testsupport::runProgram(command, 60000);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::regex answered(R"(: < [0-9a-f ]+ \(answered in (-?[0-9]+\.[0-9]) ms\)\n)");
    std::vector<double> answers;
    for (auto match = std::sregex_iterator(run.output.begin(), run.output.end(), answered);
         match != std::sregex_iterator(); ++match) {
        answers.push_back(std::stod((*match)[1]));
    }
    ASSERT_EQ(answers.size(), 9u) << run.output;
    expectTheFastestTurnaroundTheFrameGap(answers, run.output);
}

}  // namespace

namespace {

TEST(LineTiming, GivesMedianAndWorstPerRequestAndOfTheCompletedRounds)
{
    korvahost::LineTiming timing;
    timing.setWireMs(77.1);
    const auto outcome = [](bool completed, double elapsedMs,
                            std::vector<standin::AnsweredRequest> answered) {
        standin::RoundOutcome o;
        o.completed = completed;
        o.elapsedMs = elapsedMs;
        o.answered = std::move(answered);
        return o;
    };
    timing.roundEnded(outcome(true, 80, {{"holding 0 (a)", 3}, {"input 2 (b)", 5}}));
    timing.roundEnded(outcome(true, 90, {{"holding 0 (a)", 4}}));
    // A round not completed counts for its replies, not its time.
    timing.roundEnded(outcome(false, 500, {{"holding 0 (a)", 10}}));
    EXPECT_EQ(timing.lines(),
              (std::vector<std::string>{
                  "2 completed rounds took 90.0 ms median, 90.0 ms worst; the plan's wire time is "
                  "77.1 ms",
                  "holding 0 (a): the device answered 4.0 ms median, 10.0 ms worst after the "
                  "request (3 replies)",
                  "input 2 (b): the device answered 5.0 ms median, 5.0 ms worst after the request "
                  "(1 reply)"}));
}

// Where the line cannot tell a turnaround (a pseudo-terminal carries frames at once) no figure
// is made up: the end of the run says so and gives the replies' times after their requests.
TEST(LineTiming, SaysSoWhereTheTurnaroundIsNotKnown)
{
    korvahost::LineTiming timing;
    timing.setWireMs(77.1);
    standin::RoundOutcome outcome;
    outcome.completed = true;
    outcome.elapsedMs = 11.3;
    outcome.answered = {{"holding 0 (a)", std::nullopt, 0.2}, {"input 2 (b)", std::nullopt, 0.4}};
    timing.roundEnded(outcome);
    outcome.answered = {{"holding 0 (a)", std::nullopt, 0.3}};
    timing.roundEnded(outcome);
    EXPECT_EQ(timing.lines(),
              (std::vector<std::string>{
                  "2 completed rounds took 11.3 ms median, 11.3 ms worst; the plan's wire time is "
                  "77.1 ms",
                  "the device's turnaround is not known: a pseudo-terminal carries frames at once, "
                  "without the line's wire time",
                  "holding 0 (a): the reply came 0.3 ms median, 0.3 ms worst after the request (2 "
                  "replies)",
                  "input 2 (b): the reply came 0.4 ms median, 0.4 ms worst after the request (1 "
                  "reply)"}));
}

}  // namespace
