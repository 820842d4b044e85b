// korva-host's readers of settings files, scripts and run's standard input: nothing dropped
// silently (NUL bytes, text after the settings, keys given twice at the top level), lines
// bounded, blank command lines not queued. The hostile files themselves (devices, FIFOs,
// endless lines) are run against the program in tests/hostile_inputs.py.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/device_probe.h"
#include "tests/support/findings_text.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/scratch_working_dir.h"
#include "tests/support/test_cases.h"
#include "tools/korva-host/cli/option_rows.h"
#include "tools/korva-host/cli/usage_error.h"
#include "tools/korva-host/commands/replay/script_reader.h"
#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/polling/command_input.h"
#include "tools/korva-host/polling/host_commands.h"
#include "tools/korva-host/settings/settings_file.h"
#include "tools/korva-host/settings/site_file.h"
#include "tools/korva-host/settings_check/settings_check.h"

using korvahost::Finding;
using korvahost::Severity;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using testsupport::listed;

// One settings text and the finding that check must give for it. The text is a std::string rather
// than a char pointer because some cases hold a NUL byte in the middle.
struct SettingsTextCase : testsupport::NamedCase {
    std::string text;
    Finding expected;
};

const SettingsTextCase kSettingsTexts[] = {
    {"NulByte",
     std::string(R"({"appSetting": {"b_mode": "5"}})") + '\0' + R"({"this is": garbage)",
     {Severity::Error, "s.json",
      "not valid JSON (line 1, column 32: a NUL byte, where a reader of the text may stop and "
      "drop the rest): the host cannot hand these settings over"}},
    {"NulByteInAString",
     std::string("{\"appSetting\": {\"b_mode\": \"5\"},\n \"a\": \"x") + '\0' + "y\"}",
     {Severity::Error, "s.json",
      "not valid JSON (line 2, column 9: a NUL byte, where a reader of the text may stop and "
      "drop the rest): the host cannot hand these settings over"}},
    {"TextAfterTheSettings",
     "{\"appSetting\": {\"b_mode\": \"5\"}}\n{\"this is\": \"more\"}\n",
     {Severity::Error, "s.json",
      "not valid JSON (Line 2, Column 1 Extra non-whitespace after JSON value.): the host "
      "cannot hand these settings over"}},
    {"SyntaxErrorGivenAlone",
     "{\"appSetting\": }",
     {Severity::Error, "s.json",
      "not valid JSON (Line 1, Column 16 Syntax error: value, object or array expected.): the "
      "host cannot hand these settings over"}},
    {"TopLevelKeyTwice",
     "{\"appSetting\": {\"b_mode\": \"5\"},\n \"thresholdSetting\": {},\n"
     " \"appSetting\": {\"b_mode\": \"1\"}}",
     {Severity::Error, "s.json line 3",
      "\"appSetting\" is given twice at the top level: the JSON reader keeps this one, the "
      "plug-in never sees the earlier one"}},
    {"InnerKeyTwiceIsAWarning",
     "{\"appSetting\": {\"b_mode\": \"5\",\n \"b_mode\": \"5\"}}",
     {Severity::Warning, "s.json line 2",
      "\"b_mode\" is given twice in one object: the JSON reader keeps this value, the plug-in "
      "never sees the earlier one"}},
};

class SettingsText : public ::testing::TestWithParam<SettingsTextCase> {
protected:
    // GoogleTest builds a new fixture object for every case, so no s.json is left over from the
    // case before. The relative names passed to the checker resolve inside this folder.
    testsupport::ScratchWorkingDir dir_;
};

