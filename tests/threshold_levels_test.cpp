// Working mode 5: every round, each threshold level of each signal updates its alarm state with
// hysteresis and hands it to the host's CheckThresholdBool.

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/standin/host_recorder.h"
#include "tests/support/device_probe.h"
#include "tests/support/json_readings.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_cases.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Complete polling rounds are run on a device in working mode 5, and the host calls they cause are
// compared as text. A test puts threshold entries into the device's level maps and readings into
// its data, then calls completeRound, which empties the recorder first and so returns the calls of
// that round alone. The alarm state lives in the device's entries and carries over from round to
// round, so the order of the readings within a test matters.
enum class Level { Up, Up2, Low, Low2 };

// Returns a reference into the device, so an entry assigned through it is the one the next round
// evaluates.
ThresholdMap& levelMap(korva_f& device, Level level)
{
    switch (level) {
        case Level::Up:
            return DeviceProbe::upThresholds(device);
        case Level::Up2:
            return DeviceProbe::up2Thresholds(device);
        case Level::Low:
            return DeviceProbe::lowThresholds(device);
        // Leaves the switch for the return below it, so the function ends in a return and no path
        // runs off its end.
        case Level::Low2:
            break;
    }
    return DeviceProbe::low2Thresholds(device);
}

// The host call for signal "temp1" at alarm level 2 with alarm id "ALM".
std::string levelCall(const std::string& readingText, const std::string& message, bool active)
{
    // Level, signal and alarm id are fixed here and must agree with the entry a test installs. The
    // message is empty in the calls for a cleared state.
    return "CheckThresholdBool(2, \"temp1\", \"ALM\", \"" + readingText + "\", \"" + message +
           "\", " + (active ? "true" : "false") + ", 1)";
}

// Each test gets a new device and recorder, so no alarm state passes from one test to another.
class ThresholdLevels : public ::testing::Test {
protected:
    void SetUp() override { DeviceProbe::mode(*device_) = 5; }

    // Completes one polling round; gives the round's CheckThresholdBool calls.
    std::vector<std::string> completeRound()
    {
        recorder_.clear();
        // Holds standard output until the function returns, so what the round prints stays out of
        // the test's own output.
        testsupport::StdoutCapture quiet;
        device_->RoundDone();
        return recorder_.described("CheckThresholdBool");
    }

    testsupport::DevicePtr device_ = testsupport::makeDevice();
    // Refers to the data inside the device, so assigning to it changes what the device sees.
    // Members are initialized in the order they are declared, so device_ must stay above this
    // line.
    Json::Value& readings_ = testsupport::readingsOf(*device_);
    standin::HostRecorder recorder_;
};

struct HysteresisCase : testsupport::NamedCase {
    Level level;
    float threshold;
    // Where a raised alarm clears: at or below this value for the upper levels, at or above it for
    // the lower ones. Between it and the threshold the state is kept, so with 30 and 28 a reading
    // of 29 is cleared on the way up and still raised on the way down.
    float recoverValue;
    // Doubles, though the host is told the value in single precision: 25.3 is reported as
    // 25.2999992, the nearest float to nine digits.
    std::vector<double> readings;
    std::vector<std::string> calls;  // one per round
};

// Takes the parameter through WithParamInterface because ThresholdLevels already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class Hysteresis : public ThresholdLevels, public ::testing::WithParamInterface<HysteresisCase> {};

TEST_P(Hysteresis, EachRoundReportsTheLevelsState)
{
    const HysteresisCase& c = GetParam();
    // The entry starts cleared: a first reading of 29, between recovery and threshold, is reported
    // as false.
    levelMap(*device_, c.level)["temp1"] =
        ThresholdEntry("ALM", c.threshold, c.recoverValue, false, 2);
    std::vector<std::string> calls;
    for (double reading : c.readings) {
        readings_["temp1"] = reading;
        const auto round = completeRound();
        // Whatever a round gives is appended, so a round with no call or with two makes the list
        // differ in length from the expected one.
        calls.insert(calls.end(), round.begin(), round.end());
    }
    EXPECT_THAT(calls, ElementsAreArray(c.calls));
}

