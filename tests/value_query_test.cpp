// Value queries (always refused, with the reason) and the update time in the JSON data.

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "tests/support/device_probe.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/stdout_capture.h"

namespace pt = boost::posix_time;

namespace {

// Turns the thrown reason into a return value, so the tests can compare plain strings. Only
// std::out_of_range is caught here; an exception of another type leaves the helper and fails the
// test.
std::string valueQueryRefusal(const korva_f& device)
{
    try {
        device.Get_Value(7, "temp1");
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    // Differs from each reason the tests expect, so a query that returns normally shows up in the
    // failed comparison.
    return "Get_Value returned a value";
}

// Runs the query with the last round `age` seconds before now. The second clock may tick
// between setting the time and the query; such a run is repeated, so the age is exact.
std::string refusalAtAge(korva_f& device, long age)
{
    for (;;) {
        const pt::ptime now = pt::second_clock::local_time();
        // A negative age puts the round in the future: -5 gives now plus five seconds.
        device.lastDataTime_ = now - pt::seconds(age);
        const std::string refusal = valueQueryRefusal(device);
        if (pt::second_clock::local_time() == now) {
            return refusal;
        }
    }
}

}  // namespace

TEST(ValueQuery, NotReadyUntilTheFirstRound)
{
    auto device = testsupport::makeDevice();
    EXPECT_EQ(valueQueryRefusal(*device), "数据未就绪");
    device->lastDataTime_ = pt::second_clock::local_time();  // time alone does not make data
    EXPECT_EQ(valueQueryRefusal(*device), "数据未就绪");
}

TEST(ValueQuery, ReasonFollowsTheAgeOfTheLastRound)
{
    auto device = testsupport::makeDevice();
    // Set by hand, without running a round, so that only the age decides between the two reasons.
    device->dataValid_ = true;
    // The pair 60 and 61 pins the limit: a round 60 seconds old still counts as fresh, one second
    // more is a timeout.
    const struct {
        long age;
        const char* reason;
    } cases[] = {
        {0, "不支持变量"},    {60, "不支持变量"}, {61, "数据已超时"},
        {3600, "数据已超时"}, {-5, "不支持变量"},  // the clock was set back
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalAtAge(*device, c.age), c.reason) << "age " << c.age;
    }
}

TEST(ValueQuery, FreshAfterARoundCompletes)
{
    auto device = testsupport::makeDevice();
    DeviceProbe::mode(*device) = 3;
    {
        // The inner scope ends the capture before the expectation below runs.
        testsupport::StdoutCapture quiet;
        device->RoundDone();
    }
    // The test sets neither dataValid_ nor lastDataTime_, so this reason shows that RoundDone
    // supplied both.
    EXPECT_EQ(valueQueryRefusal(*device), "不支持变量");
}

class UpdateTime : public ::testing::Test {
protected:
    // Writes straight into the device's data block, from which GenJsonData takes the text. Nothing
    // is range-checked: the fields after the year are cut to eight bits.
    void stampBlock(std::uint16_t year, int month, int day, int hour, int minute, int second)
    {
        auto& t = DeviceProbe::data(*device).time;
        t.year = year;
        t.month = static_cast<std::uint8_t>(month);
        t.day = static_cast<std::uint8_t>(day);
        t.hour = static_cast<std::uint8_t>(hour);
        t.minute = static_cast<std::uint8_t>(minute);
        t.second = static_cast<std::uint8_t>(second);
    }
    // A reference to the device's own value, so what a test assigns here is what the next
    // GenJsonData finds.
    Json::Value& json() { return DeviceProbe::json(*device); }

    // GoogleTest builds a new fixture for each test, so no round time or JSON carries over.
    testsupport::DevicePtr device = testsupport::makeDevice();
};

TEST_F(UpdateTime, WrittenWithoutLeadingZeros)
{
    const struct {
        int fields[6];
        const char* text;
    } cases[] = {
        {{2024, 3, 5, 9, 7, 3}, "2024-3-5 9:7:3"},
        {{2024, 12, 31, 23, 59, 59}, "2024-12-31 23:59:59"},
    };
    long tick = 0;
    for (const auto& c : cases) {
        stampBlock(static_cast<std::uint16_t>(c.fields[0]), c.fields[1], c.fields[2], c.fields[3],
                   c.fields[4], c.fields[5]);
        // Each case needs its own round time, here 00:00:01 and then 00:00:02, because GenJsonData
        // skips a time it has already written. The expected text comes from the block, not from
        // this time.
        device->lastDataTime_ = pt::ptime(boost::gregorian::date(2024, 1, 1), pt::seconds(++tick));
        device->GenJsonData();
        EXPECT_EQ(json()["更新时间"].asString(), c.text);
    }
}

TEST_F(UpdateTime, ZeroedBlockGivesZeroFields)
{
    // Only the time is set and dataValid_ is left alone: the round time is enough for GenJsonData
    // to write.
    device->lastDataTime_ = pt::second_clock::local_time();
    device->GenJsonData();
    ASSERT_TRUE(json().isObject());
    EXPECT_EQ(json().size(), 1u);
    EXPECT_EQ(json()["更新时间"], Json::Value("0-0-0 0:0:0"));
}

TEST_F(UpdateTime, NothingBeforeTheFirstRound)
{
    device->GenJsonData();
    EXPECT_TRUE(json().isNull());
}

TEST_F(UpdateTime, RewrittenOnlyForANewRoundTime)
{
    stampBlock(2024, 3, 5, 9, 7, 3);
    device->lastDataTime_ = pt::time_from_string("2024-03-05 09:07:03");
    device->GenJsonData();
    // Marks the text so that a skipped write can be told from one that writes the same value
    // again.
    json()["更新时间"] = "changed by the holder";
    json()["temp1"] = 21.5;

    device->GenJsonData();
    EXPECT_EQ(json()["更新时间"].asString(), "changed by the holder");

    // The block is unchanged, so the new round time alone brings the original text back.
    device->lastDataTime_ += pt::seconds(1);
    device->GenJsonData();
    EXPECT_EQ(json()["更新时间"].asString(), "2024-3-5 9:7:3");
    EXPECT_EQ(json()["temp1"].asFloat(), 21.5f) << "readings are left in place";
}

TEST_F(UpdateTime, DataLeftAsAnythingButAnObjectIsLeftAlone)
{
    // jsoncpp throws when an array is indexed by a string key, so GenJsonData has to leave this
    // value alone to pass.
    json() = Json::Value(Json::arrayValue);
    json().append(1);
    device->lastDataTime_ = pt::second_clock::local_time();
    EXPECT_NO_THROW(device->GenJsonData());
    EXPECT_TRUE(json().isArray());
    EXPECT_EQ(json().size(), 1u);
}
