// Working mode 1: every round walks the AI signal map, checks each numeric reading under its
// derived id and offers it for an analog change report under its signal id.

#include <cstdint>
#include <ctime>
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
using ::testing::IsEmpty;

namespace {

using Setting = SMDVDevice::BAOSetting;

Setting absoluteBand(float deadband, float lastValue)
{
    Setting s;
    s.absEnabled = true;
    s.absDeadband = deadband;
    s.lastValue = lastValue;
    return s;
}

// The deadband is a percentage of the last value's magnitude, so 10 around 200 allows 180 to 220.
// Around 0 the band has no width and any change is reported.
Setting percentBand(float deadband, float lastValue)
{
    Setting s;
    s.pctEnabled = true;
    s.pctDeadband = deadband;
    s.lastValue = lastValue;
    return s;
}

// The period is in minutes but the last report time is in whole seconds since the epoch. A time of
// 0 stands for never reported, which makes the signal due at once.
Setting period(float minutes, std::uint32_t lastReportTime)
{
    Setting s;
    s.periodEnabled = true;
    s.periodMinutes = minutes;
    s.lastReportTime = lastReportTime;
    return s;
}

// Compares field by field, so a failure shows which one moved. Exact float comparison works
// because the values are stored or copied, never recomputed. A field left out here could change
// without failing a test.
void expectSameSetting(const Setting& actual, const Setting& expected)
{
    EXPECT_EQ(actual.absEnabled, expected.absEnabled);
    EXPECT_EQ(actual.absDeadband, expected.absDeadband);
    EXPECT_EQ(actual.pctEnabled, expected.pctEnabled);
    EXPECT_EQ(actual.pctDeadband, expected.pctDeadband);
    EXPECT_EQ(actual.periodEnabled, expected.periodEnabled);
    EXPECT_EQ(actual.periodMinutes, expected.periodMinutes);
    EXPECT_EQ(actual.lastReportTime, expected.lastReportTime);
    EXPECT_EQ(actual.lastValue, expected.lastValue);
}

class SignalChecks : public ::testing::Test {
protected:
    // Completes one polling round; gives its CheckThreshold and CheckAOReport calls in order.
    std::vector<std::string> completeRound()
    {
        // Drops the calls of earlier rounds. Afterwards the recorder holds this round alone, which
        // the tests rely on when they read names() or described() after this call.
        recorder_.clear();
        testsupport::StdoutCapture quiet;
        device_->RoundDone();
        std::vector<std::string> evaluation;
        // Filtering keeps the order of the calls, so the callers can also check that a signal's
        // threshold check comes before its report.
        for (const auto& call : recorder_.calls()) {
            if (call.name == "CheckThreshold" || call.name == "CheckAOReport") {
                evaluation.push_back(standin::describe(call));
            }
        }
        return evaluation;
    }

    // Maps the key of a reading to a pair: the signal id, then the name handed to CheckThreshold.
    AiSignalMap& aiSignals() { return DeviceProbe::aiSignals(*device_); }
    // Keyed by signal id or derived id. Looking up a missing id with [] adds a default setting, so
    // tests that care whether an entry exists must ask for count() or size() first.
    std::map<std::string, Setting>& aoSettings() { return device_->aoSettings_; }

