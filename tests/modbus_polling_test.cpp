// The stand-in host's Modbus polling: the register map, how it is read and decoded, and rounds
// and writes over a real RTU exchange with the simulated device, through the loaded plug-in.

#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <modbus.h>

#include "host/standin/attached_line.h"
#include "host/standin/device_history.h"
#include "host/standin/host_recorder.h"
#include "host/standin/modbus_polling.h"
#include "modbus/register_reads.h"
#include "tests/support/register_entry.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_cases.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/hosting/ioctl_call.h"
#include "tools/korva-host/polling/polling_session.h"
#include "tools/korva-host/simulator/device_simulator.h"

namespace {

using modbus::RegisterEntry;
using modbus::RegisterTable;
using modbus::RegisterType;
using modbus::WordOrder;

Json::Value parse(const std::string& text)
{
    Json::Value value;
    std::istringstream in(text);
    Json::CharReaderBuilder builder;
    std::string problem;
    if (!Json::parseFromStream(builder, in, &value, &problem)) {
        ADD_FAILURE() << problem;
    }
    return value;
}

using testsupport::entry;

constexpr auto H = RegisterTable::Holding;

struct DecodeCase : testsupport::NamedCase {
    RegisterType type;
    WordOrder order;
    double scale;
    double offset;
    std::vector<std::uint16_t> words;
    double reading;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, ScalesTheRawValueOfItsType)
{
    const DecodeCase& c = GetParam();
    RegisterEntry e = entry("k", H, 3, c.type);
    e.wordOrder = c.order;
    e.scale = c.scale;
    e.offset = c.offset;
    modbus::ReadRequest request{H, 2, 3, {&e}};
    std::vector<std::uint16_t> words = {0xdead};  // register 2 belongs to another entry
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_DOUBLE_EQ(modbus::decodeReading(e, request, words.data()), c.reading);
}

INSTANTIATE_TEST_SUITE_P(
    Modbus, Decode,
    ::testing::Values(
        DecodeCase{"U16", RegisterType::U16, WordOrder::Big, 1, 0, {65535, 0}, 65535},
        DecodeCase{
            "S16TenthsWithOffset", RegisterType::S16, WordOrder::Big, 0.1, -2, {0xff9c, 0}, -12},
        DecodeCase{"U32HighWordFirst", RegisterType::U32, WordOrder::Big, 1, 0, {1, 2}, 65538},
        DecodeCase{"U32LowWordFirst", RegisterType::U32, WordOrder::Little, 1, 0, {1, 2}, 131073},
        DecodeCase{"S32Negative", RegisterType::S32, WordOrder::Big, 1, 0, {0xffff, 0xfffe}, -2},
        DecodeCase{
            "F32HighWordFirst", RegisterType::F32, WordOrder::Big, 1, 0, {0x4366, 0x8000}, 230.5},
        DecodeCase{
            "F32LowWordFirst", RegisterType::F32, WordOrder::Little, 2, 0, {0x8000, 0x4366}, 461}),
    testsupport::CaseName());

struct RefusedCase : testsupport::NamedCase {
    const char* modbusSetting;
    const char* message;
};

class RefusedSettings : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSettings, NameTheEntry)
{
    try {
        modbus::readModbusSettings(parse(GetParam().modbusSetting));
        FAIL() << "accepted";
    } catch (const modbus::ModbusSettingsError& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modbus, RefusedSettings,
    ::testing::Values(
        RefusedCase{
            "UnknownType", R"({"registers": [{"key": "a", "address": 0, "type": "u8"}]})",
            R"(modbusSetting registers[0] ("a"): "type" must be "u16", "s16", "u32", "s32" or "f32")"},
        RefusedCase{
            "AddressBeyondTheTable",
            R"({"registers": [{"key": "a", "address": 65535, "type": "f32"}]})",
            R"(modbusSetting registers[0] ("a"): "address" must be an integer from 0 to 65534)"},
        RefusedCase{"NoAddress", R"({"registers": [{"key": "a"}]})",
                    R"(modbusSetting registers[0] ("a"): needs an "address")"},
        RefusedCase{"KeyTwice",
                    R"({"registers": [{"key": "a", "address": 0}, {"key": "a", "address": 1}]})",
                    R"(modbusSetting registers[1] ("a"): the key is used by an earlier entry)"},
        RefusedCase{"MisspeltMember", R"({"registers": [{"key": "a", "adress": 0}]})",
                    R"(modbusSetting registers[0] ("a"): unknown member "adress")"},
        RefusedCase{"SlaveOutOfRange", R"({"slave": 0})",
                    R"(modbusSetting: "slave" must be an integer from 1 to 247)"},
        RefusedCase{"Parity", R"({"parity": "X"})",
                    R"(modbusSetting: "parity" must be "N", "E" or "O")"}),
    testsupport::CaseName());

// A device of the loaded plug-in, polling the simulated device over a pseudo-terminal.
class SimulatedSite : public ::testing::Test {
protected:
    SimulatedSite() : hosted_(KORVA_F_PLUGIN_PATH), line_(lineToSimulator())
    {
        hosted_.initSetting(parse(R"({"appSetting": {"b_mode": 3}, "modbusSetting": {
            "timeoutMs": 50, "registers": [
              {"key": "temp1", "address": 0, "type": "s16", "scale": 0.1},
              {"key": "setpoint", "address": 10},
              {"key": "volt1", "table": "input", "address": 0, "type": "f32"},
              {"key": "runHours", "table": "input", "address": 2, "type": "u32", "wordOrder": "little"}]}})"));
        standin::attachModbusLine(hosted_.device(), &line_);
        recorder_.clear();
    }
    ~SimulatedSite() override { standin::attachModbusLine(hosted_.device(), nullptr); }

