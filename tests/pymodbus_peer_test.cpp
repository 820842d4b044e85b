// The stand-in host against a Modbus RTU slave someone else wrote: Debian's python3-pymodbus,
// serving on a pseudo-terminal, with the fault relay between it and the host. It is the outside
// reference for the framing, the register types and word orders, and the writes.

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/peer_process.h"
#include "tests/support/relayed_site.h"
#include "tests/support/scratch_working_dir.h"
#include "tools/korva-host/hosting/ioctl_call.h"

namespace {

using testsupport::LineFault;
using testsupport::LineFaultPlan;

// Debian's interpreter, where python3-pymodbus is installed (not another python on PATH).
constexpr const char* kPython = "/usr/bin/python3";
constexpr int kUnit = 7;

// What the slave holds: every register type in both word orders, the non-finite floats, an
// area for writes, and three single registers of one shape. Holding 29 and 31-35 are holes:
// the slave refuses them with exception 02.
constexpr const char* kRegisters = R"({"holding": {
    "0": 64302, "1": 54321, "2": 1, "3": 57920, "4": 64497, "5": 9, "6": 65534, "7": 31072,
    "8": 65529, "9": 65535, "10": 17254, "11": 32768, "12": 0, "13": 49476,
    "14": 32704, "15": 0, "16": 0, "17": 32640, "18": 65408, "19": 0,
    "20": 0, "21": 0, "22": 0, "23": 0, "24": 215, "28": 11, "30": 999, "36": 455},
  "input": {"0": 4242, "1": 16320, "2": 0}})";

std::string settingsWith(const std::string& registers, int timeoutMs, int maxGap = 0)
{
    return R"({"appSetting": {"b_mode": 3}, "modbusSetting": {"slave": 7, "timeoutMs": )" +
           std::to_string(timeoutMs) + R"(, "maxGap": )" + std::to_string(maxGap) +
           R"(, "registers": [)" + registers + "]}}";
}

class PymodbusSlave : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::pythonHas(kPython, "pymodbus")) {
            GTEST_FAIL() << "python3-pymodbus is not installed: scripts/install-deps.sh native "
                            "installs it";
        }
        slave_.emplace(
            std::vector<std::string>{kPython, KORVA_TESTS_DIR "/peers/pymodbus_slave.py",
                                     terminal_.peerPath(), std::to_string(kUnit), kRegisters},
            20000);
    }

    testsupport::RelayedSite& site(const std::string& settings, LineFaultPlan plan = {})
    {
        site_.emplace(settings, terminal_.takeMaster(), plan);
        return *site_;
    }

    // Polls `rounds` rounds, each of which must complete; returns the requests each one sent,
    // and adds what they noticed to `notices`.
    std::vector<int> completedRounds(testsupport::RelayedSite& polled, int rounds,
                                     std::vector<std::string>& notices)
    {
        std::vector<int> requests;
        for (int round = 1; round <= rounds; ++round) {
            const int before = polled.relay().replies();
            const auto outcome = polled.round();
            EXPECT_TRUE(outcome.completed) << "round " << round;
            requests.push_back(polled.relay().replies() - before);
            notices.insert(notices.end(), outcome.notices.begin(), outcome.notices.end());
        }
        return requests;
    }

    std::vector<int> holding(int address, int count)
    {
        const std::string words =
            slave_->ask("holding " + std::to_string(address) + " " + std::to_string(count));
        const Json::Value list = testsupport::parseJson(words);
        std::vector<int> values;
        for (const auto& word : list) values.push_back(word.asInt());
        return values;
    }

    testsupport::PeerTerminal terminal_;
    std::optional<testsupport::PeerProcess> slave_;
    std::optional<testsupport::RelayedSite> site_;
};

