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

// ADD_FAILURE records the problem without leaving the function, so a test whose settings text is
// malformed goes on with whatever value the reader left and is still marked as failed.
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

// An entry at holding 3, as the settings give it (its "key" and "address" added), the words of
// holding 3 on, and its reading. Each order has its words written out, as the registers carry
// the bytes.
struct DecodeCase : testsupport::NamedCase {
    // A fragment of JSON, not a whole object: the test puts it after the "address" member, so it
    // must hold at least one member and carry no leading or trailing comma.
    const char* members;
    std::vector<std::uint16_t> words;
    // The value after scale and offset. For S16TenthsWithOffset, 0xff9c is -100 as a signed 16-bit
    // number, times 0.1 gives -10, and the offset of -2 makes -12. The words {1, 2} as a u32 are 1
    // * 65536 + 2 = 65538 high word first, and 2 * 65536 + 1 = 131073 low word first.
    double reading;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

// Settings text goes through the real settings reader, so a case covers both the parsing of its
// members and the decoding that follows. Cases with "bit" expect 1 or 0: bit 4 of 0x0010 is set,
// bit 15 of 0x7fff is clear.
TEST_P(Decode, ScalesTheRawValueOfItsTypeInItsOrder)
{
    const DecodeCase& c = GetParam();
    const modbus::ModbusSettings read = modbus::readModbusSettings(
        parse(std::string(R"({"registers": [{"key": "k", "address": 3, )") + c.members + "}]}"));
    const RegisterEntry& e = read.registers.at(0);
    // The request starts at register 2, one before the entry, so the decoder has to work out the
    // entry's place as address minus start, 3 - 2 = 1. A u32 gives a request of three registers,
    // with the value in words 1 and 2. A decoder that took the first word of the reply would pick
    // up 0xdead.
    modbus::ReadRequest request{e.table, 2, 1 + e.words(), {&e}};
    std::vector<std::uint16_t> words = {0xdead};  // register 2 belongs to another entry
    words.insert(words.end(), c.words.begin(), c.words.end());
    // The comparison allows a few units in the last place, which scaled readings need: 0.1 has no
    // exact binary form, so -100 * 0.1 - 2 need not be -12 to the last bit.
    EXPECT_DOUBLE_EQ(modbus::decodeReading(e, request, words.data()), c.reading);
}

// 230.5 is the f32 0x43668000, 98765.4321 the f64 0x40f81cd6e9e1b08a, 123456789012345 the u64
// 0x00007048860ddf79.
INSTANTIATE_TEST_SUITE_P(
    Modbus, Decode,
    ::testing::Values(
        DecodeCase{"U16", R"("type": "u16")", {65535}, 65535},
        DecodeCase{
            "S16TenthsWithOffset", R"("type": "s16", "scale": 0.1, "offset": -2)", {0xff9c}, -12},
        DecodeCase{"U32HighWordFirst", R"("type": "u32")", {1, 2}, 65538},
        DecodeCase{"U32LowWordFirst", R"("type": "u32", "wordOrder": "little")", {1, 2}, 131073},
        DecodeCase{"U32BytesSwapped",
                   R"("type": "u32", "byteOrder": "BADC")",
                   {0x3412, 0x7856},
                   0x12345678},
        DecodeCase{"S32Negative", R"("type": "s32")", {0xffff, 0xfffe}, -2},
        DecodeCase{"F32ABCD", R"("type": "f32", "byteOrder": "ABCD")", {0x4366, 0x8000}, 230.5},
        DecodeCase{"F32CDAB", R"("type": "f32", "byteOrder": "CDAB")", {0x8000, 0x4366}, 230.5},
        DecodeCase{"F32BADC", R"("type": "f32", "byteOrder": "BADC")", {0x6643, 0x0080}, 230.5},
        DecodeCase{"F32DCBA", R"("type": "f32", "byteOrder": "DCBA")", {0x0080, 0x6643}, 230.5},
        DecodeCase{"F32LowWordFirstScaled",
                   R"("type": "f32", "wordOrder": "little", "scale": 2)",
                   {0x8000, 0x4366},
                   461},
        DecodeCase{
            "U64ABCDEFGH", R"("type": "u64")", {0x0000, 0x7048, 0x860d, 0xdf79}, 123456789012345},
        DecodeCase{"U64GHEFCDAB",
                   R"("type": "u64", "byteOrder": "GHEFCDAB")",
                   {0xdf79, 0x860d, 0x7048, 0x0000},
                   123456789012345},
        DecodeCase{"U64LowWordFirst",
                   R"("type": "u64", "wordOrder": "little")",
                   {0xdf79, 0x860d, 0x7048, 0x0000},
                   123456789012345},
        DecodeCase{"S64Negative", R"("type": "s64")", {0xffff, 0xffff, 0xffff, 0xfffe}, -2},
        DecodeCase{"F64ABCDEFGH", R"("type": "f64")", {0x40f8, 0x1cd6, 0xe9e1, 0xb08a}, 98765.4321},
        DecodeCase{"F64BADCFEHG",
                   R"("type": "f64", "byteOrder": "BADCFEHG")",
                   {0xf840, 0xd61c, 0xe1e9, 0x8ab0},
                   98765.4321},
        DecodeCase{"F64HGFEDCBA",
                   R"("type": "f64", "byteOrder": "HGFEDCBA")",
                   {0x8ab0, 0xe1e9, 0xd61c, 0xf840},
                   98765.4321},
        DecodeCase{"BitOfARegister", R"("bit": 4)", {0x0010}, 1},
        DecodeCase{"HighBitOfARegister", R"("bit": 15)", {0x7fff}, 0},
        DecodeCase{"Coil", R"("table": "coil")", {1}, 1},
        DecodeCase{"DiscreteInput", R"("table": "discrete")", {0}, 0}),
    testsupport::CaseName());

// Settings that must not be accepted, with the complete text of the error. The text names the
// entry by its index and key, or only the setting when the fault lies outside the register list,
// so rewording a message in the reader means changing it here too.
struct RefusedCase : testsupport::NamedCase {
    const char* modbusSetting;
    const char* message;
};

class RefusedSettings : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSettings, NameTheEntry)
{
    try {
        modbus::readModbusSettings(parse(GetParam().modbusSetting));
        // Reached only if the reader threw nothing. FAIL returns from the test at once. An
        // exception of another type is not caught here and is reported by the test framework as a
        // failure of its own.
        FAIL() << "accepted";
    } catch (const modbus::ModbusSettingsError& e) {
        // Compares the characters of the two C strings; EXPECT_EQ on them would compare the
        // pointers.
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// The upper address limit depends on the width of the type, because the last register of a value
// must still be at 65535 or below. A two-register f32 may start at 65534 at the latest, and a
// four-register f64 at 65532. An entry without a "type" is treated as a u16, which is why
// AByteOrderOfOneRegister is told about a u16 it never mentions.
INSTANTIATE_TEST_SUITE_P(
    Modbus, RefusedSettings,
    ::testing::Values(
        RefusedCase{"UnknownType", R"({"registers": [{"key": "a", "address": 0, "type": "u8"}]})",
                    R"(modbusSetting registers[0] ("a"): "type" must be "u16", "s16", "u32", )"
                    R"("s32", "f32", "u64", "s64" or "f64")"},
        RefusedCase{"UnknownTable",
                    R"({"registers": [{"key": "a", "address": 0, "table": "coils"}]})",
                    R"(modbusSetting registers[0] ("a"): "table" must be "holding", "input", )"
                    R"("coil" or "discrete")"},
        RefusedCase{
            "AddressBeyondTheTable",
            R"({"registers": [{"key": "a", "address": 65535, "type": "f32"}]})",
            R"(modbusSetting registers[0] ("a"): "address" must be an integer from 0 to 65534)"},
        RefusedCase{
            "A64BitValueBeyondTheTable",
            R"({"registers": [{"key": "a", "address": 65533, "type": "f64"}]})",
            R"(modbusSetting registers[0] ("a"): "address" must be an integer from 0 to 65532)"},
        RefusedCase{"AByteOrderOfAnotherWidth",
                    R"({"registers": [{"key": "a", "address": 0, "type": "u64", )"
                    R"("byteOrder": "CDAB"}]})",
                    R"(modbusSetting registers[0] ("a"): "byteOrder" of a u64 must be )"
                    R"("ABCDEFGH", "GHEFCDAB", "BADCFEHG" or "HGFEDCBA")"},
        RefusedCase{"AByteOrderOfOneRegister",
                    R"({"registers": [{"key": "a", "address": 0, "byteOrder": "BA"}]})",
                    R"(modbusSetting registers[0] ("a"): "byteOrder" applies to 32- and )"
                    R"(64-bit types, not to a u16)"},
        RefusedCase{"BothOrders",
                    R"({"registers": [{"key": "a", "address": 0, "type": "f32", )"
                    R"("wordOrder": "little", "byteOrder": "CDAB"}]})",
                    R"(modbusSetting registers[0] ("a"): "wordOrder" and "byteOrder" are both )"
                    R"(given: give one ("byteOrder" says the order of the words too))"},
        RefusedCase{"ACoilWithAType",
                    R"({"registers": [{"key": "a", "address": 0, "table": "coil", )"
                    R"("type": "u16"}]})",
                    R"(modbusSetting registers[0] ("a"): "type" does not apply to a coil: it is )"
                    R"(one bit, read as true or false)"},
        RefusedCase{"ADiscreteInputWithAnOffset",
                    R"({"registers": [{"key": "a", "address": 0, "table": "discrete", )"
                    R"("offset": 1}]})",
                    R"(modbusSetting registers[0] ("a"): "offset" does not apply to a discrete )"
                    R"(input: it is one bit, read as true or false)"},
        RefusedCase{"ABitOfACoil",
                    R"({"registers": [{"key": "a", "address": 0, "table": "coil", "bit": 1}]})",
                    R"(modbusSetting registers[0] ("a"): "bit" does not apply to a coil: it is )"
                    R"(one bit, read as true or false)"},
        RefusedCase{"ABitOfATwoRegisterType",
                    R"({"registers": [{"key": "a", "address": 0, "type": "u32", "bit": 1}]})",
                    R"(modbusSetting registers[0] ("a"): "bit" takes one bit of a 16-bit )"
                    R"(register, not of a u32 (leave "type" out))"},
        RefusedCase{"ABitScaled",
                    R"({"registers": [{"key": "a", "address": 0, "bit": 1, "scale": 2}]})",
                    R"(modbusSetting registers[0] ("a"): "scale" does not apply to a bit of a )"
                    R"(register: it is read as true or false)"},
        RefusedCase{"ABitBeyond15", R"({"registers": [{"key": "a", "address": 0, "bit": 16}]})",
                    R"(modbusSetting registers[0] ("a"): "bit" must be an integer from 0 to 15)"},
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
                    R"(modbusSetting: "parity" must be "N", "E" or "O")"},
        RefusedCase{"StopBits", R"({"stopBits": 1.5})",
                    R"(modbusSetting: "stopBits" must be 1 or 2)"}),
    testsupport::CaseName());

// A device of the loaded plug-in, polling the simulated device over a pseudo-terminal.
class SimulatedSite : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, not of this list. lineToSimulator()
    // reads simulator_, which is therefore declared before line_; swapping the two declarations
    // would ask an unbuilt simulator for its path.
    SimulatedSite() : hosted_(KORVA_F_PLUGIN_PATH), line_(lineToSimulator())
    {
        // This map makes three requests a round: holding 0, holding 10, and input 0-3, because
        // volt1 takes input registers 0 and 1 and runHours follows directly in 2 and 3. Tests that
        // count failures rely on this grouping. Entries that leave "table" or "type" out are
        // holding registers of type u16.
        hosted_.initSetting(parse(R"({"appSetting": {"b_mode": 3}, "modbusSetting": {
            "timeoutMs": 50, "registers": [
              {"key": "temp1", "address": 0, "type": "s16", "scale": 0.1},
              {"key": "setpoint", "address": 10},
              {"key": "volt1", "table": "input", "address": 0, "type": "f32"},
              {"key": "runHours", "table": "input", "address": 2, "type": "u32", "wordOrder": "little"}]}})"));
        standin::attachModbusLine(hosted_.device(), &line_);
        // Drops the calls recorded while the plug-in was loaded and set up, so that a test sees
        // only what its own rounds and writes cause.
        recorder_.clear();
    }
    // The body of a destructor runs before the members are destroyed, so the device lets go of its
    // pointer to line_ while the line still exists.
    ~SimulatedSite() override { standin::attachModbusLine(hosted_.device(), nullptr); }

    modbus::LineOptions lineToSimulator() const
    {
        modbus::LineOptions options;
        options.device = simulator_.devicePath();
        // The same 50 ms as "timeoutMs" in the settings. It bounds what a test with a silent
        // device has to wait for its first failed read.
        options.timeoutMs = 50;
        return options;
    }

    standin::RoundOutcome round()
    {
        // The polling and the JSON data are fetched from the host device at each call, so a test
        // that calls initSetting again polls the register map it has just given. The JSON data
        // carries over from round to round, which lets a test see a stale reading being removed.
        return standin::pollRound(hosted_.device(), *hosted_.polling(), line_, hosted_.jsonData());
    }

    // Asks the device for the state of its last write through ioctl code 802. Only the first byte
    // of the answer is looked at. The tests see 1 once an echo has confirmed the write and 3 after
    // a wrong echo.
    int writeStatus()
    {
        korvahost::IoctlRequest query;
        query.code = 802;
        query.outCap = 4;
        const auto outcome = korvahost::callIoctl(hosted_.device(), query);
        // The cast is needed where char is signed: the byte 0xff would then be -1 and never equal
        // 0xff. An empty answer makes at(0) throw, which fails the test instead of reading past
        // the end.
        return static_cast<unsigned char>(outcome.out.at(0)) == 0xff ? -1 : outcome.out.at(0);
    }

    // The order of these members matters. They are destroyed from the bottom up, so the line goes
    // before the simulator at its other end, and the capture and the recorder outlive the hosted
    // device, whose output and host calls they hold.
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
    // The raw register holds 240, scaled by 0.1.
    EXPECT_DOUBLE_EQ(data["temp1"].asDouble(), 24.0);
    EXPECT_DOUBLE_EQ(data["volt1"].asDouble(), 229.5);
    // 70000 does not fit one register: it is 1 * 65536 + 4464, sent as 4464 and then 1 because
    // this entry has its low word first. A reading that lost a word or swapped the two would show
    // here.
    EXPECT_EQ(data["runHours"].asInt(), 70000);
    EXPECT_EQ(recorder_.described("SendSP").size(), 1u);
    EXPECT_TRUE(hosted_.device().dataValid_);
}