    modbus::LineOptions lineToSimulator() const
    {
        modbus::LineOptions options;
        options.device = simulator_.devicePath();
        options.timeoutMs = 50;
        return options;
    }

    standin::RoundOutcome round()
    {
        return standin::pollRound(hosted_.device(), *hosted_.polling(), line_, hosted_.jsonData());
    }

    int writeStatus()
    {
        korvahost::IoctlRequest query;
        query.code = 802;
        query.outCap = 4;
        const auto outcome = korvahost::callIoctl(hosted_.device(), query);
        return static_cast<unsigned char>(outcome.out.at(0)) == 0xff ? -1 : outcome.out.at(0);
    }

    testsupport::StdoutCapture capture_;
    standin::HostRecorder recorder_;
    korvahost::HostedDevice hosted_;
    korvahost::DeviceSimulator simulator_;
    modbus::ModbusLine line_;
};

TEST_F(SimulatedSite, ARoundStoresTheDecodedReadingsAndCompletes)
{
    const auto outcome = round();
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.readings, 4);
    const Json::Value& data = hosted_.jsonData();
    EXPECT_DOUBLE_EQ(data["temp1"].asDouble(), 24.0);
    EXPECT_DOUBLE_EQ(data["volt1"].asDouble(), 229.5);
    EXPECT_EQ(data["runHours"].asInt(), 70000);
    EXPECT_EQ(recorder_.described("SendSP").size(), 1u);
    EXPECT_TRUE(hosted_.device().dataValid_);
}

TEST_F(SimulatedSite, AWriteGoesOutOnTheLineAndItsEchoConfirmsIt)
{
    round();
    korvahost::IoctlRequest write;
    write.code = 206;
    write.payload = std::string("\x0a\x00\x09\x01", 4);  // register 10 := 265
    EXPECT_EQ(korvahost::callIoctl(hosted_.device(), write).result, 0);
    EXPECT_EQ(simulator_.holding(simulated::kSetpoint), 265);
    EXPECT_EQ(writeStatus(), 1);
    round();
    EXPECT_EQ(hosted_.jsonData()["setpoint"].asInt(), 265);
    // Reading replies never reach process_payload, so the confirmation stands.
    EXPECT_EQ(writeStatus(), 1);
}

TEST_F(SimulatedSite, AWrongEchoFailsTheWrite)
{
    simulator_.setFault(simulated::Fault::WrongEcho);
    korvahost::IoctlRequest write;
    write.code = 210;
    write.payload = std::string("\x0a\x00\x01\x00\x02\x00", 6);
    korvahost::callIoctl(hosted_.device(), write);
    EXPECT_TRUE(line_.lastWrite().answered);
    EXPECT_EQ(line_.lastWrite().words[0], 16);
    EXPECT_EQ(line_.lastWrite().words[1], 3);  // two registers written, three echoed
    EXPECT_EQ(writeStatus(), 3);
}

TEST_F(SimulatedSite, ASilentDeviceCallsOnErrorPerFailedReadAndCompletesNoRound)
{
    simulator_.setFault(simulated::Fault::Silent);
    const std::size_t linesBefore = capture_.lines().size();
    const auto outcome = round();
    EXPECT_FALSE(outcome.completed);
    // After its first timeout the device is asked nothing more that round.
    EXPECT_THAT(outcome.failures,
                ::testing::ElementsAre("holding 0 (temp1): Connection timed out",
                                       "holding 10 (setpoint): not read: the device did not "
                                       "answer holding 0 (temp1) this round",
                                       "input 0-3 (volt1, runHours): not read: the device did not "
                                       "answer holding 0 (temp1) this round"));
    const auto lines = capture_.lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(linesBefore), lines.end()),
              std::vector<std::string>(3, "SPModbus get error"));
    EXPECT_TRUE(recorder_.calls().empty());
    EXPECT_FALSE(hosted_.device().dataValid_);
    // It answers again: what has no owed shape is read at once; holding 0's reply may still
    // come, so holding 0 and holding 10, of its shape, wait for its horizon.
    simulator_.setFault(simulated::Fault::None);
    const auto back = round();
    EXPECT_EQ(back.readKeys, (std::vector<std::string>{"volt1", "runHours"}));
    EXPECT_THAT(back.failures,
                ::testing::ElementsAre("holding 0 (temp1): not read: a late reply of its shape to "
                                       "an earlier request may still come",
                                       "holding 10 (setpoint): not read: a late reply of its shape "
                                       "to an earlier request may still come"));
}

