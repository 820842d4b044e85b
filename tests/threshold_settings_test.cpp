// Working modes 3 and 5 at setting time: the identity pass over "thresholdSetting" with its log
// lines, and the four threshold level maps, through devices of the loaded plug-in.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/value.h>

#include "host/standin/host_recorder.h"
#include "tests/support/device_probe.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/test_cases.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testsupport::InitSettingRun;
using testsupport::parseJson;
using testsupport::raised;

namespace {

using StringMap = std::map<std::string, std::string>;

// Settings in a working mode with "thresholdSetting" given as JSON text (empty: absent).
Json::Value thresholdSettings(int mode, const std::string& thresholdSetting)
{
    Json::Value settings;
    // Indexing a null Json::Value with a key turns it into an object, so the nested "appSetting"
    // needs no setup of its own.
    settings["appSetting"]["b_mode"] = mode;
    // Empty text leaves the key out altogether, while the text "null" stores the key with a JSON
    // null. AbsentSetting and NullSetting rely on that difference.
    if (!thresholdSetting.empty()) {
        settings["thresholdSetting"] = parseJson(thresholdSetting);
    }
    return settings;
}

// GoogleTest builds a new fixture for each test and each parameterised case, so a device's maps
// carry over only between initSetting calls made within one test body.
class ThresholdSettingsTest : public ::testing::Test {
protected:
    // The data id is part of the expected log text, as in "InitSetting 5156 b_mode_:3" and "5156
    // NMAlarmID is missing"; changing it here means changing those strings too.
    ThresholdSettingsTest() : device_(testsupport::makeDevice()) { device_->dataId_ = 5156; }

    InitSettingRun initSetting(int mode, const std::string& thresholdSetting)
    {
        return testsupport::runInitSetting(*device_, thresholdSettings(mode, thresholdSetting));
    }

