// A three-phase power meter's map (tests/settings/power_meter.json) against Debian's
// python3-pymodbus as the slave: two coils, two discrete inputs, a bit of a holding register, a
// u64 and an f64 energy total, an f32 in each of the four byte orders, and one f32 read in the
// wrong word order. korva-host run and read must read what the slave serves; where mbpoll (a
// master someone else wrote) reads the same registers, it must read the same values.

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/fault_relay.h"
#include "tests/support/peer_process.h"
#include "tests/support/scratch_working_dir.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kMbpoll = "/usr/bin/mbpoll";

// What the meter holds, its words written out as each entry's order lays the bytes: 230.5 is
// the f32 0x43668000, 49.75 0x42470000, -12.25 0xc1440000, 1013.25 0x447d5000, 12.562012
// 0x4148fe00 (read low word first: 0xfe004148, -4.2620036e+37); 123456789012345 the u64
// 0x00007048860ddf79; 98765.4321 the f64 0x40f81cd6e9e1b08a. Neighbouring bits differ from the
// mapped ones, so a bit taken from the wrong place reads wrong.
constexpr const char* kMeter = R"({
  "holding": {"0": 20, "1": 0, "2": 28744, "3": 34317, "4": 57209,
              "5": 45194, "6": 59873, "7": 7382, "8": 16632,
              "9": 17254, "10": 32768, "11": 0, "12": 16967, "13": 17601, "14": 0,
              "15": 80, "16": 32068, "17": 16712, "18": 65024},
  "coil": {"0": 1, "1": 0, "2": 0, "3": 0, "4": 0, "5": 0, "6": 0, "7": 0, "8": 1, "9": 0},
  "discrete": {"0": 0, "1": 1, "2": 0, "3": 0, "4": 0, "5": 0, "6": 0, "7": 0, "8": 0, "9": 0,
               "10": 1}})";

class PowerMeter : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::pythonHas(kPython, "pymodbus")) {
            GTEST_FAIL() << "python3-pymodbus is not installed: scripts/install-deps.sh native "
                            "installs it";
        }
        slave_.emplace(std::vector<std::string>{kPython, KORVA_TESTS_DIR "/peers/pymodbus_slave.py",
                                                terminal_.peerPath(), "7", kMeter},
                       20000);
        relay_.emplace(terminal_.takeMaster(), testsupport::LineFaultPlan{});
    }

    // korva-host with these arguments, on the line to the meter, its standard input from a file.
    testsupport::ProgramRun host(std::vector<std::string> args,
                                 const std::string& input = "/dev/null")
    {
        std::vector<std::string> command;
        const std::string emulator = KORVA_EMULATOR;
        if (!emulator.empty()) command.push_back(emulator);
        command.push_back(KORVA_HOST);
        command.insert(command.end(), args.begin(), args.end());
        command.push_back("--serial");
        command.push_back(relay_->hostPath());
        return testsupport::runProgram(command, 60000, input);
    }

    // korva-host read's value lines, "holding 9-10: 0x4366 0x8000 = 230.5", without their time
    // and poll.
    std::vector<std::string> read(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"read", "--slave", "7", "--rounds", "1"});
        const testsupport::ProgramRun run = host(args);
        EXPECT_EQ(run.status, 0) << run.output;
        std::vector<std::string> values;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find(" poll 1: ");
            if (at != std::string::npos) values.push_back(line.substr(at + 9));
        }
        return values;
    }

    // mbpoll's values, once, 0-based: "[9]: \t230.5" lines.
    std::vector<std::string> mbpoll(const std::string& type, int address, int count,
                                    bool highWordFirst = false)
    {
        if (access(kMbpoll, X_OK) != 0) {
            ADD_FAILURE() << "mbpoll is not installed: scripts/install-deps.sh native installs it";
            return {};
        }
        std::vector<std::string> command = {kMbpoll, "-m",
                                            "rtu",   "-a",
                                            "7",     "-b",
                                            "9600",  "-P",
                                            "none",  "-0",
                                            "-1",    "-q",
                                            "-o",    "1",
                                            "-t",    type,
                                            "-r",    std::to_string(address),
                                            "-c",    std::to_string(count)};
        if (highWordFirst) command.push_back("-B");
        command.push_back(relay_->hostPath());
        const testsupport::ProgramRun run = testsupport::runProgram(command, 30000);
        EXPECT_EQ(run.status, 0) << run.output;
        std::vector<std::string> values;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            const auto tab = line.find("]: \t");
            if (line.rfind('[', 0) == 0 && tab != std::string::npos) {
                values.push_back(line.substr(tab + 4));
            }
        }
        return values;
    }

    testsupport::PeerTerminal terminal_;
    std::optional<testsupport::PeerProcess> slave_;
    std::optional<testsupport::FaultRelay> relay_;
};

// What follows "= " in a value line of read, up to a blank.
double valueOf(const std::string& line)
{
    const auto at = line.find(" = ");
    return std::strtod(line.c_str() + at + 3, nullptr);
}