TEST_P(SettingsText, IsAFindingWithItsPlace)
{
    const SettingsTextCase& c = GetParam();
    dir_.write("s.json", c.text);
    korvahost::CheckContext context;
    context.settingsName = "s.json";
    context.deviceType = "korva_f";
    const auto result = korvahost::checkSettingsFile("s.json", context);
    // The settings may give rise to other findings too, so one match in severity, place and text
    // is enough. The whole list is printed when there is none.
    const bool found =
        std::any_of(result.findings.begin(), result.findings.end(), [&](const Finding& f) {
            return f.severity == c.expected.severity && f.place == c.expected.place &&
                   f.text == c.expected.text;
        });
    EXPECT_TRUE(found) << listed(result.findings);
    // The status is worked out from all findings together: 2 with an error, 1 with a warning as
    // the worst. The warning case therefore also proves that its text gives rise to no error.
    EXPECT_EQ(korvahost::checkExitStatus(result.findings),
              c.expected.severity == Severity::Error ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Findings, SettingsText, ::testing::ValuesIn(kSettingsTexts),
                         testsupport::CaseName());

// run, replay and test read settings the same way: what check calls an error, they refuse.
TEST(SettingsFile, RunAndReplayRefuseWhatCheckCallsNotJson)
{
    testsupport::ScratchWorkingDir dir;
    // The braces alone are complete JSON, so the NUL at column 3 is the only ground for refusing
    // the file.
    dir.write("s.json", std::string("{}") + '\0');
    try {
        korvahost::readSettingsFile("s.json");
        FAIL() << "read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "settings s.json are not valid JSON: line 1, column 3: a NUL byte, where a "
                  "reader of the text may stop and drop the rest");
    }
    // Nobody opens the FIFO for writing, so a plain blocking open for reading would hang here; the
    // reader has to refuse it without waiting. The assertion on mkfifo matters because a missing
    // file could throw as well and let the next check pass for the wrong reason.
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    EXPECT_THROW(korvahost::readSettingsFile("fifo"), std::runtime_error);
}

// What of a YAML signal map the plug-in's reader drops or misreads without a word: check gives
// it as an error at its place, and the plug-in loads only what the error says.
struct DroppedYamlCase : testsupport::NamedCase {
    std::string text;
    const char* place;
    const char* error;
    // The signal map the device must hold after loading the same text. In each case it is temp1
    // alone, which shows that the entry named hum1 really is lost, as the error says.
    AiSignalMap loaded;
};

const DroppedYamlCase kDroppedYaml[] = {
    {"TopLevelKeyTwice",
     "AI:\n  temp1: SIGTEMP001,T\nALARM:\n  d: X\nAI:\n  hum1: SIGHUMI001,H\n",
     "ini/5156.yaml line 5",
     "\"AI\" is given twice at the top level: the plug-in reads the first one only, every entry "
     "under this one is dropped",
     {{"temp1", {"SIGTEMP001", "T"}}}},
    {"SecondDocument",
     "AI:\n  temp1: SIGTEMP001,T\nALARM:\n  d: X\n---\nAI:\n  hum1: SIGHUMI001,H\n",
     "ini/5156.yaml line 5",
     "a second YAML document: the plug-in reads the first one only, every entry in this one is "
     "dropped",
     {{"temp1", {"SIGTEMP001", "T"}}}},
    // At the start of an entry's line the byte makes a top-level key of the entry.
    {"NulByte",
     std::string("AI:\n  temp1: SIGTEMP001,T\n") + '\0' + "  hum1: SIGHUMI001,H\nALARM:\n  d: X\n",
     "ini/5156.yaml line 3, column 1",
     "a NUL byte: yaml-cpp reads it as a character of the text, so the entries around it are not "
     "read as the file shows them (one may be lost, or named with the byte in its key)",
     {{"temp1", {"SIGTEMP001", "T"}}}},
};

class DroppedYaml : public ::testing::TestWithParam<DroppedYamlCase> {};

// Runs the same map file through both sides, first the checker and then a real device, so that the
// wording of the error cannot drift from what the plug-in does.
TEST_P(DroppedYaml, IsACheckErrorAtItsPlace)
{
    const DroppedYamlCase& c = GetParam();
    testsupport::ScratchWorkingDir dir;
    dir.write("s.json", R"({"appSetting": {"b_mode": "1"}})");
    dir.write("ini/5156.yaml", c.text);
    korvahost::CheckContext context;
    context.settingsName = "s.json";
    // The data id picks the map file: 5156 here and on the device below both lead to
    // ini/5156.yaml, so the two must stay equal.
    context.dataId = 5156;
    context.deviceType = "korva_f";
    const auto result = korvahost::checkSettingsFile("s.json", context);
    const bool found =
        std::any_of(result.findings.begin(), result.findings.end(), [&c](const Finding& f) {
            return f.severity == Severity::Error && f.place == c.place && f.text == c.error;
        });
    EXPECT_TRUE(found) << listed(result.findings);

    testsupport::DevicePtr device = testsupport::makeDevice();
    device->dataId_ = 5156;
    const auto run = testsupport::runInitSetting(*device, testsupport::parseJson("{}"));
    // The load itself reports no error although an entry was dropped, so check's finding is what
    // tells the user of it.
    ASSERT_FALSE(run.error);
    EXPECT_EQ(DeviceProbe::aiSignals(*device), c.loaded);
}