    testsupport::DevicePtr device_;
    // Shows whether a setting ran to its end: the tests expect one "InitSetting" call after a
    // setting that succeeds and no call when an exception escapes.
    standin::HostRecorder host_;
};

// ---- Identity pass (working mode 3) ----

struct IdentityCase : testsupport::NamedCase {
    std::string thresholdSetting;
    std::vector<std::string> lines;  // after the working-mode line
    StringMap nmAlarmIds;
    StringMap signalNames;
    // True when the pass must end in a Json::LogicError. The lines and maps of such a case then
    // describe the partial state reached before the failure.
    bool jsonError;
};

class IdentityPass : public ThresholdSettingsTest,
                     public ::testing::WithParamInterface<IdentityCase> {};

// Both id maps are compared in failing cases as well, because entries written before the exception
// are expected to stay. In NonTextIdentifierFailsKeepingEarlierEntries, "b" already has its signal
// name "sb" when its array NMAlarmID fails, so it appears in signalNames but not in nmAlarmIds.
TEST_P(IdentityPass, LogsAndCollectsEachMembersIdentifiers)
{
    const IdentityCase& c = GetParam();
    // Only the case with a member "t2" meets these values; the other cases log level:0 value:0
    // because the host's maps do not hold their names.
    device_->alarmLevels_["t2"] = 2;
    // Seven digits are chosen to show the stream's default precision of six: 1234567 is logged as
    // 1.23457e+06.
    device_->alarmValues_["t2"] = 1234567.0f;

    const InitSettingRun run = initSetting(3, c.thresholdSetting);

    // The mode line comes first in every case, so it is added here and the cases list only what
    // follows it. The comparison below is exact in both order and count.
    std::vector<std::string> lines = {"InitSetting 5156 b_mode_:3"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_THAT(run.lines, ElementsAreArray(lines));
    EXPECT_EQ(DeviceProbe::nmAlarmIds(*device_), c.nmAlarmIds);
    EXPECT_EQ(DeviceProbe::signalNames(*device_), c.signalNames);
    if (c.jsonError) {
        EXPECT_TRUE(raised<Json::LogicError>(run.error));
        // The host call is expected only after the pass has finished, so an exception inside the
        // pass leaves the recorder empty.
        EXPECT_THAT(host_.names(), IsEmpty());
    } else {
        EXPECT_FALSE(run.error);
        EXPECT_THAT(host_.names(), ElementsAre("InitSetting"));
    }
}

// The collected text is NMAlarmID, ID and SignalNumber in that order, each followed by a
// semicolon. With only "ID": 7 the outer two are empty, which gives ";7;;". A missing SignalName
// adds no entry to signalNames and logs nothing, whereas an empty one is stored as "". A member
// that is not an object still gets its "here" line, but no entry and no "tesmar" line.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityPass,
    ::testing::Values(
        IdentityCase{"MissingIdentifiersAreLoggedAndLeftEmpty",
                     R"({"t1": {"ID": 7}})",
                     {"here 1", "here 2", "here t1", "5156 NMAlarmID is missing",
                      "5156 SignalNumber is missing", "tesmar:t1:;7;; level:0 value:0"},
                     {{"t1", ";7;;"}},
                     {},
                     false},
        // Text of numbers as the JSON library writes them; the host's value in the stream's
        // default float format.
        IdentityCase{
            "AllIdentifiersWithTheHostsLevelAndValue",
            R"({"t2": {"SignalName": "sig2", "NMAlarmID": "N1", "ID": true,
                                "SignalNumber": 3.0}})",
            {"here 1", "here 2", "here t2", "tesmar:t2:N1;true;3.0; level:2 value:1.23457e+06"},
            {{"t2", "N1;true;3.0;"}},
            {{"t2", "sig2"}},
            false},
        IdentityCase{"MembersInNameOrderNonObjectsSkipped",
                     R"({"b": {"SignalName": "", "NMAlarmID": 1, "ID": 2, "SignalNumber": 3},
                         "a": "plain"})",
                     {"here 1", "here 2", "here a", "here b", "tesmar:b:1;2;3; level:0 value:0"},
                     {{"b", "1;2;3;"}},
                     {{"b", ""}},
                     false},
        IdentityCase{"AbsentSetting", "", {"here 1"}, {}, {}, false},
        IdentityCase{"NullSetting", "null", {"here 1"}, {}, {}, false},
        IdentityCase{"TextSettingHasNoMembers", R"("t1")", {"here 1", "here 2"}, {}, {}, false},
        // The member's key is its index: logged as "here 0", then its lookup by name fails.
        IdentityCase{"ArraySettingFailsAtItsFirstMember",
                     R"([{"ID": 1}, {"ID": 2}])",
                     {"here 1", "here 2", "here 0"},
                     {},
                     {},
                     true},
        IdentityCase{"NonTextIdentifierFailsKeepingEarlierEntries",
                     R"({"a": {"SignalName": "sa", "NMAlarmID": 1, "ID": 2, "SignalNumber": 3},
                         "b": {"SignalName": "sb", "NMAlarmID": [1]}})",
                     {"here 1", "here 2", "here a", "tesmar:a:1;2;3; level:0 value:0", "here b"},
                     {{"a", "1;2;3;"}},
                     {{"a", "sa"}, {"b", "sb"}},
                     true}),
    testsupport::CaseName());

TEST_F(ThresholdSettingsTest, IdentityPassKeepsEarlierMembersAndReadsHostMapsInsertOnMiss)
{
    // Gives the device two members with signal names, so that the second setting can show what
    // survives when one is left out and the other loses its SignalName.
    ASSERT_FALSE(initSetting(3, R"({"old": {"SignalName": "s0", "ID": 0},
                                    "t1": {"SignalName": "s1", "ID": 1}})")
                     .error);
    ASSERT_FALSE(initSetting(3, R"({"t1": {"ID": 9}})").error);

    // "old" stays although the second setting omits it, so this pass adds to the map without
    // clearing it first. "t1" is overwritten, from ";1;;" to ";9;;".
    EXPECT_EQ(DeviceProbe::nmAlarmIds(*device_), (StringMap{{"old", ";0;;"}, {"t1", ";9;;"}}));
    // The second "t1" has no SignalName, and its earlier "s1" is kept rather than blanked.
    EXPECT_EQ(DeviceProbe::signalNames(*device_), (StringMap{{"old", "s0"}, {"t1", "s1"}}));
    // The host's maps gained the names they did not hold, with 0.
    EXPECT_EQ(device_->alarmLevels_, (std::map<std::string, int>{{"old", 0}, {"t1", 0}}));
    EXPECT_EQ(device_->alarmValues_, (std::map<std::string, float>{{"old", 0.0f}, {"t1", 0.0f}}));
}