    testsupport::DevicePtr device_ = testsupport::makeDevice();
    // Refers to the device's own data, so it must stay declared after device_, from which it is
    // initialized. Writing through it is how a test supplies readings.
    Json::Value& readings_ = testsupport::readingsOf(*device_);
    standin::HostRecorder recorder_;
};

TEST_F(SignalChecks, EachReadingIsCheckedUnderItsDerivedIdAndReportedUnderItsSignalId)
{
    // The derived id replaces the fourth character with 6 and the ninth with 1: ABCDEFGHIJ becomes
    // ABC6EFGH1J, and UVWXYZ0123 becomes UVW6YZ0113.
    aiSignals()["k1"] = {"ABCDEFGHIJ", "X"};
    aiSignals()["k2"] = {"KLMNOPQRST", "Y"};
    aiSignals()["k3"] = {"UVWXYZ0123", "Z"};
    readings_["k1"] = 0;  // zero is a reading
    readings_["k3"] = 12.5;
    // Only the derived id of k1 has a setting; k1's signal id gets a copy of it.
    aoSettings()["ABC6EFGH1J"] = absoluteBand(0, 5);

    // The copied setting has a zero deadband around 5, so k1's reading of 0 lies outside it and is
    // reported. k3 is still checked against its threshold, but without a setting it cannot be
    // reported.
    EXPECT_THAT(completeRound(), ElementsAre(R"(CheckThreshold("ABC6EFGH1J", "X", 0, 1))",
                                             R"(CheckAOReport("ABCDEFGHIJ", 0))",
                                             R"(CheckThreshold("UVW6YZ0113", "Z", 12.5, 1))"));
    // The calls for single signals must fall between Reset and DoBatchCheckThreshold.
    EXPECT_THAT(recorder_.names(),
                ElementsAre("get_ttime", "SendSP", "Reset", "CheckThreshold", "CheckAOReport",
                            "CheckThreshold", "DoBatchCheckThreshold", "SaveDeviceHistory"));
    // k2 had no reading: the lookup left a null member and made no call.
    ASSERT_TRUE(readings_.isMember("k2"));
    EXPECT_TRUE(readings_["k2"].isNull());
    // Deriving an id must not alter the map, since the report and later rounds need the signal id
    // as it was.
    EXPECT_EQ(aiSignals()["k1"].first, "ABCDEFGHIJ");
    // k3 has no setting under either id: nothing was added for it.
    EXPECT_EQ(aoSettings().size(), 2u);
    // The report moved the copy's last value from 5 to the reading. This lookup comes after the
    // size check because [] could itself add an entry.
    EXPECT_EQ(aoSettings()["ABCDEFGHIJ"].lastValue, 0.0f);
}

TEST_F(SignalChecks, ShortSignalIdIsUsedUnchanged)
{
    // Four characters leave no ninth one to replace, so both calls use the same id and one setting
    // serves directly.
    aiSignals()["k"] = {"AB12", "short"};
    aoSettings()["AB12"] = absoluteBand(1, 0);
    readings_["k"] = 5;
    EXPECT_THAT(completeRound(), ElementsAre(R"(CheckThreshold("AB12", "short", 5, 1))",
                                             R"(CheckAOReport("AB12", 5))"));
}

TEST_F(SignalChecks, BooleansAreReadingsOfOneAndZeroOtherKindsAreSkipped)
{
    const char* kinds[] = {"text", "flag", "shut", "list", "object", "null", "number"};
    for (const char* key : kinds) {
        const std::string id = std::string(key) + "_00000000";  // derived: same length, >= 9
        aiSignals()[key] = {id, key};
        // The last value is -1 rather than 0 so that false, read as 0, also counts as a change.
        aoSettings()[id] = absoluteBand(0, -1);  // any reading would be reported
    }
    readings_["text"] = "12";
    readings_["flag"] = true;  // a door contact
    readings_["shut"] = false;
    readings_["list"].append(12);
    readings_["object"]["v"] = 12;
    readings_["null"] = Json::Value();
    readings_["number"] = 12;

    // JsonCpp throws when a string, array or object is asked for a number, and turns null into 0.
    // The kind must therefore be tested before converting, or the round would throw or report a
    // zero nobody measured.
    ASSERT_NO_THROW(completeRound());
    // The calls follow the order of the map's keys, not the order of the array above.
    EXPECT_THAT(recorder_.described("CheckThreshold"),
                ElementsAre(R"(CheckThreshold("fla6_00010000", "flag", 1, 1))",
                            R"(CheckThreshold("num6er_01000000", "number", 12, 1))",
                            R"(CheckThreshold("shu6_00010000", "shut", 0, 1))"));
    EXPECT_THAT(recorder_.described("CheckAOReport"),
                ElementsAre(R"(CheckAOReport("flag_00000000", 1))",
                            R"(CheckAOReport("number_00000000", 12))",
                            R"(CheckAOReport("shut_00000000", 0))"));
    // Readings are not converted in place: the text stays text and the flag stays a boolean.
    EXPECT_EQ(readings_["text"], Json::Value("12"));
    EXPECT_EQ(readings_["flag"], Json::Value(true));
}

TEST_F(SignalChecks, DataThatIsNoObjectIsNotWalkedAndTheRoundCompletes)
{
    aiSignals()["k"] = {"ABCDEFGHIJ", "X"};
    // Replaces the device's data itself with an array. JsonCpp throws on a lookup by name in an
    // array, so the walk has to be skipped as a whole.
    readings_ = Json::Value(Json::arrayValue);
    readings_.append(1);
    ASSERT_NO_THROW(completeRound());
    EXPECT_THAT(recorder_.names(), ElementsAre("get_ttime", "SendSP", "Reset",
                                               "DoBatchCheckThreshold", "SaveDeviceHistory"));
    EXPECT_EQ(readings_.size(), 1u);
}

// One signal whose own setting decides whether a reading is reported.
class ChangeReports : public SignalChecks {
protected:
    // Long enough for the derived id, SIG6AL0011, to differ, so the signal's own setting and the
    // fallback are separate entries.
    static constexpr const char* kSignalId = "SIGNAL0001";

