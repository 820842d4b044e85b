// korva-host's texts from and into other programs: local times as the clock takes them, JSON
// strings that stay JSON whatever bytes an id or a name holds, and the shortest text of a number.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "host/standin/host_call.h"
#include "tools/korva-host/hosting/host_clock.h"
#include "tools/korva-host/text/json_text.h"
#include "tools/korva-host/text/readable_text.h"

namespace {

// Fixes the time zone to UTC for each test, so that the expected seconds do not depend on the
// machine, and puts the caller's zone back afterwards.
class LocalTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        // Copied into a string because the pointer from getenv may no longer hold after setenv. An
        // unset variable is kept apart from an empty one, since the two are restored differently.
        savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed TZ; the variable alone need not affect its local
        // time functions at once.
        tzset();
    }
    void TearDown() override
    {
        if (savedZone_) {
            setenv("TZ", savedZone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> savedZone_;
};

TEST_F(LocalTime, ReadsTimesFromTheEpochOn)
{
    EXPECT_EQ(korvahost::localTimeFrom("1970-01-01 00:00:00"), 0);
    // The last second of a leap day, one less than 1709251200, which is midnight of 2024-03-01.
    // The year 2000 below is a leap year because it divides by 400, while 1900 in the refusals is
    // not.
    EXPECT_EQ(korvahost::localTimeFrom("2024-02-29 23:59:59"), 1709251199);
    EXPECT_EQ(korvahost::localTimeFrom("2000-02-29 00:00:00"), 951782400);
}

TEST_F(LocalTime, RefusesWhatItWouldHaveToCarryOver)
{
    // Each field is wrong on its own, so the message must name that field. mktime would carry such
    // values over instead: 09:00:99 would become 09:01:39. Wrong shape, such as a one-digit hour
    // or a trailing space, gets the general message.
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"2024-03-05 09:00:99", "is not a time: seconds go from 00 to 59"},
        {"2024-03-05 09:00:60", "is not a time: seconds go from 00 to 59"},
        {"2024-03-05 09:60:00", "is not a time: minutes go from 00 to 59"},
        {"2024-03-05 24:00:00", "is not a time: hours go from 00 to 23"},
        {"2024-13-05 09:00:00", "is not a time: months go from 01 to 12"},
        {"2023-02-29 09:00:00", "is not a time: 2023-02 has no day 29"},
        {"1900-02-29 09:00:00", "is not a time: 1900-02 has no day 29"},
        {"2024-04-00 09:00:00", "is not a time: 2024-04 has no day 00"},
        {"1969-12-31 23:59:59",
         "is before 1970-01-01 00:00:00 UTC, where the clock cannot be stopped"},
        {"0001-01-01 00:00:00",
         "is before 1970-01-01 00:00:00 UTC, where the clock cannot be stopped"},
        {"2024-03-05 9:00:00", "is not a time \"YYYY-MM-DD HH:MM:SS\""},
        {"2024-03-05 +9:00:00", "is not a time \"YYYY-MM-DD HH:MM:SS\""},
        {"2024-03-05T09:00:00", "is not a time \"YYYY-MM-DD HH:MM:SS\""},
        {"2024-03-05 09:00:00 ", "is not a time \"YYYY-MM-DD HH:MM:SS\""},
    };
    for (const auto& c : cases) {
        try {
            korvahost::localTimeFrom(c.text);
            // Records the failure without leaving the loop, so the remaining texts are still
            // tried.
            ADD_FAILURE() << c.text << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.problem) << c.text;
        }
        // Both functions must agree on what is a time: localTimeFrom throws with the reason,
        // parseLocalTime returns an empty optional.
        EXPECT_FALSE(korvahost::parseLocalTime(c.text)) << c.text;
    }
}

TEST_F(LocalTime, RefusesATimeSummerTimeSkips)
{
    // A POSIX zone rule: one hour ahead of UTC, with summer time from the last Sunday in March to
    // the last Sunday in October. On 2024-03-31 clocks go from 02:00 to 03:00, so 02:30 does not
    // exist, and 03:30 is 01:30 UTC. TearDown restores the zone.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_EQ(korvahost::parseLocalTime("2024-03-31 02:30:00"), std::nullopt);
    EXPECT_EQ(korvahost::parseLocalTime("2024-03-31 03:30:00"), 1711848600);
}

// Wraps the text in brackets and parses it as an array of one element. The element is looked at
// only if the parse succeeded.
bool isJson(const std::string& text)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    Json::Value value;
    std::string problem;
    // Strict mode takes only an array or an object as the whole text.
    return korvahost::parseJsonText(builder, "[" + text + "]", value, problem) &&
           value[0].isString();
}

TEST(JsonString, ReplacesEachByteThatIsNotUtf8)
{
    const struct {
        const char* name;
        std::string text;
        const char* json;
    } cases[] = {
        {"Utf8Kept", "更新时间", "\"更新时间\""},
        {"Latin1Byte",
         "temp\xb0"
         "C",
         "\"temp\\ufffdC\""},
        {"GbkBytes", "\xb5\xe7", "\"\\ufffd\\ufffd\""},
        {"CutOffSequence", "a\xe6\x9b", "\"a\\ufffd\\ufffd\""},
        {"LeadBeforeAscii", "\xc3(", "\"\\ufffd(\""},
        {"OverlongSlash", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"EncodedSurrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"BeyondUnicode", "\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
        {"ControlsEscaped", std::string("q\"\\\n\0", 5), "\"q\\\"\\\\\\n\\u0000\""},
        {"UnseenCharactersEscaped", "meter\xe2\x80\xae-1\xe2\x80\x8b", "\"meter\\u202e-1\\u200b\""},
    };
    for (const auto& c : cases) {
        const std::string json = korvahost::jsonString(c.text);
        EXPECT_EQ(json, c.json) << c.name;
        EXPECT_TRUE(isJson(json)) << c.name;
    }
}

TEST(JsonText, MemberNamesAreStringsLikeAnyOther)
{
    // Name and value each hold an invalid byte, so a writer that repaired only values would fail
    // here.
    Json::Value object(Json::objectValue);
    object["temp\xff"] = "v\xfe";
    EXPECT_EQ(korvahost::jsonText(object), "{\"temp\\ufffd\":\"v\\ufffd\"}");
}

}  // namespace