// ---- Level pass (working mode 5) ----

struct LevelMaps {
    // The cases fill these by position, so the order matters: all four have the same type, and
    // swapping two would still compile while comparing expectations with the wrong map. An
    // expected value of {} means four empty maps.
    ThresholdMap up, up2, low, low2;
};

struct LevelCase : testsupport::NamedCase {
    std::string thresholdSetting;
    LevelMaps expected;
};

// Builds an entry as a setting is expected to leave it, with the raised flag false. Comparing
// against it therefore checks that the flag is down as well as the numbers.
ThresholdEntry loaded(const char* alarmId, float threshold, float recover, int level)
{
    return ThresholdEntry(alarmId, threshold, recover, false, level);
}

class LevelPass : public ThresholdSettingsTest, public ::testing::WithParamInterface<LevelCase> {
protected:
    // Left over from earlier settings, raised: every case shows the maps are emptied first.
    void SetUp() override
    {
        for (ThresholdMap* map : levelMaps()) {
            (*map)["stale"] = ThresholdEntry("OLD001", 1.0f, 1.0f, true, 1);
        }
    }
    // Returns pointers to the device's own maps, not copies, so what SetUp writes through them is
    // what the next setting finds.
    std::vector<ThresholdMap*> levelMaps()
    {
        return {&DeviceProbe::upThresholds(*device_), &DeviceProbe::up2Thresholds(*device_),
                &DeviceProbe::lowThresholds(*device_), &DeviceProbe::low2Thresholds(*device_)};
    }
};

// Whole maps are compared, so a leftover "stale" entry or a level stored in the wrong map fails
// the case. Entries are keyed by SignalName, not by the member's key: member "t1" with SignalName
// "temp1" is found under "temp1".
TEST_P(LevelPass, RebuildsTheFourLevelMaps)
{
    const LevelCase& c = GetParam();

    const InitSettingRun run = initSetting(5, c.thresholdSetting);

    // Stops here on failure, since the expected maps describe only a setting that ran to its end.
    ASSERT_FALSE(run.error);
    // Unlike the identity pass, this one logs nothing per member, so the mode line is the only
    // one.
    EXPECT_THAT(run.lines, ElementsAre("InitSetting 5156 b_mode_:5"));
    EXPECT_EQ(DeviceProbe::upThresholds(*device_), c.expected.up);
    EXPECT_EQ(DeviceProbe::up2Thresholds(*device_), c.expected.up2);
    EXPECT_EQ(DeviceProbe::lowThresholds(*device_), c.expected.low);
    EXPECT_EQ(DeviceProbe::low2Thresholds(*device_), c.expected.low2);
    EXPECT_THAT(host_.names(), ElementsAre("InitSetting"));
}