    void SetUp() override { aiSignals()["k"] = {kSignalId, "n"}; }

    // One round with this reading; true when it was reported.
    bool offer(float reading)
    {
        readings_["k"] = reading;
        completeRound();
        int count = 0;
        for (const auto& call : recorder_.calls()) {
            if (call.name == "CheckAOReport") {
                // Exact equality is sound here: a float widened to the double that JSON stores
                // comes back unchanged.
                const std::vector<standin::HostArg> expected = {std::string(kSignalId), reading};
                EXPECT_EQ(call.args, expected);
                ++count;
            }
        }
        // One signal may be reported at most once a round, even when several criteria fire
        // together.
        EXPECT_LE(count, 1);
        return count == 1;
    }

    // Creates the entry on first use. Once it exists, the signal has a setting of its own and the
    // fallback plays no part.
    Setting& setting() { return aoSettings()[kSignalId]; }
};

struct CriterionCase : testsupport::NamedCase {
    // Serves as the starting state and, when no report is due, as the state expected afterwards.
    Setting setting;
    float reading;
    bool reported;
};

class Criteria : public ChangeReports, public ::testing::WithParamInterface<CriterionCase> {};

TEST_P(Criteria, ReportWhenAnEnabledCriterionFires)
{
    const CriterionCase& c = GetParam();
    setting() = c.setting;
    // The report time is taken from the clock during the round, so it can only be bounded by
    // readings before and after.
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(offer(c.reading), c.reported);
    const std::time_t after = std::time(nullptr);
    // Any report renews both the last value and the time, whichever criterion fired. A quiet round
    // must change neither, or the band and the period would drift.
    if (c.reported) {
        EXPECT_EQ(setting().lastValue, c.reading);
        EXPECT_GE(setting().lastReportTime, static_cast<std::uint32_t>(before));
        EXPECT_LE(setting().lastReportTime, static_cast<std::uint32_t>(after));
    } else {
        expectSameSetting(setting(), c.setting);
    }
}

// A reading of 21 is well inside the absolute band of -80 to 120 but outside the percent band, so
// the percent criterion alone causes the report.
Setting absoluteAndPercent()
{
    Setting s = absoluteBand(100, 20);
    s.pctEnabled = true;
    s.pctDeadband = 1;  // 19.8 to 20.2
    return s;
}

Setting percentWithAbsoluteSwitchedOff()
{
    Setting s = percentBand(10, 20);  // 18 to 22
    s.absDeadband = 0;                // would fire on any change, but is off
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    SignalChecks, Criteria,
    ::testing::Values(
        CriterionCase{"AbsoluteUpperEdgeIsInside", absoluteBand(0.5f, 20), 20.5f, false},
        CriterionCase{"AbsoluteLowerEdgeIsInside", absoluteBand(0.5f, 20), 19.5f, false},
        CriterionCase{"AbsoluteAboveFires", absoluteBand(0.5f, 20), 20.6f, true},
        CriterionCase{"AbsoluteBelowFires", absoluteBand(0.5f, 20), 19.4f, true},
        CriterionCase{"AbsoluteZeroUnchangedIsInside", absoluteBand(0, 20), 20, false},
        CriterionCase{"AbsoluteZeroAnyChangeFires", absoluteBand(0, 20), 19.999f, true},
        CriterionCase{"PercentUpperEdgeIsInside", percentBand(10, 200), 220, false},
        CriterionCase{"PercentAboveFires", percentBand(10, 200), 220.5f, true},
        CriterionCase{"PercentLowerEdgeIsInside", percentBand(10, 200), 180, false},
        CriterionCase{"PercentBelowFires", percentBand(10, 200), 179.5f, true},
        CriterionCase{"PercentOfZeroUnchangedIsInside", percentBand(10, 0), 0, false},
        CriterionCase{"PercentOfZeroAnyRiseFires", percentBand(10, 0), 0.001f, true},
        CriterionCase{"PercentOfZeroAnyFallFires", percentBand(10, 0), -0.001f, true},
        // The band around a negative value is -11 to -9.
        CriterionCase{"PercentOfNegativeUnchangedIsInside", percentBand(10, -10), -10, false},
        CriterionCase{"PercentOfNegativeLowerEdgeIsInside", percentBand(10, -10), -11, false},
        CriterionCase{"PercentOfNegativeUpperEdgeIsInside", percentBand(10, -10), -9, false},
        CriterionCase{"PercentOfNegativeBelowFires", percentBand(10, -10), -11.5f, true},
        CriterionCase{"PercentOfNegativeAboveFires", percentBand(10, -10), -8.5f, true},
        // A negative deadband gives the same band as its magnitude: 180 to 220 around 200,
        // -11 to -9 around -10, never an inverted one that every reading falls outside.
        CriterionCase{"NegativePercentUnchangedIsInside", percentBand(-10, 200), 200, false},
        CriterionCase{"NegativePercentUpperEdgeIsInside", percentBand(-10, 200), 220, false},
        CriterionCase{"NegativePercentAboveFires", percentBand(-10, 200), 220.5f, true},
        CriterionCase{"NegativePercentBelowFires", percentBand(-10, 200), 179.5f, true},
        CriterionCase{"NegativePercentOfNegativeUnchangedIsInside", percentBand(-10, -10), -10,
                      false},
        CriterionCase{"NegativePercentOfNegativeBelowFires", percentBand(-10, -10), -11.5f, true},
        CriterionCase{"PeriodNeverReportedFires", period(5, 0), 20, true},
        // Zero deadbands and period, last report never: each criterion would fire if on.
        CriterionCase{"EverySwitchOffNeverReports", Setting(), 1000, false},
        CriterionCase{"AnyOneCriterionSuffices", absoluteAndPercent(), 21, true},
        CriterionCase{"SwitchedOffCriterionIsIgnored", percentWithAbsoluteSwitchedOff(), 21,
                      false}),
    testsupport::CaseName());

TEST_F(ChangeReports, DeadbandIsMeasuredFromTheLastReport)
{
    // The report of 21 moves the band from 19.5-20.5 to 20.5-21.5. The quiet readings leave it
    // there, so 21.6 is measured from 21 and not from 21.4 or 20.6.
    setting() = absoluteBand(0.5f, 20);
    EXPECT_TRUE(offer(21));
    EXPECT_EQ(setting().lastValue, 21.0f);
    EXPECT_FALSE(offer(21.4f));  // outside the band around 20, inside the one around 21
    EXPECT_FALSE(offer(20.6f));
    EXPECT_TRUE(offer(21.6f));
    EXPECT_EQ(setting().lastValue, 21.6f);
}

TEST_F(ChangeReports, PeriodFiresOnlyAfterItHasFullyPassed)
{
    // A second ticking over between stamping and evaluating would make the report due, so the
    // not-yet case only counts when no tick came between; a second try all but always has one.
    bool measured = false;
    for (int attempt = 0; attempt < 5 && !measured; ++attempt) {
        const std::time_t now = std::time(nullptr);
        // Exactly 60 seconds have passed for a period of one minute; a report needs more than
        // that.
        setting() = period(1, static_cast<std::uint32_t>(now - 60));
        const bool reported = offer(20);
        // An unchanged clock after the round proves that the evaluation saw the same second as the
        // stamp.
        if (std::time(nullptr) == now) {
            EXPECT_FALSE(reported) << "reported when exactly one period had passed";
            measured = true;
        }
    }
    EXPECT_TRUE(measured) << "the clock ticked during every try";

    // One second more: due whenever the evaluation runs, so no tick can make this pass.
    setting() = period(1, static_cast<std::uint32_t>(std::time(nullptr) - 61));
    EXPECT_TRUE(offer(20));
}

TEST_F(ChangeReports, SignalWithoutSettingGetsItsOwnCopyOfTheFallback)
{
    const std::string derivedId = "SIG6AL0011";  // of kSignalId
    // The report time is neither zero nor current, so a copy that lost it or stamped it anew would
    // be noticed.
    const Setting fallback = [] {
        Setting s = absoluteBand(1, 20);
        s.lastReportTime = 1234;
        return s;
    }();
    aoSettings()[derivedId] = fallback;

    // Inside the fallback's band of 19 to 21, so this round copies the setting without reporting.
    readings_["k"] = 20.5;
    EXPECT_THAT(completeRound(), ElementsAre(R"(CheckThreshold("SIG6AL0011", "n", 20.5, 1))"));
    ASSERT_EQ(aoSettings().count(kSignalId), 1u);  // copied though nothing was reported
    expectSameSetting(aoSettings()[kSignalId], fallback);

    // With this change the fallback would report 20.5 against its last value of 20. The quiet
    // round that follows shows that the signal's own copy decides.
    aoSettings()[derivedId].absDeadband = 0;  // no longer reaches the copy
    EXPECT_THAT(completeRound(), ElementsAre(R"(CheckThreshold("SIG6AL0011", "n", 20.5, 1))"));

    readings_["k"] = 22;
    EXPECT_THAT(completeRound(), ElementsAre(R"(CheckThreshold("SIG6AL0011", "n", 22, 1))",
                                             R"(CheckAOReport("SIGNAL0001", 22))"));
    EXPECT_EQ(aoSettings()[kSignalId].lastValue, 22.0f);
    // The expected fallback differs only by the test's own edit: its last value is still 20 and
    // its time 1234, although 22 was reported.
    Setting fallbackNow = fallback;
    fallbackNow.absDeadband = 0;
    expectSameSetting(aoSettings()[derivedId], fallbackNow);  // never touched by a report
}

// The host's report settings as each round finds them: added, changed or removed between rounds,
// or the whole map given anew, for entries whose ids sort the other way round from their keys
// (the settings are walked in the order of the ids) and with a map of many other settings
// beside them (looked up one by one).
struct HostChangeCase : testsupport::NamedCase {
    void (*change)(std::map<std::string, Setting>& settings);
    std::vector<std::string> reportsAfter;  // the CheckAOReport calls of the round after
};

// Keys a, b, c with ids in the opposite order; every setting reports any change.
constexpr const char* kIds[] = {"ZZZZZZZZZ1", "MMMMMMMMM1", "AAAAAAAAA1"};

const HostChangeCase kHostChanges[] = {
    {"NothingChanged",
     [](std::map<std::string, Setting>&) {},
     {R"(CheckAOReport("ZZZZZZZZZ1", 2))", R"(CheckAOReport("MMMMMMMMM1", 2))"}},
    {"SettingAdded",
     [](std::map<std::string, Setting>& settings) { settings[kIds[2]] = absoluteBand(0, 1); },
     {R"(CheckAOReport("ZZZZZZZZZ1", 2))", R"(CheckAOReport("MMMMMMMMM1", 2))",
      R"(CheckAOReport("AAAAAAAAA1", 2))"}},
    {"SettingRemoved",
     [](std::map<std::string, Setting>& settings) { settings.erase(kIds[0]); },
     {R"(CheckAOReport("MMMMMMMMM1", 2))"}},
    {"SettingChanged",
     [](std::map<std::string, Setting>& settings) { settings[kIds[1]].absDeadband = 5; },
     {R"(CheckAOReport("ZZZZZZZZZ1", 2))"}},
    {"MapGivenAnew",
     [](std::map<std::string, Setting>& settings) {
         settings = {{kIds[2], absoluteBand(0, 1)}, {"OTHER00001", absoluteBand(0, 1)}};
     },
     {R"(CheckAOReport("AAAAAAAAA1", 2))"}},
};

class HostChangesBetweenRounds : public SignalChecks,
                                 public ::testing::WithParamInterface<HostChangeCase> {
protected:
    // Round 1 reads 1 everywhere (ids 0 and 1 have settings), round 2 reads 2.
    std::vector<std::string> reportsOfTheRoundAfter(std::size_t otherSettings)
    {
        const char* keys[] = {"a", "b", "c"};
        for (std::size_t i = 0; i < 3; ++i) {
            aiSignals()[keys[i]] = {kIds[i], keys[i]};
            readings_[keys[i]] = 1;
        }
        for (std::size_t i = 0; i < otherSettings; ++i) {
            aoSettings()["OTHER" + std::to_string(10000 + i)] = absoluteBand(0, 0);
        }
        aoSettings()[kIds[0]] = absoluteBand(0, 0);
        aoSettings()[kIds[1]] = absoluteBand(0, 0);
        completeRound();
        GetParam().change(aoSettings());
        for (const char* key : keys) readings_[key] = 2;
        completeRound();
        return recorder_.described("CheckAOReport");
    }
};

TEST_P(HostChangesBetweenRounds, AreSeenByTheNextRoundWalked)
{
    EXPECT_EQ(reportsOfTheRoundAfter(0), GetParam().reportsAfter);
}

TEST_P(HostChangesBetweenRounds, AreSeenByTheNextRoundAmongManyOtherSettings)
{
    EXPECT_EQ(reportsOfTheRoundAfter(100), GetParam().reportsAfter);
}

INSTANTIATE_TEST_SUITE_P(SignalChecks, HostChangesBetweenRounds, ::testing::ValuesIn(kHostChanges),
                         testsupport::CaseName());

// Two entries of one signal id without a setting of its own: the first copies the fallback,
// the second finds that copy in the same round.
TEST_F(SignalChecks, TwoEntriesOfOneSignalShareTheCopyMadeInTheRound)
{
    aiSignals()["k1"] = {"SIGNAL0001", "first"};
    aiSignals()["k2"] = {"SIGNAL0001", "second"};
    aoSettings()["SIG6AL0011"] = absoluteBand(0, 5);
    readings_["k1"] = 7;
    readings_["k2"] = 7;
    completeRound();
    // The first is reported and moves the copy's last value to 7; the second is not.
    EXPECT_THAT(recorder_.described("CheckAOReport"),
                ElementsAre(R"(CheckAOReport("SIGNAL0001", 7))"));
    EXPECT_EQ(aoSettings().size(), 2u);
}

}  // namespace