INSTANTIATE_TEST_SUITE_P(SignalMapText, DroppedYaml, ::testing::ValuesIn(kDroppedYaml),
                         testsupport::CaseName());

// ---- Scripts ----

std::string scriptError(const std::string& script)
{
    std::istringstream in(script);
    korvahost::ScriptReader reader(in, "s.jsonl");
    korvahost::ScriptStep step;
    try {
        while (reader.next(step)) {
        }
    } catch (const korvahost::ScriptError& e) {
        return e.what();
    }
    return "";
}

TEST(ScriptLines, ANulByteOrALineTooLongStopsTheScriptAtItsLine)
{
    // The length 20 is given because the literal holds a NUL: 11 characters of the step, the NUL
    // as the twelfth, "garbage" and the newline. The good step before it shows that the error
    // carries the number of its own line.
    EXPECT_EQ(scriptError("{\"show\": {}}\n" + std::string("{\"show\":{}}\0garbage\n", 20)),
              "s.jsonl:2: a NUL byte at column 12: the step would end there and the rest be "
              "dropped");
    // A comment line is searched for NUL bytes too, before it is skipped: 11 characters come
    // first, so the column is 12.
    EXPECT_EQ(scriptError("# a comment" + std::string(1, '\0') + "\n"),
              "s.jsonl:1: a NUL byte at column 12: the step would end there and the rest be "
              "dropped");
    EXPECT_EQ(scriptError("\n" + std::string(korvahost::kMaxScriptLineBytes + 1, ' ')),
              "s.jsonl:2: longer than " + std::to_string(korvahost::kMaxScriptLineBytes) +
                  " bytes, the most a script line may hold");
    // A line of exactly the bound is read (and skipped as blank).
    EXPECT_EQ(scriptError(std::string(korvahost::kMaxScriptLineBytes, ' ') + "\n"), "");
}

// ---- run's standard input ----

// The lines a pipe gives run, with what was written to it.
class CommandPipe : public ::testing::Test {
protected:
    CommandPipe()
    {
        // A fatal ASSERT cannot be used in a constructor, so a failed pipe is only recorded here.
        EXPECT_EQ(::pipe(fds_), 0);
        commands_ = std::make_unique<korvahost::DescriptorCommands>(fds_[0]);
    }
    ~CommandPipe() override
    {
        ::close(fds_[0]);
        // The writing end is closed only if send has not done so already. Closing the same number
        // twice could hit a descriptor opened since.
        if (fds_[1] >= 0) ::close(fds_[1]);
    }
    void send(const std::string& text, bool end = false)
    {
        // The test's one thread both writes and reads, so a text must fit into the pipe's buffer
        // or this call would block for good. The longest one here is 7 + 4097 = 4104 bytes, well
        // below the usual 64 KiB on Linux.
        ASSERT_EQ(::write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        if (end) {
            ::close(fds_[1]);
            // Marks the end as closed for the destructor.
            fds_[1] = -1;
        }
    }
    // Everything that has come, however many waits it takes.
    std::vector<std::string> received()
    {
        std::vector<std::string> lines;
        // A wait that returns no line does not end the loop, so lines handed over in a later round
        // are still collected. If a wait throws, the lines gathered so far are lost with the
        // exception.
        for (int i = 0; i < 100; ++i) {
            for (std::string& line : commands_->wait(0, 0)) {
                lines.push_back(std::move(line));
            }
        }
        return lines;
    }

    int fds_[2] = {-1, -1};
    std::unique_ptr<korvahost::DescriptorCommands> commands_;
};

TEST_F(CommandPipe, BlankLinesAreNotQueued)
{
    // The last line has no newline; closing the writing end is what completes "json". A line of a
    // tab and a carriage return counts as blank as well.
    send("\n\n  \n\t\r\nstatus\n\n\njson", true);
    EXPECT_THAT(received(), ElementsAre("status", "json"));
}

TEST_F(CommandPipe, ALineTooLongOrWithANulByteIsNoCommandLine)
{
    // The long line never gets its newline and the pipe stays open, so the reader must refuse it
    // by its length alone instead of collecting more while it waits for the end.
    send("status\n" + std::string(korvahost::kMaxCommandLineBytes + 1, 'x'));
    try {
        received();
        FAIL() << "taken";
    } catch (const korvahost::ScriptError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "standard input:2: longer than 4096 bytes, the most a "
                  "command line may hold: not a command line");
    }
}