TEST_F(PymodbusSlave, EveryRegisterTypeAndWordOrderIsDecoded)
{
    auto& polled = site(settingsWith(R"(
        {"key": "s16", "address": 0, "type": "s16"},
        {"key": "u16", "address": 1},
        {"key": "u32big", "address": 2, "type": "u32"},
        {"key": "u32little", "address": 4, "type": "u32", "wordOrder": "little"},
        {"key": "s32big", "address": 6, "type": "s32"},
        {"key": "s32little", "address": 8, "type": "s32", "wordOrder": "little"},
        {"key": "f32big", "address": 10, "type": "f32"},
        {"key": "f32little", "address": 12, "type": "f32", "wordOrder": "little", "scale": 2},
        {"key": "scaled", "table": "input", "address": 0, "scale": 0.01, "offset": 1},
        {"key": "inputFloat", "table": "input", "address": 1, "type": "f32"})",
                                     300));
    const auto outcome = polled.round();
    ASSERT_TRUE(outcome.completed) << ::testing::PrintToString(outcome.failures);
    const Json::Value& data = polled.hosted().jsonData();
    EXPECT_EQ(data["s16"].asInt(), -1234);
    EXPECT_EQ(data["u16"].asInt(), 54321);
    EXPECT_EQ(data["u32big"].asInt(), 123456);
    EXPECT_EQ(data["u32little"].asInt(), 654321);
    EXPECT_EQ(data["s32big"].asInt(), -100000);
    EXPECT_EQ(data["s32little"].asInt(), -7);
    EXPECT_DOUBLE_EQ(data["f32big"].asDouble(), 230.5);
    EXPECT_DOUBLE_EQ(data["f32little"].asDouble(), -24.5);
    EXPECT_DOUBLE_EQ(data["scaled"].asDouble(), 43.42);
    EXPECT_DOUBLE_EQ(data["inputFloat"].asDouble(), 1.5);
    EXPECT_EQ(polled.published(), 1);
}

TEST_F(PymodbusSlave, NonFiniteFloatsAreFailedReadsNamedInTheOutcomeAndNeverStored)
{
    auto& polled = site(settingsWith(R"(
        {"key": "u16", "address": 1},
        {"key": "nan", "address": 14, "type": "f32"},
        {"key": "inf", "address": 16, "type": "f32", "wordOrder": "little"},
        {"key": "minusInf", "address": 18, "type": "f32"})",
                                     300, 12));
    const auto outcome = polled.round();
    EXPECT_FALSE(outcome.completed);
    EXPECT_THAT(outcome.failures,
                ::testing::ElementsAre("holding 14-15 (nan): decodes to nan, not a reading",
                                       "holding 16-17 (inf): decodes to inf, not a reading",
                                       "holding 18-19 (minusInf): decodes to -inf, not a reading"));
    const Json::Value& data = polled.hosted().jsonData();
    EXPECT_EQ(data["u16"].asInt(), 54321);
    EXPECT_FALSE(data.isMember("nan"));
    EXPECT_FALSE(data.isMember("inf"));
    EXPECT_FALSE(data.isMember("minusInf"));
    EXPECT_EQ(polled.published(), 0);
}

TEST_F(PymodbusSlave, SingleAndMultipleWritesLandInItsDatastore)
{
    auto& polled = site(settingsWith(R"({"key": "u16", "address": 1})", 300));
    korvahost::IoctlRequest single;
    single.code = 206;
    single.payload = std::string("\x14\x00\x09\x03", 4);  // register 20 := 777
    EXPECT_EQ(korvahost::callIoctl(polled.hosted().device(), single).result, 0);
    EXPECT_TRUE(polled.line().lastWrite().answered);
    korvahost::IoctlRequest multiple;
    multiple.code = 210;
    multiple.payload = std::string("\x15\x00\x01\x00\x02\x00\x03\x00", 8);  // 21-23 := 1, 2, 3
    EXPECT_EQ(korvahost::callIoctl(polled.hosted().device(), multiple).result, 0);
    EXPECT_TRUE(polled.line().lastWrite().answered);
    EXPECT_EQ(polled.line().lastWrite().words[0], 16);
    EXPECT_EQ(polled.line().lastWrite().words[1], 3);
    EXPECT_THAT(holding(20, 4), ::testing::ElementsAre(777, 1, 2, 3));
}

// Three requests of one shape (function 03, one register): without the discarding, the late
// reply to holding 36 would be read as round 2's reply to holding 24, and the rest follow.
constexpr const char* kSameShape = R"(
    {"key": "temp1", "address": 24, "type": "s16", "scale": 0.1},
    {"key": "pressure", "address": 30},
    {"key": "hum1", "address": 36, "scale": 0.1})";