TEST_F(SimulatedSite, AWriteGoesOutOnTheLineAndItsEchoConfirmsIt)
{
    // A round before the write, so that the write follows ordinary polling traffic on the same
    // line.
    round();
    korvahost::IoctlRequest write;
    write.code = 206;
    // Address and value are two bytes each, low byte first: 0a 00 is register 10 and 09 01 is
    // 0x0109 = 265. The two bytes of the value differ, so a swapped pair would arrive as 0x0901 =
    // 2305. The length is given because the payload contains a zero byte, at which a plain C
    // string would end.
    write.payload = std::string("\x0a\x00\x09\x01", 4);  // register 10 := 265
    EXPECT_EQ(korvahost::callIoctl(hosted_.device(), write).result, 0);
    // Looks at the register in the simulator itself, so the write is known to have reached the
    // device whatever the plug-in reports about it.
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
    // Register 10 and then two values, 1 and 2, each low byte first.
    write.payload = std::string("\x0a\x00\x01\x00\x02\x00", 6);
    korvahost::callIoctl(hosted_.device(), write);
    // A wrong echo still counts as an answer. This tells the case apart from a device that stays
    // silent, and the status of 3 below comes from the content of the reply.
    EXPECT_TRUE(line_.lastWrite().answered);
    // 16 is the Modbus function code for writing several registers.
    EXPECT_EQ(line_.lastWrite().words[0], 16);
    EXPECT_EQ(line_.lastWrite().words[1], 3);  // two registers written, three echoed
    EXPECT_EQ(writeStatus(), 3);
}