TEST_F(SimulatedSite, AFloatThatIsNotANumberIsAFailedReadOfItsEntryAndLeavesTheJsonData)
{
    hosted_.initSetting(parse(R"({"appSetting": {"b_mode": 3}, "modbusSetting": {
        "timeoutMs": 50, "registers": [
          {"key": "temp1", "address": 0, "type": "s16", "scale": 0.1},
          {"key": "flow", "address": 12, "type": "f32"}]}})"));
    EXPECT_TRUE(round().completed);
    EXPECT_TRUE(hosted_.jsonData().isMember("flow"));
    simulator_.setHolding(12, 0xffc0);  // a negative quiet NaN, high word first
    const auto outcome = round();
    EXPECT_FALSE(outcome.completed);
    EXPECT_THAT(outcome.failures,
                ::testing::ElementsAre("holding 12-13 (flow): decodes to -nan, not a reading"));
    EXPECT_FALSE(hosted_.jsonData().isMember("flow"));
    EXPECT_TRUE(hosted_.jsonData().isMember("temp1"));
}

// The plug-in reads every reading as a float: one that scale and offset take past the float
// range fails as NaN does, instead of reaching the thresholds as an infinity.
TEST_F(SimulatedSite, AReadingBeyondAFloatAfterScaleAndOffsetIsAFailedReadOfItsEntry)
{
    hosted_.initSetting(parse(R"({"appSetting": {"b_mode": 3}, "modbusSetting": {
        "timeoutMs": 50, "registers": [
          {"key": "temp1", "address": 0, "type": "s16", "scale": 0.1},
          {"key": "high", "address": 1, "type": "u16", "offset": 1e39},
          {"key": "low", "address": 0, "type": "s16", "scale": -1e38},
          {"key": "edge", "address": 1, "type": "u16", "scale": 0, "offset": 3.4e38}]}})"));
    const auto outcome = round();
    EXPECT_FALSE(outcome.completed);
    EXPECT_THAT(
        outcome.failures,
        ::testing::UnorderedElementsAre(
            "holding 1 (high): reads 1e+39 after scale and offset, beyond a single-precision "
            "float, not a reading",
            ::testing::MatchesRegex("holding 0 \\(low\\): reads -[0-9.e+]+ after scale and offset, "
                                    "beyond a single-precision float, not a reading")));
    EXPECT_FALSE(hosted_.jsonData().isMember("high"));
    EXPECT_FALSE(hosted_.jsonData().isMember("low"));
    EXPECT_TRUE(hosted_.jsonData().isMember("temp1"));
    EXPECT_TRUE(hosted_.jsonData().isMember("edge"));
}