TEST_F(PymodbusSlave, OneLateReplyCostsOneRound)
{
    auto& polled = site(settingsWith(kSameShape, 300), {LineFault::LateReply, 3, 400});
    std::vector<bool> completed;
    for (int round = 1; round <= 4; ++round) {
        completed.push_back(polled.round().completed);
        if (completed.back()) {
            SCOPED_TRACE("round " + std::to_string(round));
            polled.expectReadingsAsTheSlaveSent();
            EXPECT_DOUBLE_EQ(polled.hosted().jsonData()["temp1"].asDouble(), 21.5);
            EXPECT_EQ(polled.hosted().jsonData()["pressure"].asInt(), 999);
        }
    }
    // Reply 3 is round 1's third.
    EXPECT_THAT(completed, ::testing::ElementsAre(false, true, true, true));
}

TEST_F(PymodbusSlave, ARefusedRegisterIsSplitOutReportedOnceAndTriedAloneLater)
{
    // holding 28-30 in one request; 29 is a hole. "maxGap" would read 28-30 across the
    // entry left out, but never across a register the device refuses.
    auto& polled = site(settingsWith(R"(
        {"key": "below", "address": 28},
        {"key": "hole", "address": 29},
        {"key": "pressure", "address": 30})",
                                     300, 1));
    std::vector<std::string> notices;
    const std::vector<int> requests = completedRounds(polled, 8, notices);
    // Round 1: 28-30 refused, then 28 and 29-30, then 29 and 30. Then 28-30 without 29 is two
    // requests, and 29 alone in rounds 2, 4 and 8.
    EXPECT_THAT(requests, ::testing::ElementsAre(5, 3, 2, 3, 2, 2, 2, 3));
    EXPECT_THAT(notices, ::testing::ElementsAre(
                             "holding 29 (hole) refused by the device (Illegal data address): left "
                             "out of the rounds, tried alone again after 1, 2, 4 ... 64 rounds"));
    EXPECT_EQ(polled.hosted().jsonData()["below"].asInt(), 11);
    EXPECT_EQ(polled.hosted().jsonData()["pressure"].asInt(), 999);
    EXPECT_FALSE(polled.hosted().jsonData().isMember("hole"));
}

TEST_F(PymodbusSlave, AGapReadAcrossThatTheSlaveRefusesIsNotReadAcrossAgain)
{
    // 24 and 28 are mapped; 25-27 are holes: with "maxGap" 3 one request would read 24-28.
    auto& polled = site(settingsWith(R"(
        {"key": "temp1", "address": 24, "type": "s16", "scale": 0.1},
        {"key": "below", "address": 28})",
                                     300, 3));
    std::vector<std::string> notices;
    const std::vector<int> requests = completedRounds(polled, 3, notices);
    EXPECT_THAT(requests, ::testing::ElementsAre(3, 2, 2));
    EXPECT_THAT(notices,
                ::testing::ElementsAre("holding 24-28 (temp1, below): the device refuses registers "
                                       "between the entries; they are no longer read across"));
    EXPECT_DOUBLE_EQ(polled.hosted().jsonData()["temp1"].asDouble(), 21.5);
    EXPECT_EQ(polled.hosted().jsonData()["below"].asInt(), 11);
}