TEST_F(SimulatedSite, ASilentDeviceCallsOnErrorPerFailedReadAndCompletesNoRound)
{
    simulator_.setFault(simulated::Fault::Silent);
    // Setting up the fixture may already have printed lines, so the check further down compares
    // only those that come after this count.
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
    // Three lines for three requests, although only the first was sent: the two that were skipped
    // after the timeout are reported to the plug-in as failed reads as well.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(linesBefore), lines.end()),
              std::vector<std::string>(3, "SPModbus get error"));
    // With no reading taken, the round makes no host call and leaves the data marked as not valid.
    EXPECT_TRUE(recorder_.calls().empty());
    EXPECT_FALSE(hosted_.device().dataValid_);
    // It answers again: what has no owed shape is read at once; holding 0's reply may still
    // come, so holding 0 and holding 10, of its shape, wait for its horizon.
    simulator_.setFault(simulated::Fault::None);
    // An RTU reply to a read carries the unit, the function and a byte count, but not the address.
    // Holding 0 and holding 10 both ask for one holding register, so a late reply to the first
    // would look like a good reply to the second. The input request has another function and asks
    // for four registers, so it cannot be confused with either.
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
    // The first round has to store flow, or its absence later would not prove that it was removed.
    EXPECT_TRUE(hosted_.jsonData().isMember("flow"));
    // One word is enough: 0xffc0 sets the sign, the whole exponent and the top bit of the
    // fraction, so the value is not a number whatever register 13 holds.
    simulator_.setHolding(12, 0xffc0);  // a negative quiet NaN, high word first
    const auto outcome = round();
    EXPECT_FALSE(outcome.completed);
    EXPECT_THAT(outcome.failures,
                ::testing::ElementsAre("holding 12-13 (flow): decodes to -nan, not a reading"));
    // The earlier reading is taken out of the JSON data and not left standing as if it were
    // current, while temp1, read in the same round, stays.
    EXPECT_FALSE(hosted_.jsonData().isMember("flow"));
    EXPECT_TRUE(hosted_.jsonData().isMember("temp1"));
}

