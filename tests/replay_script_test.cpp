// Malformed replay steps end the replay with a message naming the line, before the step has
// changed anything; steps the device fails do not.

#include <ctime>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/stdout_capture.h"
#include "tests/support/test_cases.h"
#include "tools/korva-host/commands/replay/script_reader.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/steps/step_replay.h"

namespace {

// Plays short in-memory scripts through ScriptReader and Replay on a new HostedDevice, then checks
// the ScriptError text and what the run left behind. Lines are carried out as they are read: steps
// before a bad line have run and printed, the bad line and those after it have not. An error text
// is the script's name, the line number and a message; the tables hold just the message, and the
// tests put the prefix in front.
struct MalformedCase : testsupport::NamedCase {
    // Goes into the script as it stands; the test adds the line end. It owns its text, since the
    // too-deep case is put together at run time.
    std::string line;
    const char* message;
};

// A reading 1001 arrays deep: one level past what jsoncpp's reader takes.
const std::string kTooDeep =
    R"({"readings": {"a": )" + std::string(1001, '[') + std::string(1001, ']') + "}}";

// The line stands as line 2, after a comment.
const MalformedCase kMalformed[] = {
    {"NotAnObject", "[1]", "a step is a JSON object with exactly one key"},
    {"TwoKeys", R"({"show": {}, "round": {}})", "a step is a JSON object with exactly one key"},
    {"TrailingText", R"({"show": {}} x)",
     "not valid JSON: Line 1, Column 14 Extra non-whitespace after JSON value."},
    {"DuplicateKey", R"({"show": {}, "show": {}})",
     "not valid JSON: Line 1, Column 14 Duplicate key: 'show' Line 1, Column 24 Extra "
     "non-whitespace after JSON value."},
    {"UnknownStep", R"({"frob": {}})", "unknown step \"frob\""},
    {"RoundNotAnObject", R"({"round": 5})", "\"round\" takes an object"},
    {"IoctlWithoutCode", R"({"ioctl": {"outCap": 4}})", "\"ioctl\" needs a code"},
    {"IoctlCodeAsText", R"({"ioctl": {"code": "206"}})", "\"ioctl\" code is not an integer"},
    {"IoctlHexAndText", R"({"ioctl": {"code": 206, "hex": "00", "text": "x"}})",
     "\"ioctl\" takes hex or text, not both"},
    {"IoctlOddHex", R"({"ioctl": {"code": 206, "hex": "0a0"}})",
     "\"ioctl\" hex is not an even-length hex text"},
    {"IoctlUnknownMember", R"({"ioctl": {"code": 206, "len": 4}})",
     "\"ioctl\" has an unknown member \"len\""},
    {"IoctlHugeBuffer", R"({"ioctl": {"code": 801, "outCap": 2000000}})",
     "\"ioctl\" inLen and outCap go up to 1048576"},
    {"ReplyWordTooLarge", R"({"reply": [65536]})", "\"reply\" words are integers from 0 to 65535"},
    {"ReplyWordNegative", R"({"reply": [-1]})", "\"reply\" words are integers from 0 to 65535"},
    {"ReplyNotAnArray", R"({"reply": 16})", "\"reply\" takes an array of at most 256 words"},
    {"CacheNotHex", R"({"cache": "zz"})", "\"cache\" takes an even-length hex text"},
    {"GetValueWithoutName", R"({"get_value": {"id": 1}})",
     "\"get_value\" takes {\"id\": unsigned, \"name\": text}"},
    {"HostUnknownKey", R"({"host": {"dataId": 5, "colour": 1}})",
     "\"colour\" is not host state this host knows"},
    {"HostNegativeDataId", R"({"host": {"dataId": -1}})", "\"dataId\" is not an unsigned integer"},
    {"HostBadTime", R"({"host": {"lastDataTime": "2024-03-05T09:07:03"}})",
     "\"lastDataTime\" is not a time \"YYYY-MM-DD HH:MM:SS\""},
    {"HostUnknownAoField", R"({"host": {"aoSettings": {"S1": {"deadband": 1}}}})",
     "\"aoSettings\" entry S1 has an unknown field deadband"},
    {"NestedTooDeep", kTooDeep, "not valid JSON: values nested more than 1000 levels deep"},
    {"ClockNotAText", R"({"clock": 5})", "\"clock\" takes a local time \"YYYY-MM-DD HH:MM:SS\""},
    {"ClockBefore1970", R"({"clock": "1969-06-01 12:00:00"})",
     "\"clock\": \"1969-06-01 12:00:00\" is before 1970-01-01 00:00:00 UTC, where the clock "
     "cannot be stopped"},
    {"ClockSecondsPast59", R"({"clock": "2024-03-05 09:00:99"})",
     "\"clock\": \"2024-03-05 09:00:99\" is not a time: seconds go from 00 to 59"},
};

class MalformedStep : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedStep, EndsTheReplayNamingTheLineAndChangesNothing)
{
    // Has to exist before the device, so that it also catches the 803 request of the start, which
    // the exact list below expects.
    testsupport::StdoutCapture capture;
    korvahost::HostedDevice hosted(KORVA_F_PLUGIN_PATH);
    std::istringstream script(std::string("# a comment\n") + GetParam().line +
                              "\n{\"show\": {}}\n");
    korvahost::ScriptReader reader(script, "case.jsonl");
    try {
        korvahost::Replay(hosted, reader).run(reader);
        // FAIL() leaves the test at once, so the two checks after the handler run only when a
        // ScriptError was caught.
        FAIL() << "the replay went on";
    } catch (const korvahost::ScriptError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("case.jsonl:2: ") + GetParam().message);
    }
    // Only the address request of the start: no step ran, not even the host state's first key.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"korva_f::DeviceIoControl 803"});
    // The unknown-key case also carries a valid dataId of 5, so a host step applied in part could
    // leave 5 here.
    EXPECT_EQ(hosted.device().dataId_, 0u);
}