// Comparisons with NaN are false, so neither the threshold test nor the recovery test applies and
// the alarm raised before it stays raised.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One case per entry, its rounds side by side.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    ThresholdLevels, Hysteresis,
    ::testing::Values(
        HysteresisCase{"UpperRaisesAtThresholdAndClearsAtRecovery", Level::Up, 30, 28,
                       {29, 30, 29, 28},
                       {levelCall("29", "", false), levelCall("30", "当前值30高于阈值:30", true),
                        levelCall("29", "当前值29高于阈值:30", true), levelCall("28", "", false)}},
        HysteresisCase{"LowerRaisesAtThresholdAndClearsAtRecovery", Level::Low, 10, 12,
                       {10, 11, 12},
                       {levelCall("10", "当前值10低于阈值:10", true),
                        levelCall("11", "当前值11低于阈值:10", true), levelCall("12", "", false)}},
        HysteresisCase{"SecondUpperComparesUpwards", Level::Up2, 40, 35, {39, 40, 35},
                       {levelCall("39", "", false), levelCall("40", "当前值40高于阈值:40", true),
                        levelCall("35", "", false)}},
        HysteresisCase{"SecondLowerComparesDownwards", Level::Low2, 5, 7, {6, 5, 7},
                       {levelCall("6", "", false), levelCall("5", "当前值5低于阈值:5", true),
                        levelCall("7", "", false)}},
        // Cleared at once by the recovery test, raised again next round by the threshold test.
        HysteresisCase{"RecoveryAboveThresholdAlternates", Level::Up, 30, 32, {31, 31, 31, 31},
                       {levelCall("31", "当前值31高于阈值:30", true), levelCall("31", "", false),
                        levelCall("31", "当前值31高于阈值:30", true), levelCall("31", "", false)}},
        HysteresisCase{"ReadingTextHasNineSignificantDigits", Level::Up, 25, 23, {25.3},
                       {levelCall("25.2999992", "当前值25.2999992高于阈值:25", true)}},
        HysteresisCase{"NotANumberKeepsTheState", Level::Up, 30, 28, {30, kNaN, 28},
                       {levelCall("30", "当前值30高于阈值:30", true),
                        levelCall("nan", "当前值nan高于阈值:30", true), levelCall("28", "", false)}}),
    testsupport::CaseName());
// clang-format on

TEST_F(ThresholdLevels, EveryLevelOfEverySignalReportsInLevelOrderEveryRound)
{
    for (const char* signal : {"a", "b"}) {
        const std::string id = std::string(signal) == "a" ? "A" : "B";
        DeviceProbe::upThresholds(*device_)[signal] = ThresholdEntry(id + "001", 40, 38, false, 1);
        DeviceProbe::up2Thresholds(*device_)[signal] = ThresholdEntry(id + "002", 45, 43, false, 2);
        DeviceProbe::lowThresholds(*device_)[signal] = ThresholdEntry(id + "003", 10, 12, false, 3);
        DeviceProbe::low2Thresholds(*device_)[signal] = ThresholdEntry(id + "004", 5, 7, false, 4);
    }
    // Beyond both upper thresholds (40 and 45) for "a", and beyond both lower ones (10 and 5) for
    // "b", so each signal has two levels raised and two cleared in the same round.
    readings_["a"] = 50;
    readings_["b"] = 0;
    const std::vector<std::string> expected = {
        R"(CheckThresholdBool(1, "a", "A001", "50", "当前值50高于阈值:40", true, 1))",
        R"(CheckThresholdBool(1, "b", "B001", "0", "", false, 1))",
        R"(CheckThresholdBool(2, "a", "A002", "50", "当前值50高于阈值:45", true, 1))",
        R"(CheckThresholdBool(2, "b", "B002", "0", "", false, 1))",
        R"(CheckThresholdBool(3, "a", "A003", "50", "", false, 1))",
        R"(CheckThresholdBool(3, "b", "B003", "0", "当前值0低于阈值:10", true, 1))",
        R"(CheckThresholdBool(4, "a", "A004", "50", "", false, 1))",
        R"(CheckThresholdBool(4, "b", "B004", "0", "当前值0低于阈值:5", true, 1))",
    };
    EXPECT_THAT(completeRound(), ElementsAreArray(expected));
    // The round's whole sequence of host calls: two signals at four levels give eight checks, all
    // of them between Reset and DoBatchCheckThreshold.
    EXPECT_THAT(recorder_.names(),
                ElementsAre("get_ttime", "SendSP", "Reset", "CheckThresholdBool",
                            "CheckThresholdBool", "CheckThresholdBool", "CheckThresholdBool",
                            "CheckThresholdBool", "CheckThresholdBool", "CheckThresholdBool",
                            "CheckThresholdBool", "DoBatchCheckThreshold", "SaveDeviceHistory"));
    // Unchanged readings still reach the host, each level with its kept state.
    EXPECT_THAT(completeRound(), ElementsAreArray(expected));
}

struct ReadingKindCase : testsupport::NamedCase {
    // Tells a missing member from one that is there and holds null; the value alone could not.
    bool present;
    Json::Value reading;
    bool evaluated;
};

class ReadingKinds : public ThresholdLevels,
                     public ::testing::WithParamInterface<ReadingKindCase> {};

TEST_P(ReadingKinds, OnlyNumbersAreEvaluated)
{
    const ReadingKindCase& c = GetParam();
    DeviceProbe::upThresholds(*device_)["temp1"] = ThresholdEntry("ALM", 30, 28, false, 2);
    readings_["other"] = 99;  // the data is an object, but maybe without temp1
    if (c.present) {
        readings_["temp1"] = c.reading;
    }
    const auto calls = completeRound();
    // Read from the device after the round, to show that a reading that is not evaluated leaves
    // the stored state alone as well as making no call.
    const bool active = std::get<kActive>(DeviceProbe::upThresholds(*device_)["temp1"]);
    if (c.evaluated) {
        EXPECT_THAT(calls, ElementsAre(levelCall("30", "当前值30高于阈值:30", true)));
        EXPECT_TRUE(active);
    } else {
        EXPECT_THAT(calls, IsEmpty());
        EXPECT_FALSE(active);
        // The non-const operator[] of Json::Value adds a null member for a missing key, so a
        // lookup through it would leave temp1 behind in the Absent case.
        EXPECT_EQ(readings_.isMember("temp1"), c.present);  // looked up without creating
    }
}