// The plug-in reads every reading as a float: one that scale and offset take past the float
// range fails as NaN does, instead of reaching the thresholds as an infinity.
TEST_F(SimulatedSite, AReadingBeyondAFloatAfterScaleAndOffsetIsAFailedReadOfItsEntry)
{
    // The largest float is about 3.403e38. high gets 1e39 from its offset alone, and low gets 240
    // * -1e38 = -2.4e40, so both are beyond it. edge has scale 0 and so reads its offset, 3.4e38,
    // which is just inside. low shares register 0 with temp1, and edge shares register 1 with
    // high, so a refused value must cost its own entry and not the others read from that register.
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

// Coils, discrete inputs and a bit of a register reach the JSON data as true and false, round
// after round as the device's change: the fan starts at step 5 (29 °C), the door opens at 8.
TEST_F(SimulatedSite, CoilsDiscreteInputsAndBitsOfARegisterAreStoredAsTrueAndFalse)
{
    hosted_.initSetting(parse(R"({"appSetting": {"b_mode": 3}, "modbusSetting": {
        "timeoutMs": 50, "registers": [
          {"key": "temp1", "address": 0, "type": "s16", "scale": 0.1},
          {"key": "fan", "table": "coil", "address": 0},
          {"key": "heater", "table": "coil", "address": 1},
          {"key": "door", "table": "discrete", "address": 0},
          {"key": "breaker", "table": "discrete", "address": 1},
          {"key": "alarm", "address": 12, "bit": 2},
          {"key": "fault", "address": 12, "bit": 3}]}})"));
    // 0x0004 has only bit 2 set, so alarm reads true and fault false from the same register.
    simulator_.setHolding(12, 0x0004);
    std::vector<std::string> rounds;
    for (int round = 1; round <= 9; ++round) {
        // The loop variable hides the fixture's method of the same name, hence this->.
        ASSERT_TRUE(this->round().completed) << "round " << round;
        const Json::Value& data = hosted_.jsonData();
        std::string text;
        for (const char* key : {"fan", "heater", "door", "breaker", "alarm", "fault"}) {
            // The type is checked as well as the value, since a number 0 or 1 would pass asBool()
            // too.
            ASSERT_TRUE(data[key].isBool()) << key << " in round " << round;
            text += data[key].asBool() ? "1" : "0";
        }
        rounds.push_back(text);
    }
    // One digit for each key in the order of the loop above. "000110" is breaker and alarm. Round
    // 1 is step 0 of the scenario, so the fan of step 5 shows first in round 6, "100110", and the
    // door of step 8 in round 9, "101110".
    EXPECT_THAT(rounds, ::testing::ElementsAre("000110", "000110", "000110", "000110", "000110",
                                               "100110", "100110", "100110", "101110"));
}

