// The example site against the simulated device paced at the line's rate (each reply complete
// when it would be on the line): a round takes the wire time `check` prints, within 2 %, so
// korva-host adds no turnaround of its own; and the device's turnaround it measures is the
// silence that ends a frame, which the paced device waits (3.5 characters, above 19200 baud
// 1.75 ms); the same against a paced slave of its own (tests/peers/paced_slave.py), each at
// 9600 baud with one stop bit and with two, and at 115200 baud; what --frames says of each reply;
// and what the end of a run says of it, and where it cannot know it.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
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
#include "tests/support/test_cases.h"
#include "tests/support/timing.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/polling/line_timing.h"
#include "tools/korva-host/simulator/device_simulator.h"

namespace {

// The example site's settings, on a line of `format`.
Json::Value exampleSettings(const modbus::SerialFormat& format)
{
    std::ifstream in(KORVA_TESTS_DIR "/../examples/mode5/settings.json");
    Json::Value settings = testsupport::parseJson(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    settings["modbusSetting"]["baud"] = format.baud;
    settings["modbusSetting"]["parity"] = std::string(1, format.parity);
    settings["modbusSetting"]["stopBits"] = format.stopBits;
    return settings;
}

// The stop bits the terminal at `path` is set to, as anyone who opens it reads them: 1 or 2.
int stopBitsOf(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    termios settings{};
    const bool read = fd >= 0 && tcgetattr(fd, &settings) == 0;
    if (fd >= 0) close(fd);
    EXPECT_TRUE(read) << path;
    return (settings.c_cflag & CSTOPB) != 0 ? 2 : 1;
}

double milliseconds(std::chrono::nanoseconds duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Room for a loaded machine: 2 % of the wire time on a round, 30 % of the frame's silence on a
// turnaround, both widened in the slower trees. Load only lengthens either: a lower bound keeps
// the native share.
constexpr double kRoundShare = 0.02;
constexpr double kTurnaroundShare = 0.3;

// The fastest of the turnarounds measured: the paced device answers once the request's frame
// has ended, never sooner.
void expectTheFastestTurnaroundTheFrameGap(const std::vector<double>& turnarounds,
                                           double frameGapMs, const std::string& context)
{
    const double fastest = testsupport::fastestOf(turnarounds);
    EXPECT_GT(fastest, (1 - kTurnaroundShare) * frameGapMs) << context;
    EXPECT_LT(fastest, (1 + testsupport::room(kTurnaroundShare)) * frameGapMs) << context;
}

// The wire time of the example's requests worked out here from the bytes on the line, each frame
// followed by its silence, against the one the planner prints.
double exampleWireTimeMs(const modbus::ModbusSettings& modbus, const modbus::SerialFormat& format)
{
    const double character = milliseconds(modbus::characterTime(format));
    const double gap = milliseconds(modbus::frameGap(format));
    double wireMs = 0;
    for (const auto& request : modbus::planReads(modbus.registers, modbus.maxGap)) {
        const modbus::WireCost cost = modbus::wireCost(request);
        wireMs += (cost.requestBytes + cost.replyBytes) * character + 2 * gap;
    }
    EXPECT_NEAR(modbus::wireTimeMs(modbus::planReads(modbus.registers, modbus.maxGap), format),
                wireMs, 1e-6);
    return wireMs;
}

struct PacedCase : testsupport::NamedCase {
    modbus::SerialFormat format;
    double wireMs;      // the example's wire time on that line, as check prints it
    double frameGapMs;  // the silence that ends a frame there
};

class PacedDevice : public ::testing::TestWithParam<PacedCase> {};

// Rounds of the example site over the line to `device`, whose replies take their wire time:
// the fastest round against the printed wire time, and the turnaround measured. What a slave
// takes past its frame's silence to answer (a loaded machine delays it) is taken off its
// rounds: what is left is what korva-host adds between a reply and the next request. What it
// could add between a reply's arrival and its reading would show in every turnaround, the
// fastest one included.
void expectRoundsOfTheWireTime(const std::string& device, const PacedCase& line)
{
    testsupport::StdoutCapture capture;  // the plug-in's log lines
    korvahost::HostedDevice hosted(KORVA_F_PLUGIN_PATH);
    hosted.initSetting(exampleSettings(line.format));
    const modbus::ModbusSettings& modbus = *hosted.modbusSettings();
    modbus::LineOptions options;
    options.device = device;
    options.baud = modbus.baud;
    options.parity = modbus.parity;
    options.stopBits = modbus.stopBits;
    options.slave = modbus.slave;
    options.timeoutMs = modbus.timeoutMs;
    options.repliesTakeWireTime = true;
    ASSERT_EQ(options.format().baud, line.format.baud);
    modbus::ModbusLine modbusLine(options);
    // Opened as the settings say: the frame timing below holds only if the port sends so.
    EXPECT_EQ(stopBitsOf(device), line.format.stopBits);
    standin::attachModbusLine(hosted.device(), &modbusLine);

    const double wireMs = exampleWireTimeMs(modbus, line.format);
    EXPECT_NEAR(wireMs, line.wireMs, 0.05);
    // A round may be one silence shorter than the wire time: the silence before its first
    // request has passed already when the host took longer than that between rounds, as under
    // qemu-arm.
    const double shortest = 0.98 * (wireMs - line.frameGapMs);
    // The first round has no reply before its first request, so no silence to wait.
    EXPECT_TRUE(
        standin::pollRound(hosted.device(), *hosted.polling(), modbusLine, hosted.jsonData())
            .completed);
    std::vector<double> rounds;
    std::vector<double> turnarounds;
    for (int round = 0; round < 16; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const auto outcome =
            standin::pollRound(hosted.device(), *hosted.polling(), modbusLine, hosted.jsonData());
        rounds.push_back(testsupport::msSince(start));
        EXPECT_TRUE(outcome.completed);
        // The round's own measure, the one korva-host prints.
        EXPECT_LE(outcome.elapsedMs, rounds.back());
        EXPECT_GT(outcome.elapsedMs, shortest);
        EXPECT_EQ(outcome.answered.size(), 3u);
        for (const auto& answered : outcome.answered) {
            ASSERT_TRUE(answered.turnaroundMs) << answered.request;
            turnarounds.push_back(*answered.turnaroundMs);
            rounds.back() -= std::max(0.0, *answered.turnaroundMs - line.frameGapMs);
        }
    }
    standin::attachModbusLine(hosted.device(), nullptr);
    // A loaded machine only makes rounds longer: the fastest shows what korva-host adds.
    const double fastest = testsupport::fastestOf(rounds);
    EXPECT_GT(fastest, shortest);
    EXPECT_LT(fastest, (1 + testsupport::room(kRoundShare)) * wireMs)
        << "wire time " << wireMs << " ms";
    expectTheFastestTurnaroundTheFrameGap(turnarounds, line.frameGapMs, device);
}

TEST_P(PacedDevice, ARoundTakesThePrintedWireTime)
{
    korvahost::DeviceSimulator simulator;
    simulator.pace(GetParam().format);
    expectRoundsOfTheWireTime(simulator.devicePath(), GetParam());
}

// The same against a paced slave written apart from the simulated device, in Python.
TEST_P(PacedDevice, ARoundAgainstAnotherPacedSlaveTakesThePrintedWireTime)
{
    const modbus::SerialFormat& format = GetParam().format;
    testsupport::PeerProcess slave(
        {"/usr/bin/python3", KORVA_TESTS_DIR "/peers/paced_slave.py", std::to_string(format.baud),
         std::string(1, format.parity), std::to_string(format.stopBits)},
        10000);
    expectRoundsOfTheWireTime(slave.ask("path"), GetParam());
}

// The example's three requests: 24 bytes out, 29 back. At 9600 baud, 8N1, a character is
// 1.042 ms and the silence 3.5 of them; with two stop bits a character is 11 bits; at 115200 a
// character is 86.8 us and the silence the fixed 1.75 ms, which six of them make most of the
// round.
INSTANTIATE_TEST_SUITE_P(
    Rates, PacedDevice,
    ::testing::Values(PacedCase{{"At9600Baud"}, {9600, 'N', 1}, 77.1, 3.5 * 10 * 1000.0 / 9600},
                      PacedCase{{"At9600Baud8N2"}, {9600, 'N', 2}, 84.8, 3.5 * 11 * 1000.0 / 9600},
                      PacedCase{{"At115200Baud"}, {115200, 'N', 1}, 15.1, 1.75}),
    testsupport::CaseName());

// run --frames against the paced simulated device: each reply's time to answer is the device's
// 3.5 characters, the request's and the reply's wire time taken off, as at the end of the run.
TEST(PacedFrames, FramesGiveEachReplysTurnaround)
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
    expectTheFastestTurnaroundTheFrameGap(answers, 3.5 * 10 * 1000.0 / 9600, run.output);
}

// Each frame labelled with the round it belongs to: the example's three requests and their
// replies in each of four rounds, also with --quiet, whose log prints no line in a round without
// an event (the frames were once shown with the next line printed, under its round).
struct FrameRoundCase : testsupport::NamedCase {
    std::vector<std::string> options;
};

class FrameRounds : public ::testing::TestWithParam<FrameRoundCase> {};

TEST_P(FrameRounds, EachRoundsFramesAreLabelledWithIt)
{
    std::vector<std::string> command;
    const std::string emulator = KORVA_EMULATOR;
    if (!emulator.empty()) command.push_back(emulator);
    for (const char* arg :
         {KORVA_HOST, "run", "--settings", KORVA_TESTS_DIR "/../examples/mode5/settings.json",
          "--simulate", "--unpaced", "--rounds", "4", "--interval", "0", "--frames"}) {
        command.push_back(arg);
    }
    command.insert(command.end(), GetParam().options.begin(), GetParam().options.end());
    const auto run = testsupport::runProgram(command, 60000);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::regex frame(R"(\.[0-9]{3}(?: round ([0-9]+):)? ([<>]) )");
    std::map<std::string, std::string> sides;  // by round, ">" and "<" in the order they came
    for (auto match = std::sregex_iterator(run.output.begin(), run.output.end(), frame);
         match != std::sregex_iterator(); ++match) {
        sides[(*match)[1].matched ? (*match)[1].str() : "none"] += (*match)[2].str();
    }
    const std::map<std::string, std::string> expected = {
        {"1", "><><><"}, {"2", "><><><"}, {"3", "><><><"}, {"4", "><><><"}};
    EXPECT_EQ(sides, expected) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Run, FrameRounds,
                         ::testing::Values(FrameRoundCase{{"TheReadableLog"}, {}},
                                           FrameRoundCase{{"Quiet"}, {"--quiet"}}),
                         testsupport::CaseName());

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