// The 30 inside would reach the threshold if the object were searched for a number, so the absence
// of a call means something.
Json::Value objectReading()
{
    Json::Value value;
    value["v"] = 30;
    return value;
}

Json::Value arrayReading()
{
    Json::Value value;
    value.append(30);
    return value;
}

INSTANTIATE_TEST_SUITE_P(
    ThresholdLevels, ReadingKinds,
    ::testing::Values(ReadingKindCase{"Integer", true, Json::Value(30), true},
                      ReadingKindCase{"UnsignedInteger", true, Json::Value(30u), true},
                      ReadingKindCase{"DigitsAsText", true, Json::Value("30"), false},
                      ReadingKindCase{"Boolean", true, Json::Value(true), false},
                      ReadingKindCase{"Null", true, Json::Value(), false},
                      ReadingKindCase{"Array", true, arrayReading(), false},
                      ReadingKindCase{"Object", true, objectReading(), false},
                      ReadingKindCase{"Absent", false, Json::Value(), false}),
    testsupport::CaseName());

TEST_F(ThresholdLevels, DataThatIsNoObjectIsNotEvaluatedAndTheRoundCompletes)
{
    DeviceProbe::upThresholds(*device_)["temp1"] = ThresholdEntry("ALM", 30, 28, false, 2);
    // Replaces the device's whole data, not one reading. Looking up a member by name in a JSON
    // array is an error in JsonCpp, so the round has to notice the type first.
    readings_ = arrayReading();
    ASSERT_NO_THROW(completeRound());
    EXPECT_THAT(recorder_.names(), ElementsAre("get_ttime", "SendSP", "Reset",
                                               "DoBatchCheckThreshold", "SaveDeviceHistory"));
}

}  // namespace

// Readings are found by walking them in key order when the levels name a good share of them,
// and one by one among many others; either way each level sees exactly its own signal's
// reading, also when members come and go between rounds.
class ReadingsAmongOthers : public ThresholdLevels, public ::testing::WithParamInterface<int> {};

TEST_P(ReadingsAmongOthers, EachLevelSeesItsOwnSignalsReading)
{
    for (int i = 0; i < GetParam(); ++i) {
        // These values are all above the threshold of 30, so a level that picked up a neighbour's
        // reading would report a wrong value.
        readings_["a" + std::to_string(i)] = 100 + i;  // sort before the signals
        readings_["z" + std::to_string(i)] = 200 + i;  // and after them
    }
    DeviceProbe::upThresholds(*device_)["temp1"] = ThresholdEntry("ALM1", 30, 28, false, 2);
    DeviceProbe::upThresholds(*device_)["temp2"] = ThresholdEntry("ALM2", 30, 28, false, 2);
    readings_["temp1"] = 29;
    readings_["temp2"] = 31;
    EXPECT_THAT(completeRound(),
                ElementsAre("CheckThresholdBool(2, \"temp1\", \"ALM1\", \"29\", \"\", false, 1)",
                            "CheckThresholdBool(2, \"temp2\", \"ALM2\", \"31\", "
                            "\"当前值31高于阈值:30\", true, 1)"));

    // A new member between the two moves temp2 one place on; temp1 loses its reading.
    readings_["temp10"] = 55;
    // With no reading, temp1 gets no call this round. The new temp10 sorts between temp1 and
    // temp2, and its 55 would show if it were taken for either of them.
    readings_.removeMember("temp1");
    readings_["temp2"] = 29.5;
    EXPECT_THAT(completeRound(), ElementsAre("CheckThresholdBool(2, \"temp2\", \"ALM2\", \"29.5\", "
                                             "\"当前值29.5高于阈值:30\", true, 1)"));

    // temp1 is back and raises at 31, while temp2, kept raised by 29.5, clears at its recovery
    // value of 28.
    readings_["temp1"] = 31;
    readings_["temp2"] = 28;
    EXPECT_THAT(completeRound(),
                ElementsAre("CheckThresholdBool(2, \"temp1\", \"ALM1\", \"31\", "
                            "\"当前值31高于阈值:30\", true, 1)",
                            "CheckThresholdBool(2, \"temp2\", \"ALM2\", \"28\", \"\", false, 1)"));
}

// The parameter counts pairs of other readings: 0 leaves the two signals alone, 3 makes them two
// of eight members, and 40 two of 82.
INSTANTIATE_TEST_SUITE_P(UnrelatedReadings, ReadingsAmongOthers, ::testing::Values(0, 3, 40),
                         [](const auto& param) { return "Others" + std::to_string(param.param); });