INSTANTIATE_TEST_SUITE_P(Replay, MalformedStep, ::testing::ValuesIn(kMalformed),
                         testsupport::CaseName());

// On a 32-bit clock (the unit's) the times a script gives past 2038-01-19 03:14:07 UTC are
// refused with the words --clock uses, naming the line and the key; a 64-bit clock takes them.
TEST(Replay, TimesPast2038OnlyWhereTheClockCountsThem)
{
    // Three places a time can stand: clock text, host text and plain seconds. A signed 32-bit
    // count ends at 2147483647; 3000000000 is past it, and so is the start of 2040, about
    // 2208988800, in any time zone.
    const struct {
        const char* line;
        const char* refusal;
    } cases[] = {
        {R"({"clock": "2040-01-01 00:00:00"})",
         "\"clock\": \"2040-01-01 00:00:00\" is later than this system's clock can count"},
        {R"({"host": {"lastDataTime": "2040-01-01 00:00:00"}})",
         "\"lastDataTime\" is later than this system's clock can count"},
        {R"({"host": {"aoSettings": {"S1": {"lastReportTime": 3000000000}}}})",
         "\"aoSettings\" entry S1: lastReportTime 3000000000 is later than this system's clock "
         "can count"},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so line numbers start again at 1 and no row meets a device that
        // an accepted row before it has changed.
        testsupport::StdoutCapture capture;
        korvahost::HostedDevice hosted(KORVA_F_PLUGIN_PATH);
        std::istringstream script(std::string("# a comment\n") + c.line + "\n");
        korvahost::ScriptReader reader(script, "late.jsonl");
        // Stays "read" when the run ends without a ScriptError, which gives both branches below
        // one string to compare.
        std::string outcome = "read";
        try {
            korvahost::Replay(hosted, reader).run(reader);
        } catch (const korvahost::ScriptError& e) {
            outcome = e.what();
        }
        // The build's time_t picks the expectation, so one build checks one side only: four bytes
        // must refuse, a wider type must accept. Covering both takes a run on each kind of target.
        if (sizeof(std::time_t) == 4) {
            EXPECT_EQ(outcome, std::string("late.jsonl:2: ") + c.refusal);
        } else {
            EXPECT_EQ(outcome, "read") << c.line;
        }
    }
}

TEST(Replay, BlankAndCommentLinesAreSkippedAndCountedInLineNumbers)
{
    testsupport::StdoutCapture capture;
    korvahost::HostedDevice hosted(KORVA_F_PLUGIN_PATH);
    std::istringstream script("\n   \n  # indented comment\n{\"show\": {}}\n\n{}\n");
    // The name "-" comes out as "standard input" in the error text, unlike the file names above,
    // which appear as given.
    korvahost::ScriptReader reader(script, "-");
    try {
        korvahost::Replay(hosted, reader).run(reader);
        FAIL() << "the empty object was taken as a step";
    } catch (const korvahost::ScriptError& e) {
        // No key breaks the exactly-one-key rule just as two keys do, so {} is an error and not an
        // empty step to pass over.
        EXPECT_STREQ(e.what(), "standard input:6: a step is a JSON object with exactly one key");
    }
    // The address request and the show step.
    EXPECT_EQ(capture.lines().size(), 2u);
}

}  // namespace