// A float that cannot be right, as a wrong byte order gives one, is kept as read and named once.
TEST_F(SimulatedSite, AFloatThatCannotBeRightIsKeptAndNamedOnceForItsKey)
{
    // iL3 and volt1 read the same two registers in opposite word orders. High word first they are
    // 0x00004366, a subnormal of about 2.4e-41. Low word first they are 0x43660000, which is 230.
    // Only the entry with the wrong order may be named.
    hosted_.initSetting(parse(R"({"appSetting": {"b_mode": 3}, "modbusSetting": {
        "timeoutMs": 50, "registers": [
          {"key": "iL3", "address": 12, "type": "f32"},
          {"key": "iL1", "address": 14, "type": "f32"},
          {"key": "volt1", "address": 12, "type": "f32", "byteOrder": "CDAB"}]}})"));
    simulator_.setHolding(12, 0x0000);  // 230 with the low word first
    simulator_.setHolding(13, 0x4366);
    simulator_.setHolding(14, 0x7f00);  // 1.7e+38
    simulator_.setHolding(15, 0x0000);
    auto outcome = round();
    // A doubtful value is no failed read, so the round still completes.
    ASSERT_TRUE(outcome.completed);
    EXPECT_THAT(outcome.notices,
                ::testing::UnorderedElementsAre(
                    ::testing::MatchesRegex("iL3 reads 2\\.[0-9]+e-41: check its "
                                            "wordOrder/byteOrder \\(a subnormal f32 cannot be "
                                            "right; kept as read\\)"),
                    "iL1 reads 1.7014118e+38: check its wordOrder/byteOrder (an f32 of magnitude "
                    "above 1e+15 cannot be right; kept as read)"));
    EXPECT_THAT(outcome.doubtful, ::testing::UnorderedElementsAre("iL1", "iL3"));
    EXPECT_FLOAT_EQ(hosted_.jsonData()["iL1"].asFloat(), 1.7014118e38f);
    EXPECT_GT(hosted_.jsonData()["iL3"].asDouble(), 0);
    EXPECT_EQ(hosted_.jsonData()["volt1"].asInt(), 230);
    // The registers were not changed by the test, so the same doubtful values are read again; the
    // notices are absent because both keys have already been named.
    outcome = round();
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_TRUE(outcome.doubtful.empty());
}