// The command itself, as a person runs it: in every round it completes, the readings it hands
// to the threshold check are the slave's, while reply 3 comes 100 ms after the 300 ms timeout.
TEST_F(PymodbusSlave, KorvaHostRunPublishesTheSlavesReadingsInEveryRoundItCompletes)
{
    testsupport::FaultRelay relay(terminal_.takeMaster(), {LineFault::LateReply, 3, 400});
    testsupport::ScratchWorkingDir folder;
    folder.write("settings.json", R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": {
        "t": {"SignalName": "temp1", "ID": "T", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2"},
        "p": {"SignalName": "pressure", "ID": "P", "UpValue": "2000", "UpReconverValue": "1900", "UpAlarmLevel": "2"},
        "h": {"SignalName": "hum1", "ID": "H", "UpValue": "80", "UpReconverValue": "75", "UpAlarmLevel": "2"}},
      "modbusSetting": {"slave": 7, "timeoutMs": 300, "registers": [)" +
                                      std::string(kSameShape) + "]}}");
    std::vector<std::string> command;
    const std::string emulator = KORVA_EMULATOR;
    if (!emulator.empty()) command.push_back(emulator);
    for (const char* arg : {KORVA_HOST, "run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings",
                            "settings.json", "--rounds", "4", "--interval", "0", "--trace"}) {
        command.push_back(arg);
    }
    command.push_back("--serial");
    command.push_back(relay.hostPath());
    const auto run = testsupport::runProgram(command, 60000);
    EXPECT_EQ(run.status, 0) << run.output;
    // Per round, the readings the threshold check was given (by signal name).
    std::vector<std::string> rounds(1);
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("{\"step\":\"round\"", 0) == 0) {
            rounds.back() =
                (line == "{\"step\":\"round\"}" ? "completed:" : "failed:") + rounds.back();
            rounds.emplace_back();
        } else if (line.rfind("{\"call\":\"CheckThresholdBool\"", 0) == 0) {
            const Json::Value args = testsupport::parseJson(line)["args"];
            rounds.back() += " " + args[1].asString() + "=" + args[3].asString();
        }
    }
    rounds.pop_back();
    EXPECT_THAT(rounds,
                ::testing::ElementsAre("failed:", "completed: hum1=45.5 pressure=999 temp1=21.5",
                                       "completed: hum1=45.5 pressure=999 temp1=21.5",
                                       "completed: hum1=45.5 pressure=999 temp1=21.5"))
        << run.output;
}

}  // namespace

namespace {

// A write whose echo never comes may still have been applied: run says it is not confirmed and
// reads the register back, and what it prints is what the slave's datastore holds.
TEST_F(PymodbusSlave, AWriteWhoseEchoIsLostIsNotConfirmedAndReadBack)
{
    // Reply 1 answers round 1's read; reply 2 is the echo of the write.
    testsupport::FaultRelay relay(terminal_.takeMaster(), {LineFault::DroppedReply, 2, 0});
    testsupport::ScratchWorkingDir folder;
    folder.write("settings.json", settingsWith(R"({"key": "u16", "address": 1})", 300));
    folder.write("commands.txt", "write 20 1234\n");
    std::vector<std::string> command;
    const std::string emulator = KORVA_EMULATOR;
    if (!emulator.empty()) command.push_back(emulator);
    for (const char* arg : {KORVA_HOST, "run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings",
                            "settings.json", "--rounds", "2", "--interval", "500", "--quiet"}) {
        command.push_back(arg);
    }
    command.push_back("--serial");
    command.push_back(relay.hostPath());
    const auto run = testsupport::runProgram(command, 60000, "commands.txt");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output,
                ::testing::HasSubstr("round 1: write not confirmed: Connection timed out\n"));
    EXPECT_THAT(run.output, ::testing::HasSubstr(
                                "round 1: read back: register 20 = 1234: the value was applied\n"));
    EXPECT_THAT(run.output, ::testing::HasSubstr("1 sent, 0 confirmed, 1 not confirmed, 0 failed"));
    EXPECT_THAT(holding(20, 1), ::testing::ElementsAre(1234));
}

}  // namespace