TEST_F(CommandPipe, ANulByteIsNoCommandLine)
{
    send(std::string("status\nwrite 10 5\0garbage\n", 26));
    EXPECT_THAT([this] { received(); },
                ::testing::ThrowsMessage<korvahost::ScriptError>(
                    HasSubstr("standard input:2: a NUL byte at column 11: not a command line")));
}

// An integer is read one way wherever korva-host reads one: an option, a command on standard
// input, a site file. Hex, a leading 0 and a + are refused by each alike, since other readers
// of the same text (YAML 1.1 tools, strtol) would take 0x10 as 16 and 016 as 14.
struct IntegerCase : testsupport::NamedCase {
    const char* text;
    std::optional<int> read;  // nothing: refused
};

class IntegerText : public ::testing::TestWithParam<IntegerCase> {};

// Gives the same text to three readers. Each result stays empty if its reader throws its own kind
// of error; an exception of another type fails the test.
TEST_P(IntegerText, IsReadTheSameByEveryReader)
{
    const std::string text = GetParam().text;
    std::optional<long long> option;
    try {
        // The range 1 to 247 includes 16, so a refusal comes from the spelling and not from the
        // value.
        option = korvahost::integerFrom("--slave", text, 1, 247);
    } catch (const korvahost::UsageError&) {
    }
    std::optional<int> command;
    try {
        // The number stands in the place of the address; the 5 after it is the same in each case.
        command = korvahost::parseHostCommand("write " + text + " 5")->address;
    } catch (const korvahost::CommandError&) {
    }
    testsupport::ScratchWorkingDir folder;
    // The settings file named in the site exists, so a refusal cannot be due to its absence.
    folder.write("meter.json", "{}");
    // The text goes in without quotes, so YAML gets the number exactly as a user would type it.
    folder.write("site.yaml",
                 "lines:\n  - serial: /dev/ttyUSB0\n    devices:\n"
                 "      - {name: m, settings: meter.json, slave: " +
                     text + "}\n");
    std::optional<int> site;
    try {
        site = korvahost::readSiteFile("site.yaml").lines.at(0).devices.at(0).slave;
    } catch (const korvahost::SiteFileError&) {
    }
    const std::optional<int> expected = GetParam().read;
    EXPECT_EQ(option, expected ? std::optional<long long>(*expected) : std::nullopt);
    EXPECT_EQ(command, expected);
    EXPECT_EQ(site, expected);
}

// Exponent and Fraction have whole values, 10 and 16, and are refused all the same: only plain
// decimal digits pass.
INSTANTIATE_TEST_SUITE_P(Korvahost, IntegerText,
                         ::testing::Values(IntegerCase{{"Decimal"}, "16", 16},
                                           IntegerCase{{"Hex"}, "0x10", std::nullopt},
                                           IntegerCase{{"LeadingZero"}, "016", std::nullopt},
                                           IntegerCase{{"Plus"}, "+16", std::nullopt},
                                           IntegerCase{{"Exponent"}, "1e1", std::nullopt},
                                           IntegerCase{{"Fraction"}, "16.0", std::nullopt}),
                         testsupport::CaseName());

}  // namespace