// An alarm id is the member's ID followed by a level code: 001 upper, 002 second upper, 003 lower,
// 004 second lower, so ID 4 gives "4001" to "4004". A level needs all three of its keys. Up2Value
// [1] causes no error in the skipping case because Up2AlarmLevel is missing and the level is
// passed over. Text without a numeric prefix counts as 0, which is why "abc" and true both give 0,
// while "2.9" as an alarm level gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelPass,
    ::testing::Values(
        LevelCase{"TextAndNumberValuesMeanTheSame",
                  R"({"t1": {"SignalName": "temp1", "ID": "ALM",
                             "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2",
                             "LowValue": 5, "LowReconverValue": 7, "LowAlarmLevel": 3}})",
                  {{{"temp1", loaded("ALM001", 30.0f, 28.0f, 2)}},
                   {},
                   {{"temp1", loaded("ALM003", 5.0f, 7.0f, 3)}},
                   {}}},
        LevelCase{"AllFourLevelsWithTheirCodes",
                  R"({"t1": {"SignalName": "s", "ID": 4,
                             "UpValue": 1, "UpReconverValue": 2, "UpAlarmLevel": 3,
                             "Up2Value": 4, "Up2ReconverValue": 5, "Up2AlarmLevel": 6,
                             "LowValue": 7, "LowReconverValue": 8, "LowAlarmLevel": 9,
                             "Low2Value": 10, "Low2ReconverValue": 11, "Low2AlarmLevel": 12}})",
                  {{{"s", loaded("4001", 1.0f, 2.0f, 3)}},
                   {{"s", loaded("4002", 4.0f, 5.0f, 6)}},
                   {{"s", loaded("4003", 7.0f, 8.0f, 9)}},
                   {{"s", loaded("4004", 10.0f, 11.0f, 12)}}}},
        LevelCase{"EmptyNullOrMissingKeySkipsOnlyItsLevel",
                  R"({"t1": {"SignalName": "temp1", "ID": "ALM",
                             "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "",
                             "Up2Value": [1], "Up2ReconverValue": 1,
                             "LowValue": 5, "LowReconverValue": 7, "LowAlarmLevel": 3,
                             "Low2Value": null, "Low2ReconverValue": 1, "Low2AlarmLevel": 1}})",
                  {{}, {}, {{"temp1", loaded("ALM003", 5.0f, 7.0f, 3)}}, {}}},
        LevelCase{"MembersWithoutUsableIdOrNameAreSkipped",
                  R"({"a": {"ID": "A", "UpValue": 1, "UpReconverValue": 1, "UpAlarmLevel": 1},
                      "b": {"SignalName": "sb", "ID": "", "UpValue": 1, "UpReconverValue": 1,
                            "UpAlarmLevel": 1},
                      "c": {"SignalName": "", "ID": "C", "UpValue": 1, "UpReconverValue": 1,
                            "UpAlarmLevel": 1},
                      "d": "not an object",
                      "e": {"SignalName": "se", "ID": "E", "UpValue": 1, "UpReconverValue": 1,
                            "UpAlarmLevel": 1}})",
                  {{{"se", loaded("E001", 1.0f, 1.0f, 1)}}, {}, {}, {}}},
        // Members are taken in name order: "b" after "a".
        LevelCase{"LaterMemberOfTheSameNameReplacesOnlyItsLevels",
                  R"({"b": {"SignalName": "s", "ID": "B",
                            "UpValue": 40, "UpReconverValue": 38, "UpAlarmLevel": 1},
                      "a": {"SignalName": "s", "ID": "A",
                            "UpValue": 30, "UpReconverValue": 28, "UpAlarmLevel": 2,
                            "LowValue": 5, "LowReconverValue": 7, "LowAlarmLevel": 3}})",
                  {{{"s", loaded("B001", 40.0f, 38.0f, 1)}},
                   {},
                   {{"s", loaded("A003", 5.0f, 7.0f, 3)}},
                   {}}},
        LevelCase{"NumbersAreTheLongestNumericPrefix",
                  R"({"t1": {"SignalName": "s", "ID": "X",
                             "UpValue": "30.5abc", "UpReconverValue": "abc", "UpAlarmLevel": "2.9",
                             "Up2Value": " -1e1x", "Up2ReconverValue": 5.0, "Up2AlarmLevel": " +4z",
                             "LowValue": true, "LowReconverValue": 0.1, "LowAlarmLevel": "x"}})",
                  {{{"s", loaded("X001", 30.5f, 0.0f, 2)}},
                   {{"s", loaded("X002", -10.0f, 5.0f, 4)}},
                   {{"s", loaded("X003", 0.0f, 0.1f, 0)}},
                   {}}},
        LevelCase{"AbsentSettingLeavesTheMapsEmpty", "", {}},
        LevelCase{"ArraySettingLeavesTheMapsEmpty", R"([{"SignalName": "s", "ID": "A"}])", {}}),
    testsupport::CaseName());

