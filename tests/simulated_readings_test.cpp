// What a simulated device of run --site --simulate is told to hold and do, as a site file writes
// it: the profiles of its readings, the default patterns that cross its alarm levels, and its
// faults; each form read to what it means, each slip refused with what is wrong.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_cases.h"
#include "tools/korva-host/simulator/default_pattern.h"
#include "tools/korva-host/simulator/reading_profile.h"
#include "tools/korva-host/simulator/unit_fault.h"

namespace {

using simulated::ReadingProfile;

// One row of the table below: a profile as a site file writes it and the values it must give. The
// test indexes `rounds1To6` without a bounds check, so a row needs six values.
struct ProfileCase : testsupport::NamedCase {
    const char* text;
    std::vector<double> rounds1To6;
};

// Its instances are listed under Forms/Profile, so the plain TEST(Profile, ...) further down is a
// suite of its own and does not clash with this fixture.
class Profile : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(Profile, GivesItsValueRoundByRound)
{
    const ReadingProfile profile = simulated::readingProfileFrom(GetParam().text);
    // Rounds count from 1, the vector from 0, hence `round - 1` below.
    for (int round = 1; round <= 6; ++round) {
        // The tolerance is for the computed forms: a sine at half its period, as in round 3 of the
        // Sine row, need not come out as exactly 50 in doubles.
        EXPECT_NEAR(profile.valueAt(round), GetParam().rounds1To6[round - 1], 1e-9)
            << "round " << round;
    }
}

// A ramp holds both its ends, so "ramp 20 35 4" has three steps of (35 - 20) / 3 = 5 and starts
// over in round 5. A step has its new value in the named round itself. A sine is at its mean in
// round 1: with a period of 4 it peaks at 60 in round 2 and is lowest in round 4. Bits read as 1
// and 0.
INSTANTIATE_TEST_SUITE_P(
    Forms, Profile,
    ::testing::Values(
        ProfileCase{{"Constant"}, "constant 21.5", {21.5, 21.5, 21.5, 21.5, 21.5, 21.5}},
        ProfileCase{{"ConstantTrue"}, "constant true", {1, 1, 1, 1, 1, 1}},
        ProfileCase{{"RampAgainAfterItsRounds"}, "ramp 20 35 4", {20, 25, 30, 35, 20, 25}},
        ProfileCase{{"RampDown"}, "ramp 10 -10 3", {10, 0, -10, 10, 0, -10}},
        ProfileCase{{"StepAtItsRound"}, "step false true 3", {0, 0, 1, 1, 1, 1}},
        ProfileCase{{"Sine"}, "sine 50 10 4", {50, 60, 50, 40, 50, 60}}),
    testsupport::CaseName());

// The same seed gives the same values on every run, whatever was asked before; another seed
// others; all within the amplitude.
TEST(Profile, NoiseIsTheSameForARoundAndASeed)
{
    const ReadingProfile seven = simulated::readingProfileFrom("noise 230 2 7");
    const ReadingProfile eight = simulated::readingProfileFrom("noise 230 2 8");
    int differ = 0;
    for (int round = 1; round <= 200; ++round) {
        const double value = seven.valueAt(round);
        EXPECT_GE(value, 228);
        EXPECT_LE(value, 232);
        // The comparison adds 1 for a round in which the two seeds disagree.
        differ += value != eight.valueAt(round);
    }
    // `seven` has been asked for 200 rounds by now and the new profile for none, so exact equality
    // shows that round 57 does not depend on earlier calls.
    EXPECT_EQ(seven.valueAt(57), simulated::readingProfileFrom("noise 230 2 7").valueAt(57));
    // Up to nine of the 200 rounds may agree by chance.
    EXPECT_GT(differ, 190);
    EXPECT_NE(seven.valueAt(1), seven.valueAt(2));
}

// `why` is the whole message, compared character by character, so rewording a refusal means
// changing its row here.
struct RefusedCase : testsupport::NamedCase {
    const char* text;
    const char* why;
};

class RefusedProfile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedProfile, SaysWhatIsWrong)
{
    // The failure is recorded only if nothing was thrown. An exception of a type other than
    // std::invalid_argument is not caught here and fails the test as well.
    try {
        simulated::readingProfileFrom(GetParam().text);
        ADD_FAILURE() << GetParam().text << " was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), GetParam().why);
    }
}

// "2O" ends in a letter, so reading only its leading digit would wrongly take it as 2. "inf" is a
// text the standard conversions accept as a double, so it needs a refusal of its own. The largest
// seed is the largest signed 64-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Slips, RefusedProfile,
    ::testing::Values(
        RefusedCase{{"UnknownForm"},
                    "square 1 2 3",
                    "is not a profile: it is constant V, ramp FROM TO ROUNDS, step BEFORE AFTER "
                    "ROUND, sine MEAN AMPLITUDE PERIOD or noise MEAN AMPLITUDE SEED"},
        RefusedCase{
            {"TooFewParts"}, "ramp 20 35", "is not a profile: it is written ramp FROM TO ROUNDS"},
        RefusedCase{{"NotANumber"}, "constant 2O", "is not a profile: V is a number, not \"2O\""},
        RefusedCase{
            {"NotFinite"}, "sine inf 1 20", "is not a profile: MEAN is a number, not \"inf\""},
        RefusedCase{{"RampOfOneRound"},
                    "ramp 1 2 1",
                    "is not a profile: ROUNDS is a whole number from 2 to 1000000000, not \"1\""},
        RefusedCase{{"NegativeSeed"},
                    "noise 1 1 -3",
                    "is not a profile: SEED is a whole number from 0 to 9223372036854775807, not "
                    "\"-3\""}),
    testsupport::CaseName());