TEST_F(SimulatedSite, HistoryKeepsEveryRoundsBlock)
{
    // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/korva-history-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the name is needed; the history code opens the file itself.
    close(fd);
    standin::setDeviceHistoryFile(path);
    round();
    round();
    standin::setDeviceHistoryFile("");
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string history((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    // The file is removed before the first check on its content, since a failing ASSERT leaves the
    // test at once and would leave the file behind.
    std::remove(path);
    const auto saved = recorder_.calls();
    // Two rounds of one 11-byte block each. The size is checked before the bytes are compared, so
    // the reads at offsets 0 and 11 stay within the string.
    ASSERT_EQ(history.size(), 22u);
    std::vector<std::string> blocks;
    for (const auto& call : saved) {
        if (call.name == "SaveDeviceHistory") {
            // The recorder holds the block as hex text, while the file holds the raw bytes, which
            // is why those pass through hexText before the comparison.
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
    // simulator_ is declared before master_ and so is already running when its path is needed
    // here.
    SimulatorProtocol() : master_(modbus_new_rtu(simulator_.devicePath().c_str(), 9600, 'N', 8, 1))
    {
        // Zero seconds and 100000 microseconds, so an unanswered request costs a test 100 ms.
        modbus_set_response_timeout(master_, 0, 100000);
        modbus_set_slave(master_, simulated::kSlave);
        // An ASSERT cannot be used in a constructor, because it returns from the function it
        // stands in.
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
        // Throws away bytes left over from an earlier exchange, which would otherwise be taken for
        // the start of this reply.
        modbus_flush(master_);
        // The request holds the unit and what follows it, without a checksum; libmodbus appends
        // that when it sends. A timeout or a malformed reply makes the receive return -1. Byte 0
        // of the reply is the unit, so the function is byte 1.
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

// An exception reply sets the top bit of the function code and carries the exception code as its
// first data byte: 0x05 comes back as 0x85 with 1, the code for an illegal function.
TEST_F(SimulatorProtocol, FunctionsItDoesNotServeGetException01)
{
    // Write a coil (framed by libmodbus), diagnostics and read device identification (not).
    EXPECT_EQ(exchange({1, 0x05, 0, 0, 0xff, 0}), std::make_pair(0x85, 1));
    EXPECT_EQ(exchange({1, 0x08, 0, 0, 0x12, 0x34}), std::make_pair(0x88, 1));
    EXPECT_EQ(exchange({1, 0x2b, 0x0e, 1, 0}), std::make_pair(0xab, 1));
    // And it still serves what it does.
    std::uint16_t temperature = 0;
    EXPECT_EQ(modbus_read_registers(master_, simulated::kTemperature, 1, &temperature), 1);
}

// Its coils and discrete inputs as libmodbus's own master reads them, at the scenario's first
// step: 24 °C, the fan off, the door closed, the breaker closed.
TEST_F(SimulatorProtocol, ServesItsCoilsAndDiscreteInputs)
{
    // The 9s are values no coil can have, so an element the read did not fill would fail the
    // checks below.
    std::uint8_t coils[2] = {9, 9};
    ASSERT_EQ(modbus_read_bits(master_, simulated::kFan, 2, coils), 2);
    // The results are indexed by address, which is right only because the read starts at address
    // 0.
    EXPECT_EQ(coils[simulated::kFan], 0);
    EXPECT_EQ(coils[simulated::kHeater], 0);
    std::uint8_t inputs[2] = {9, 9};
    ASSERT_EQ(modbus_read_input_bits(master_, simulated::kDoor, 2, inputs), 2);
    EXPECT_EQ(inputs[simulated::kDoor], 0);
    EXPECT_EQ(inputs[simulated::kBreaker], 1);
    std::uint8_t beyond[1];
    // The first address past the discrete inputs. The device must answer it with the
    // illegal-address exception, which libmodbus turns into EMBXILADD; silence would give
    // ETIMEDOUT.
    EXPECT_EQ(modbus_read_input_bits(master_, simulated::kDiscreteCount, 1, beyond), -1);
    EXPECT_EQ(errno, EMBXILADD);
}

TEST_F(SimulatorProtocol, ARequestForAnotherUnitLosesNoLaterRequest)
{
    std::uint16_t word = 0;
    // The simulated device does not answer to unit 9, so this read has to run into the timeout.
    // Once the master is back on the right unit, the next request must be answered at the first
    // try, which would fail if the ignored frame upset the reading of what follows it.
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
        // A completed round leaves just its number, so "end 2" and "end 2 failed" tell the
        // outcomes apart in the expected lists.
        events.push_back("end " + std::to_string(round) + (outcome.completed ? "" : " failed"));
    }
    bool judgesWrites() const override { return true; }
    void writeDone(const korvahost::IoctlOutcome&, const korvahost::WriteResult& result) override
    {
        events.push_back("write status " + std::to_string(result.status));
    }
    // Left out of the events: a script that runs the status command leaves no trace of it in this
    // list.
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
    // The signal is raised before the wait returns, so the stop is already requested when the
    // session gets the remaining lines. Only a "stop" at the front is recognised; one further down
    // would go to the session as a command. A StopOnSignal must be alive, since SIGINT would
    // otherwise end the test program.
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

// A thousand writes at once, far more than a 20 ms interval leaves time for: each gap runs at
// least kCommandsEachGap of them and no more than its time allows, in the order given, then says
// how many wait; those the rounds leave are said not to have run.
TEST_F(SimulatedSite, CommandsFasterThanTheRoundsWaitForTheNextGaps)
{
    RecordingPresenter presenter;
    std::vector<std::string> writes;
    // The values count up from 1, so the last value written is also the number of writes that ran.
    // The final check depends on this.
    for (int value = 1; value <= 1000; ++value)
        writes.push_back("write 10 " + std::to_string(value));
    // The whole list falls due after round 1. With three rounds there are two gaps to run it in,
    // and what is left after the second is never run.
    korvahost::ScheduledCommands commands({{1, writes}});
    {
        korvahost::PollingSession session(hosted_, line_, presenter, &simulator_);
        session.run(3, 20, commands);
    }
    // Per gap: the writes run in it, then the line of those waiting.
    std::vector<int> ran;
    std::vector<std::string> said;
    for (const std::string& event : presenter.events) {
        // The end of a round opens a new gap, and the writes that follow are counted in the latest
        // one. The end of round 3 opens none, because no round comes after it.
        if (event == "end 1" || event == "end 2") ran.push_back(0);
        if (event.rfind("write status ", 0) == 0 && !ran.empty()) ++ran.back();
        if (event.find(" wait for the next rounds: ") != std::string::npos ||
            event.find(" not run: ") != std::string::npos) {
            said.push_back(event);
        }
    }
    ASSERT_EQ(ran.size(), 2U);
    const std::string tail =
        " for the next rounds: they come faster than the interval between rounds leaves time to "
        "run them";
    // If the gaps ran 100 and 120 writes, the lines would say that 900 wait, then that 780 wait,
    // and at the end that 780 were not run. The counts depend on the speed of the machine, so they
    // are taken from the events instead of being fixed.
    EXPECT_EQ(said, (std::vector<std::string>{
                        std::to_string(1000 - ran[0]) + " commands wait" + tail,
                        std::to_string(1000 - ran[0] - ran[1]) + " commands wait" + tail,
                        std::to_string(1000 - ran[0] - ran[1]) +
                            " commands were not run: the rounds ended first"}));
    for (const int count : ran) {
        EXPECT_GE(count, korvahost::PollingSession::kCommandsEachGap);
        // A loose upper bound: it catches a gap that works through the list regardless of its
        // time, without failing on a fast machine.
        EXPECT_LT(count, 500) << "the gap ran the writes instead of keeping to its interval";
    }
    // In the order given: the last one run is the one the register holds.
    EXPECT_EQ(simulator_.holding(simulated::kSetpoint), ran[0] + ran[1]);
}

// Round 3 follows round 2's timeout at once: holding 0's reply is still owed, so the round
// reads what it can and is not completed.
TEST_F(SimulatedSite, ASessionRunsCommandsBetweenRoundsUntilStopped)
{
    RecordingPresenter presenter;
    // Must exist before the run starts, since the script raises a real SIGINT after round 3.
    korvahost::StopOnSignal stopOnSignal;
    Script commands(
        {{1, {"fault silent"}}, {2, {"fault none", "write 10 7", "frobnicate"}}, {3, {"stop"}}});
    {
        korvahost::PollingSession session(hosted_, line_, presenter, &simulator_);
        // No number of rounds is given, so only the stop ends this run. With an interval of 0,
        // round 3 starts while the reply that timed out in round 2 may still be on its way.
        session.run(std::nullopt, 0, commands);
    }
    // The write succeeds even though a read reply is still owed, and the unknown command is
    // reported without ending the run or keeping round 3 from starting.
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
    // Register 10 := 8, a value other than the 7 written during the run, so the register shows
    // whether this write went out on the line.
    write.payload = std::string("\x0a\x00\x08\x00", 4);
    korvahost::callIoctl(hosted_.device(), write);
    EXPECT_EQ(simulator_.holding(simulated::kSetpoint), 7);
}

}  // namespace