namespace {

std::vector<std::string> hostCommand(std::initializer_list<const char*> args,
                                     const std::string& serial)
{
    std::vector<std::string> command;
    const std::string emulator = KORVA_EMULATOR;
    if (!emulator.empty()) command.push_back(emulator);
    command.push_back(KORVA_HOST);
    for (const char* arg : args) command.push_back(arg);
    command.push_back("--serial");
    command.push_back(serial);
    return command;
}

// read, without any settings file: each value of the slave's with its address, its raw words
// and the value they decode to, in both word orders.
TEST_F(PymodbusSlave, ReadPrintsTheSlavesRegistersWithTheirWordsAndValues)
{
    testsupport::FaultRelay relay(terminal_.takeMaster(), {});
    const auto read = testsupport::runProgram(
        hostCommand({"read", "--slave", "7", "--address", "0", "--count", "2", "--rounds", "1"},
                    relay.hostPath()),
        60000);
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_THAT(read.output, ::testing::HasSubstr("poll 1: holding 0: 0xfb2e = 64302\n"));
    EXPECT_THAT(read.output, ::testing::HasSubstr("poll 1: holding 1: 0xd431 = 54321\n"));
    const auto s16 = testsupport::runProgram(
        hostCommand({"read", "--slave", "7", "--type", "s16", "--scale", "0.1", "--rounds", "1"},
                    relay.hostPath()),
        60000);
    EXPECT_THAT(s16.output, ::testing::HasSubstr("poll 1: holding 0: 0xfb2e = -123.4\n"));
    const auto input =
        testsupport::runProgram(hostCommand({"read", "--slave", "7", "--table", "input", "--type",
                                             "f32", "--word-order", "little", "--rounds", "1"},
                                            relay.hostPath()),
                                60000);
    EXPECT_EQ(input.status, 0) << input.output;
    EXPECT_THAT(input.output, ::testing::HasSubstr("poll 1: input 0-1: 0x1092 0x3fc0 = "));
}

std::string hexBytes(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (const auto byte : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, " %02x", byte);
        text += two;
    }
    return text;
}

// --frames: the bytes the slave got and sent, as the relay saw them, and the time its reply came
// (on a pseudo-terminal, which carries them at once, not a turnaround).
TEST_F(PymodbusSlave, FramesAreTheBytesOnTheLineWithTheAnswerTime)
{
    testsupport::FaultRelay relay(terminal_.takeMaster(), {});
    const auto read = testsupport::runProgram(
        hostCommand({"read", "--slave", "7", "--address", "24", "--rounds", "1", "--frames"},
                    relay.hostPath()),
        60000);
    EXPECT_EQ(read.status, 0) << read.output;
    const auto exchanges = relay.exchanges();
    ASSERT_EQ(exchanges.size(), 1u) << read.output;
    EXPECT_THAT(read.output,
                ::testing::ContainsRegex("[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} poll 1: >" +
                                         hexBytes(exchanges[0].request) + "\n"));
    EXPECT_THAT(read.output, ::testing::ContainsRegex("poll 1: <" + hexBytes(exchanges[0].reply) +
                                                      " \\(came [0-9]+\\.[0-9] ms after the "
                                                      "request; turnaround unknown on a "
                                                      "pseudo-terminal\\)\n"));
    EXPECT_THAT(read.output, ::testing::HasSubstr("poll 1: holding 24: 0x00d7 = 215\n"));
}

// run --frames: every request and reply of a round, in the order the relay saw them, before
// the round's readings.
TEST_F(PymodbusSlave, RunShowsEachRoundsFramesBeforeItsReadings)
{
    testsupport::FaultRelay relay(terminal_.takeMaster(), {});
    testsupport::ScratchWorkingDir folder;
    folder.write("settings.json", settingsWith(R"({"key": "u16", "address": 1})", 300));
    std::vector<std::string> command;
    const std::string emulator = KORVA_EMULATOR;
    if (!emulator.empty()) command.push_back(emulator);
    for (const char* arg : {KORVA_HOST, "run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings",
                            "settings.json", "--rounds", "1", "--frames", "--serial"}) {
        command.push_back(arg);
    }
    command.push_back(relay.hostPath());
    const auto run = testsupport::runProgram(command, 60000);
    EXPECT_EQ(run.status, 0) << run.output;
    const auto exchanges = relay.exchanges();
    ASSERT_FALSE(exchanges.empty()) << run.output;
    std::size_t at = 0;
    for (const auto& exchange : exchanges) {
        for (const std::string& frame : {" round 1: >" + hexBytes(exchange.request) + "\n",
                                         " round 1: <" + hexBytes(exchange.reply) + " (came"}) {
            const auto found = run.output.find(frame, at);
            ASSERT_NE(found, std::string::npos) << "no " << frame << " in order\n" << run.output;
            at = found;
        }
    }
    EXPECT_NE(run.output.find("round 1: readings: ", at), std::string::npos) << run.output;
}

}  // namespace