// What a person reads: no text from a file or a device can end the line or drive the terminal.
TEST(ReadableText, ShowsEveryControlCharacterAndKeepsText)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"temp1", "temp1"},
        {"温度1", "温度1"},
        {"a\nb", "a\\nb"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"del\x7f", "del\\x7f"},
        {"c:\\dir", "c:\\\\dir"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\u009b2J"},                  // U+009B, the one-character CSI
        {"gbk\xce\xc2", "gbk\\xce\\xc2"},  // not UTF-8: each byte shown
        {"cut\xe4\xb8", "cut\\xe4\\xb8"},
        // Characters not seen that reorder or hide what is: a name cannot read as another.
        {"meter\xe2\x80\xae"
         "1-a",
         "meter\\u202e1-a"},  // right-to-left override
        {"isolate\xe2\x81\xa6x\xe2\x81\xa9", "isolate\\u2066x\\u2069"},
        {"zero\xe2\x80\x8bwidth", "zero\\u200bwidth"},
        {"\xef\xbb\xbf"
         "bom",
         "\\ufeffbom"},
        {"arabic\xd8\x9cmark", "arabic\\u061cmark"},
        {"dash\xe2\x80\x90ok", "dash\xe2\x80\x90ok"},  // U+2010, a hyphen one sees
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korvahost::readableText(c.text), c.shown) << c.text;
    }
}

TEST(ReadableText, QuotesAreCutAtACharacterWithAMark)
{
    EXPECT_EQ(korvahost::quoted("short"), "\"short\"");
    const std::string limit(korvahost::kQuoteLimit, 'x');
    EXPECT_EQ(korvahost::quoted(limit), "\"" + limit + "\"");
    // The limit counts bytes: a text of exactly that length is shown whole, and two bytes more are
    // cut off and counted.
    EXPECT_EQ(korvahost::quoted(limit + "yz"), "\"" + limit + "\"…(2 more bytes)");
    // 中 is three bytes: the cut comes before it rather than inside it.
    const std::string nearly(korvahost::kQuoteLimit - 1, 'x');
    // The text is two bytes over the limit, yet three are reported missing, because the whole
    // character is left out.
    EXPECT_EQ(korvahost::quoted(nearly + "中"), "\"" + nearly + "\"…(3 more bytes)");
}

namespace {

// The shortest text as printf makes it: the fewest %g digits that read back, written out
// without an exponent from 1e-5 to below 1e21.
template <typename T>
std::string printfShortest(T value, int maxPrecision, T (*readBack)(const char*, char**))
{
    char text[64];
    int precision = 1;
    for (; precision < maxPrecision; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        if (readBack(text, nullptr) == value) break;
    }
    std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
    if (const char* exponentMark = std::strchr(text, 'e')) {
        const int exponent = std::atoi(exponentMark + 1);
        if (exponent >= -5 && exponent < 21) {
            std::snprintf(text, sizeof text, "%.*f", std::max(0, precision - 1 - exponent),
                          static_cast<double>(value));
        }
    }
    return text;
}

}  // namespace

// Random bit patterns cover every exponent, subnormals and the values readings have; each text
// is the one printf's digits make.
TEST(ShortestText, IsPrintfsShortestReadingBackForAnyValue)
{
    std::mt19937_64 random(20240305);
    for (int i = 0; i < 20000; ++i) {
        const auto bits = static_cast<std::uint32_t>(random());
        float single = 0;
        std::memcpy(&single, &bits, sizeof single);
        const float reading = static_cast<float>(i % 2000) / 10.0f - 50.0f;
        // The floats from 2^-17 to 2^24, where most readings are, with any mantissa.
        const std::uint32_t typicalBits = (static_cast<std::uint32_t>(random()) & 0x807fffffu) |
                                          static_cast<std::uint32_t>(110 + i % 41) << 23;
        float typical = 0;
        std::memcpy(&typical, &typicalBits, sizeof typical);
        for (const float value : {single, reading, typical}) {
            if (!std::isfinite(value)) continue;
            ASSERT_EQ(standin::shortestFloatText(value),
                      printfShortest<float>(value, 9, &std::strtof))
                << std::hexfloat << value;
        }
        const std::uint64_t wide = random();
        double doubled = 0;
        std::memcpy(&doubled, &wide, sizeof doubled);
        const double clock = 1709629200.0 + static_cast<double>(i) * 0.275;
        for (const double value : {doubled, clock}) {
            if (!std::isfinite(value)) continue;
            ASSERT_EQ(standin::shortestDoubleText(value),
                      printfShortest<double>(value, 17, &std::strtod))
                << std::hexfloat << value;
        }
    }
    EXPECT_EQ(standin::shortestFloatText(std::nanf("")), "nan");
    EXPECT_EQ(standin::shortestFloatText(-INFINITY), "-inf");
}