// The example's cabinet temperature: Up 30/28, Up2 35/33, Low 5/7. Over its 20 rounds the pattern
// rises through every threshold, falls back through every recovery value and below the lower
// threshold, and rises again through its recovery value.
TEST(DefaultPattern, CrossesEveryLevelUpAndDown)
{
    const std::vector<double> levels = {30, 28, 35, 33, 5, 7};
    const ReadingProfile pattern = simulated::defaultPattern(levels, false);
    std::vector<double> values;
    // One round more than the pattern is long: the last value is the first of the next pass, so
    // the step from the end back to the start is also checked for crossings.
    for (int round = 1; round <= simulated::kPatternRounds + 1; ++round) {
        values.push_back(pattern.valueAt(round));
    }
    for (const double level : levels) {
        int up = 0;
        int down = 0;
        for (std::size_t i = 1; i < values.size(); ++i) {
            // Both comparisons are strict, so the pattern must step over a level and not land on
            // it: 29, 30, 31 would count no crossing of 30.
            up += values[i - 1] < level && values[i] > level;
            down += values[i - 1] > level && values[i] < level;
        }
        EXPECT_EQ(up, 1) << level;
        EXPECT_EQ(down, 1) << level;
    }
    EXPECT_EQ(values.front(), values.back()) << "the pattern repeats";
}

TEST(DefaultPattern, ABitIsTrueForFourRoundsOfTwenty)
{
    // With no levels to cross, the second argument alone picks the form: true gives the bit's
    // pattern, false a number's, checked further down to stay within 40 to 60.
    const ReadingProfile pattern = simulated::defaultPattern({}, true);
    std::vector<int> onRounds;
    for (int round = 1; round <= 40; ++round) {
        if (pattern.valueAt(round) != 0) onRounds.push_back(round);
    }
    // The second four are the first four 20 rounds later.
    EXPECT_EQ(onRounds, (std::vector<int>{9, 10, 11, 12, 29, 30, 31, 32}));
    const ReadingProfile free = simulated::defaultPattern({}, false);
    for (int round = 1; round <= 20; ++round) {
        EXPECT_GE(free.valueAt(round), 40);
        EXPECT_LE(free.valueAt(round), 60);
    }
}

// An empty `why` marks a text that must be accepted; in the other rows `fault` is not looked at.
struct FaultCase : testsupport::NamedCase {
    const char* text;
    simulated::UnitFault fault;  // kind None with text "": refused
    const char* why;
};

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, IsReadAsWrittenOrRefused)
{
    const FaultCase& c = GetParam();
    if (*c.why == '\0') {
        const simulated::UnitFault fault = simulated::unitFaultFrom(c.text);
        EXPECT_EQ(fault, c.fault);
        // Writing the fault back must give the very text it was read from, so an accepted row has
        // to be spelled as `unitFaultText` spells it.
        EXPECT_EQ(simulated::unitFaultText(fault), c.text);
        return;
    }
    try {
        simulated::unitFaultFrom(c.text);
        ADD_FAILURE() << c.text << " was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), c.why);
    }
}

using Kind = simulated::UnitFault::Kind;

// The braces hold the kind, then the milliseconds, then the exception code: "late 400" fills the
// second, "exception 4" the third, and what a kind does not use stays 0. The last two rows lie
// just outside their ranges, 0 below 1 and 600001 above 600000.
INSTANTIATE_TEST_SUITE_P(
    Texts, Fault,
    ::testing::Values(
        FaultCase{{"None"}, "none", {Kind::None, 0, 0}, ""},
        FaultCase{{"Silent"}, "silent", {Kind::Silent, 0, 0}, ""},
        FaultCase{{"Late"}, "late 400", {Kind::Late, 400, 0}, ""},
        FaultCase{{"Exception"}, "exception 4", {Kind::Exception, 0, 4}, ""},
        FaultCase{{"Garbage"}, "garbage", {Kind::Garbage, 0, 0}, ""},
        FaultCase{{"Truncate"}, "truncate", {Kind::Truncate, 0, 0}, ""},
        FaultCase{{"Babble"}, "babble", {Kind::Babble, 0, 0}, ""},
        FaultCase{{"Unknown"},
                  "slow",
                  {},
                  "is not a fault: it is none, silent, late MS, exception CODE, garbage, truncate "
                  "or babble"},
        FaultCase{{"LateWithoutMs"}, "late", {}, "is not a fault: \"late\" takes MS after it"},
        FaultCase{{"SilentWithANumber"},
                  "silent 3",
                  {},
                  "is not a fault: \"silent\" takes nothing after it"},
        FaultCase{{"ExceptionZero"},
                  "exception 0",
                  {},
                  "is not a fault: CODE is a whole number from 1 to 255, not \"0\""},
        FaultCase{{"LateTooLong"},
                  "late 600001",
                  {},
                  "is not a fault: MS is a whole number from 1 to 600000, not \"600001\""}),
    testsupport::CaseName());

}  // namespace