TEST_F(SimulatedSite, HistoryKeepsEveryRoundsBlock)
{
    char path[] = "/tmp/korva-history-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    standin::setDeviceHistoryFile(path);
    round();
    round();
    standin::setDeviceHistoryFile("");
    std::ifstream file(path, std::ios::binary);
    const std::string history((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    std::remove(path);
    const auto saved = recorder_.calls();
    ASSERT_EQ(history.size(), 22u);
    std::vector<std::string> blocks;
    for (const auto& call : saved) {
        if (call.name == "SaveDeviceHistory") {
            blocks.push_back(std::get<std::string>(call.args[0]));
        }
    }
    ASSERT_EQ(blocks.size(), 2u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(history.data());
    EXPECT_EQ(standin::hexText(bytes, 11), blocks[0]);
    EXPECT_EQ(standin::hexText(bytes + 11, 11), blocks[1]);
}

// The simulated device against requests a plain libmodbus master sends it.
class SimulatorProtocol : public ::testing::Test {
protected:
    SimulatorProtocol() : master_(modbus_new_rtu(simulator_.devicePath().c_str(), 9600, 'N', 8, 1))
    {
        modbus_set_response_timeout(master_, 0, 100000);
        modbus_set_slave(master_, simulated::kSlave);
        EXPECT_EQ(modbus_connect(master_), 0);
    }
    ~SimulatorProtocol() override
    {
        modbus_close(master_);
        modbus_free(master_);
    }
    // The reply's function byte and first data byte, or {-1, -1} without one.
    std::pair<int, int> exchange(const std::vector<std::uint8_t>& request)
    {
        std::uint8_t reply[MODBUS_RTU_MAX_ADU_LENGTH];
        modbus_flush(master_);
        if (modbus_send_raw_request(master_, request.data(), static_cast<int>(request.size())) <
                0 ||
            modbus_receive_confirmation(master_, reply) <= 0) {
            return {-1, -1};
        }
        return {reply[1], reply[2]};
    }

    korvahost::DeviceSimulator simulator_;
    modbus_t* master_;
};

TEST_F(SimulatorProtocol, FunctionsItDoesNotServeGetException01)
{
    // Read coils (framed by libmodbus), diagnostics and read device identification (not).
    EXPECT_EQ(exchange({1, 0x01, 0, 0, 0, 8}), std::make_pair(0x81, 1));
    EXPECT_EQ(exchange({1, 0x08, 0, 0, 0x12, 0x34}), std::make_pair(0x88, 1));
    EXPECT_EQ(exchange({1, 0x2b, 0x0e, 1, 0}), std::make_pair(0xab, 1));
    // And it still serves what it does.
    std::uint16_t temperature = 0;
    EXPECT_EQ(modbus_read_registers(master_, simulated::kTemperature, 1, &temperature), 1);
}

TEST_F(SimulatorProtocol, ARequestForAnotherUnitLosesNoLaterRequest)
{
    std::uint16_t word = 0;
    modbus_set_slave(master_, 9);
    EXPECT_EQ(modbus_read_registers(master_, simulated::kTemperature, 1, &word), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    modbus_set_slave(master_, simulated::kSlave);
    EXPECT_EQ(modbus_read_registers(master_, simulated::kSetpoint, 1, &word), 1);
}

// What a session reports, in order.
class RecordingPresenter : public korvahost::RunPresenter {
public:
    std::vector<std::string> events;

    void roundStarted(int round) override { events.push_back("start " + std::to_string(round)); }
    void roundEnded(int round, const standin::RoundOutcome& outcome) override
    {
        events.push_back("end " + std::to_string(round) + (outcome.completed ? "" : " failed"));
    }
    bool judgesWrites() const override { return true; }
    void writeDone(const korvahost::IoctlOutcome&, const korvahost::WriteResult& result) override
    {
        events.push_back("write status " + std::to_string(result.status));
    }
    void statusDone(const korvahost::IoctlOutcome&, int) override {}
    void jsonDone(const korvahost::IoctlOutcome&, const std::string& text) override
    {
        events.push_back("json " + text);
    }
    void note(const std::string& text) override { events.push_back(text); }
};

// Commands after chosen rounds; "stop" asks the run to stop as Ctrl-C does.
class Script : public korvahost::ScheduledCommands {
public:
    using ScheduledCommands::ScheduledCommands;
    std::vector<std::string> wait(int timeoutMs, int round) override
    {
        auto lines = ScheduledCommands::wait(timeoutMs, round);
        if (!lines.empty() && lines.front() == "stop") {
            std::raise(SIGINT);
            lines.erase(lines.begin());
        }
        return lines;
    }
};

// Round 3 follows round 2's timeout at once: holding 0's reply is still owed, so the round
// reads what it can and is not completed.
TEST_F(SimulatedSite, ASessionRunsCommandsBetweenRoundsUntilStopped)
{
    RecordingPresenter presenter;
    korvahost::StopOnSignal stopOnSignal;
    Script commands(
        {{1, {"fault silent"}}, {2, {"fault none", "write 10 7", "frobnicate"}}, {3, {"stop"}}});
    {
        korvahost::PollingSession session(hosted_, line_, presenter, &simulator_);
        session.run(std::nullopt, 0, commands);
    }
    EXPECT_THAT(presenter.events,
                ::testing::ElementsAre(
                    "start 1", "end 1", "simulated device: fault silent", "start 2", "end 2 failed",
                    "simulated device: fault none", "write status 1",
                    "cannot run \"frobnicate\": the commands are write ADDR VALUE, write ADDR "
                    "V1,V2,..., status, json or fault NAME",
                    "start 3", "end 3 failed"));
    EXPECT_TRUE(korvahost::stopRequested());
    // The session gave the line back: a write now is only reported.
    korvahost::IoctlRequest write;
    write.code = 206;
    write.payload = std::string("\x0a\x00\x08\x00", 4);
    korvahost::callIoctl(hosted_.device(), write);
    EXPECT_EQ(simulator_.holding(simulated::kSetpoint), 7);
}

}  // namespace