TEST_F(ThresholdSettingsTest, EverySettingInModeFiveClearsRaisedAlarms)
{
    const std::string setting =
        R"({"t1": {"SignalName": "s", "ID": "A", "UpValue": 1, "UpReconverValue": 1,
                   "UpAlarmLevel": 1}})";
    ASSERT_FALSE(initSetting(5, setting).error);
    // Sets the flag directly through the probe's reference; at() throws if the first setting did
    // not load "s", instead of quietly creating an entry.
    std::get<kActive>(DeviceProbe::upThresholds(*device_).at("s")) = true;  // as a round would

    // The mode stays 5 for settings that give none.
    Json::Value noMode;
    noMode["thresholdSetting"] = parseJson(setting);
    // Calls runInitSetting directly because the fixture's initSetting writes a b_mode into every
    // setting.
    ASSERT_FALSE(testsupport::runInitSetting(*device_, noMode).error);

    // The thresholds are the same in both settings, so the raised flag is the only thing that
    // could differ: it must be false again even though nothing in the configuration changed.
    EXPECT_EQ(DeviceProbe::upThresholds(*device_),
              (ThresholdMap{{"s", loaded("A001", 1.0f, 1.0f, 1)}}));
}

TEST_F(ThresholdSettingsTest, OtherModesLeaveTheLevelMapsAsTheyAre)
{
    // The entry is raised and named "s", while the settings below name "x". Clearing the map would
    // lose "s", loading it would add "x", and resetting alarms would lower the flag, so one
    // comparison detects all three.
    DeviceProbe::upThresholds(*device_)["s"] = ThresholdEntry("A001", 1.0f, 1.0f, true, 1);
    // Both modes run in turn on the same device, and the map is checked once after the second, so
    // a change made by either one shows.
    for (int mode : {3, 9}) {
        ASSERT_FALSE(initSetting(mode, R"({"t1": {"SignalName": "x", "ID": "X", "UpValue": 2,
                                                   "UpReconverValue": 2, "UpAlarmLevel": 2}})")
                         .error);
    }
    EXPECT_EQ(DeviceProbe::upThresholds(*device_),
              (ThresholdMap{{"s", ThresholdEntry("A001", 1.0f, 1.0f, true, 1)}}));
}

// The result depends on the order of work: members by name, and within a member the upper level,
// then the second upper, then the lower. Moving any of these steps changes which entries survive
// the exception.
TEST_F(ThresholdSettingsTest, NonTextValueEscapesKeepingEarlierLevels)
{
    // "a" is loaded whole; "b" gets its upper level, then its second upper value is an object.
    const InitSettingRun run = initSetting(5, R"({
        "a": {"SignalName": "sa", "ID": "A", "LowValue": 1, "LowReconverValue": 2,
              "LowAlarmLevel": 3},
        "b": {"SignalName": "sb", "ID": "B", "UpValue": 4, "UpReconverValue": 5, "UpAlarmLevel": 6,
              "Up2Value": {}, "Up2ReconverValue": 1, "Up2AlarmLevel": 1,
              "LowValue": 7, "LowReconverValue": 8, "LowAlarmLevel": 9}})");

    EXPECT_TRUE(raised<Json::LogicError>(run.error));
    EXPECT_EQ(DeviceProbe::upThresholds(*device_), (ThresholdMap{{"sb", loaded("B001", 4, 5, 6)}}));
    EXPECT_THAT(DeviceProbe::up2Thresholds(*device_), IsEmpty());
    // Only "sa" is present: the lower level of "sb" is valid, but it comes after the failing
    // Up2Value and is never reached.
    EXPECT_EQ(DeviceProbe::lowThresholds(*device_),
              (ThresholdMap{{"sa", loaded("A003", 1, 2, 3)}}));
    EXPECT_THAT(host_.names(), IsEmpty());

    // An ID that cannot become text fails even though this member has no level keys at all, in
    // contrast to an empty or missing ID or name, which only skips the member.
    const InitSettingRun badId = initSetting(5, R"({"a": {"SignalName": "s", "ID": [1]}})");
    EXPECT_TRUE(raised<Json::LogicError>(badId.error));
}

}  // namespace