// The JSON data holds each value as read (the 64-bit ones whole); the readings line shows what
// the plug-in takes of it, a single-precision float.
TEST_F(PowerMeter, RunReadsWhatTheSlaveServesAndNamesTheSwappedFloatOnce)
{
    testsupport::ScratchWorkingDir folder;
    folder.write("commands.txt", "json\n");
    const testsupport::ProgramRun run =
        host({"run", "--plugin", KORVA_F_PLUGIN_PATH, "--settings",
              KORVA_TESTS_DIR "/settings/power_meter.json", "--rounds", "3", "--interval", "300"},
             "commands.txt");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output,
                ::testing::HasSubstr(
                    "round 1: JSON data: {\"breaker\":true,\"currentBADC\":-12.25,\"door\":false,"
                    "\"energy\":123456789012345,\"energyTotal\":98765.4321,\"fan\":false,"
                    "\"freqCDAB\":49.75,\"iL1\":-4.262003577244136e+37,\"overload\":true,"
                    "\"pressureDCBA\":1013.25,\"surge\":true,\"voltABCD\":230.5,"));
    const std::string readings =
        "readings: breaker=true fan=false door=false surge=true overload=true "
        "energy=123456788103168 energyTotal=98765.43 voltABCD=230.5 freqCDAB=49.75 "
        "currentBADC=-12.25 pressureDCBA=1013.25 iL1=-4.2620036e+37\n";
    for (const char* round : {"round 1: ", "round 2: ", "round 3: "}) {
        EXPECT_THAT(run.output, ::testing::HasSubstr(round + readings)) << run.output;
    }
    const std::string named =
        "round 1: iL1 reads -4.2620036e+37: check its wordOrder/byteOrder (an f32 of magnitude "
        "above 1e+15 cannot be right; kept as read)\n";
    EXPECT_THAT(run.output, ::testing::HasSubstr(named));
    EXPECT_EQ(run.output.find("iL1 reads"), run.output.rfind("iL1 reads")) << run.output;
    EXPECT_THAT(run.output,
                ::testing::HasSubstr("; cannot be right: iL1 (check its wordOrder/byteOrder); "));
}

TEST_F(PowerMeter, ReadGivesTheBitsMbpollReads)
{
    std::vector<std::string> expected;
    for (const std::string& bit : mbpoll("0", 0, 10)) {
        expected.push_back("coil " + std::to_string(expected.size()) + ": " +
                           (bit == "1" ? "true" : "false"));
    }
    EXPECT_EQ(read({"--table", "coil", "--count", "10"}), expected);
    ASSERT_EQ(expected.size(), 10u);
    EXPECT_EQ(expected[0], "coil 0: true");
    expected.clear();
    for (const std::string& bit : mbpoll("1", 0, 11)) {
        expected.push_back("discrete " + std::to_string(expected.size()) + ": " +
                           (bit == "1" ? "true" : "false"));
    }
    EXPECT_EQ(read({"--table", "discrete", "--count", "11"}), expected);
    ASSERT_EQ(expected.size(), 11u);
    EXPECT_EQ(expected[10], "discrete 10: true");
}

TEST_F(PowerMeter, ReadGivesTheWordsAndTheFloatsMbpollReads)
{
    std::vector<std::string> words;
    for (const std::string& word : read({"--count", "19"})) {
        words.push_back(word.substr(word.find(": ") + 2, 6));  // "0x4366"
    }
    std::vector<std::string> theirs;
    for (std::string word : mbpoll("4:hex", 0, 19)) {
        for (char& c : word) c = static_cast<char>(std::tolower(c));
        theirs.push_back(word);
    }
    EXPECT_EQ(words, theirs);
    // mbpoll's -B is ABCD, its default CDAB; it prints six digits.
    struct Float {
        std::vector<std::string> read;
        int address;
        bool highWordFirst;
    };
    for (const Float& f : {Float{{"--address", "9"}, 9, true},
                           Float{{"--address", "11", "--byte-order", "CDAB"}, 11, false},
                           Float{{"--address", "17", "--word-order", "little"}, 17, false},
                           Float{{"--address", "17"}, 17, true}}) {
        std::vector<std::string> args = {"--type", "f32"};
        args.insert(args.end(), f.read.begin(), f.read.end());
        const std::vector<std::string> ours = read(args);
        const std::vector<std::string> mbpolls = mbpoll("4:float", f.address, 1, f.highWordFirst);
        ASSERT_EQ(ours.size(), 1u);
        ASSERT_EQ(mbpolls.size(), 1u);
        const double value = valueOf(ours[0]);
        EXPECT_NEAR(value, std::strtod(mbpolls[0].c_str(), nullptr), std::fabs(value) * 1e-5)
            << ours[0] << " against mbpoll's " << mbpolls[0];
    }
}

// What mbpoll cannot read: 64-bit values, the byte-swapped orders, a bit of a register; and the
// float read in the wrong order, with the order that gives the slave's value.
TEST_F(PowerMeter, ReadGivesWhatTheSlaveServesInEveryOrder)
{
    EXPECT_THAT(read({"--address", "0", "--bit", "2"}),
                ::testing::ElementsAre("holding 0 bit 2: 0x0014 = true"));
    EXPECT_THAT(
        read({"--address", "1", "--type", "u64"}),
        ::testing::ElementsAre("holding 1-4: 0x0000 0x7048 0x860d 0xdf79 = 123456789012345"));
    EXPECT_THAT(read({"--address", "5", "--type", "f64", "--byte-order", "GHEFCDAB"}),
                ::testing::ElementsAre("holding 5-8: 0xb08a 0xe9e1 0x1cd6 0x40f8 = 98765.4321"));
    EXPECT_THAT(read({"--address", "13", "--type", "f32", "--byte-order", "BADC"}),
                ::testing::ElementsAre("holding 13-14: 0x44c1 0x0000 = -12.25"));
    EXPECT_THAT(read({"--address", "15", "--type", "f32", "--byte-order", "DCBA"}),
                ::testing::ElementsAre("holding 15-16: 0x0050 0x7d44 = 1013.25"));
    EXPECT_THAT(read({"--address", "17", "--type", "f32", "--word-order", "little"}),
                ::testing::ElementsAre(::testing::StartsWith(
                    "holding 17-18: 0x4148 0xfe00 = -4.2620036e+37 (cannot be right: byte order "
                    "ABCD gives 12.562012")));
}

}  // namespace
