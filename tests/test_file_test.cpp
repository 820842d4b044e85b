// korva-host test: the test file format's errors, each with its place; the series notation;
// how a round's events are matched with what a test expects of it.

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch_working_dir.h"
#include "tests/support/test_cases.h"
#include "tools/korva-host/hosting/in_folder.h"
#include "tools/korva-host/suite/series_notation.h"
#include "tools/korva-host/suite/suite_file.h"
#include "tools/korva-host/suite/suite_file_text.h"
#include "tools/korva-host/suite/suite_run.h"

namespace {

using korvahost::RoundEvent;

// Malformed test files go in, and the full text of the refusal is compared, so a change of
// wording, line or column fails a case. Most of the refusals go through readTestText, which takes
// the file as a string and throws TestFileError; the cases that need a real FIFO, device, folder
// or oversized file go through readTestFile by way of readError. The remaining tables check two
// later steps on their own: expandSeries turning a series into one reading a round, and
// eventsMatch pairing expected events with actual ones. Each table row becomes one named test.
struct FileErrorCase : testsupport::NamedCase {
    // A std::string and not a const char*, because NulByte holds a NUL in the middle. Its first 44
    // characters are the settings line, so the NUL is at column 45. The explicit length of 57
    // keeps the NUL and the mapping after it, which a C string would end before.
    std::string text;
    // Begins with the line and column, both counted from 1. In SettingsUnreadable the key, its
    // colon and a space take ten characters, so the value absent.json is at 1:11.
    const char* message;  // after "case.test.yaml:"
};

// Read as tests/test/case.test.yaml, beside the fixtures; a fresh device has data id 0 and
// device type korva_f.
const FileErrorCase kFileErrors[] = {
    {"YamlSyntax", "settings: [a\ntests: []\n", "2:6: end of sequence flow not found"},
    {"NotAMapping", "- settings\n", "1:1: the test file is not a mapping of keys to values"},
    {"UnknownTopKey", "setting: x.json\n",
     "1:1: the test file has an unknown key \"setting\": did you mean \"settings\"? (it takes "
     "settings, site, device, workdir, host, tests)"},
    {"KeyTwice", "settings: a.json\nsettings: b.json\n",
     "2:1: the key \"settings\" is given twice in one mapping: only one would be read"},
    {"NestedKeyTwice",
     "settings: ../../examples/mode1/settings.json\nworkdir: ../../examples/mode1\n"
     "host: {aoSettings: {SIGTEMP001: {absDeadband: 1, absDeadband: 2}}}\ntests: []\n",
     "3:50: the key \"absDeadband\" is given twice in one mapping: only one would be read"},
    {"SecondDocument",
     "settings: ../../examples/mode5/settings.json\ntests: []\n---\nsettings: other.json\n",
     "3:1: a second YAML document: a test file is one document"},
    {"NulByte", std::string("settings: ../../examples/mode5/settings.json\0{garbage: 1}\n", 57),
     "1:45: a NUL byte: a test file is text (what follows would be lost)"},
    // Six levels of nine aliases: some 300 bytes that would expand to 9^6 nodes.
    {"AliasBomb",
     "a: &a [x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
     "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
     "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e]\n",
     "6:20: the file grows past 200000 nodes with its aliases expanded (an alias counts as the "
     "nodes it repeats)"},
    {"AliasInsideItsNode",
     "settings: ../../examples/mode1/settings.json\nhost:\n  aoSettings: &ao\n"
     "    SIGTEMP001: {absEnabled: true, again: *ao}\ntests: []\n",
     "4:43: an alias inside the node it names: the node would hold itself"},
    {"NestedTooDeep", std::string(40, '[') + std::string(40, ']') + "\n",
     "1:33: nested deeper than 32 levels: a test file is a few levels deep"},
    {"SettingsUnreadable", "settings: absent.json\ntests: []\n",
     "1:11: cannot read settings absent.json: No such file or directory"},
    {"UnknownHostKey",
     "settings: ../../examples/mode5/settings.json\nhost: {dataId: 1, colour: red}\ntests: []\n",
     "2:19: host has an unknown key \"colour\" (it takes dataId, deviceType, aoSettings, start, "
     "interval, timezone)"},
    {"BadStart",
     "settings: ../../examples/mode5/settings.json\nhost: {start: 2024-03-05T09:00}\ntests: []\n",
     "2:15: host start \"2024-03-05T09:00\" is not a time \"YYYY-MM-DD HH:MM:SS\""},
    {"BadAoSetting",
     "settings: ../../examples/mode1/settings.json\nworkdir: ../../examples/mode1\n"
     "host: {aoSettings: {S1: {deadband: 1}}}\ntests: []\n",
     "3:20: \"aoSettings\" entry S1 has an unknown field deadband"},
    {"UnknownTestKey",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n    expects: []\n",
     "4:5: a test has an unknown key \"expects\": did you mean \"expect\"? (it takes name, host, "
     "alarm, signal, readings, csv, expect)"},
    {"UnknownEventKey",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 30}\n"
     "    expect: [{round: 1, raised: temp1, alarmId: ALMTEMP001, level: 2, value: 30}]\n",
     "5:71: a raised alarm has an unknown key \"value\" (it takes round, time, raised, alarmId, "
     "level, message, active, state)"},
    {"BadSeriesItem",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25 26 2x6y}\n    expect: [{none: 1}]\n",
     "4:23: the series of temp1: \"2x6y\" is not a reading: a number, true or false, nan for a "
     "failed read, a text in double quotes, _ for none, or a run such as 25x4 or 25+0.5x20"},
    {"RunWithoutReading",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: _+1x3}\n    expect: [{none: 1}]\n",
     "4:23: the series of temp1: \"_+1x3\" is not a reading: a number, true or false, nan for a "
     "failed read, a text in double quotes, _ for none, or a run such as 25x4 or 25+0.5x20"},
    {"RunOfNoRound",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25+1x0}\n    expect: [{none: 1}]\n",
     "4:23: the series of temp1: \"25+1x0\": a run repeats 1 to 100000 rounds"},
    {"RunTooLong",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25x100001}\n    expect: [{none: 1}]\n",
     "4:23: the series of temp1: \"25x100001\": a run repeats 1 to 100000 rounds"},
    {"SeriesTooLong",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25x60000 26x40000 27}\n    expect: [{none: 1}]\n",
     "4:23: the series of temp1: \"27\": the series gives more than 100000 rounds"},
    {"RunTooPrecise",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 123456+0.00001x3}\n    expect: [{none: 1}]\n",
     "4:23: the series of temp1: \"123456+0.00001x3\": a run's start and step, written to the "
     "same decimals, take at most 10 digits"},
    {"EmptySeries",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: \"\"}\n    expect: [{none: 1}]\n",
     "4:23: the series of temp1: the series names no round"},
    {"RoundOutOfRange",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25 26 27}\n"
     "    expect: [{round: 4, raised: temp1, alarmId: ALMTEMP001, level: 2}]\n",
     "5:22: round 4 is out of range: the test has rounds 1 to 3"},
    {"NoneOutOfRange",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25x5}\n    expect: [{none: 0-2}]\n",
     "5:21: rounds 0-2 are out of range: the test has rounds 1 to 5"},
    {"TimeOfNoRound",
     "settings: ../../examples/mode5/settings.json\nhost: {start: 2024-03-05 09:00:00}\n"
     "tests:\n  - name: t\n    readings: {temp1: 25x3}\n"
     "    expect: [{time: 2024-03-05 09:00:30, cleared: temp1, alarmId: ALMTEMP001, level: 2}]\n",
     "6:21: no round of the test is at 2024-03-05 09:00:30 (the rounds run from 2024-03-05 "
     "09:00:00 to 2024-03-05 09:02:00, UTC)"},
    {"UnknownReadingKey",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp9: 25}\n    expect: [{none: 1}]\n",
     "4:16: \"temp9\" is not a reading key of ../../examples/mode5/settings.json: did you mean "
     "\"temp1\"? (hum1, runHours, setpoint, temp1, volt1)"},
    {"AlarmOfUnknownSignal",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25}\n"
     "    expect: [{round: 1, raised: volt1, alarmId: ALMTEMP001, level: 2}]\n",
     "5:33: \"volt1\" is not a signal of ../../examples/mode5/settings.json (hum1, temp1)"},
    {"ReportOfUnknownSignal",
     "settings: ../../examples/mode1/settings.json\nworkdir: ../../examples/mode1\ntests:\n"
     "  - name: t\n    readings: {temp1: 25}\n"
     "    expect: [{round: 1, report: SIGTEMP999, value: 25}]\n",
     "6:33: \"SIGTEMP999\" is not a signal id of the signal map of "
     "../../examples/mode1/settings.json: did you mean \"SIGTEMP001\"? (SIGHUMI001, SIGTEMP001, "
     "SIGVOLT001)"},
    {"AlarmInWorkingMode1",
     "settings: ../../examples/mode1/settings.json\nworkdir: ../../examples/mode1\ntests:\n"
     "  - name: t\n    readings: {temp1: 25}\n"
     "    expect: [{round: 1, raised: temp1, alarmId: A, level: 1}]\n",
     "6:33: working mode 1 of ../../examples/mode1/settings.json raises no alarm of its own "
     "(working mode 5 does)"},
    {"ReportInWorkingMode5",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25}\n    expect: [{round: 1, report: temp1, value: 25}]\n",
     "5:33: working mode 5 of ../../examples/mode5/settings.json makes no analog report"},
    {"AlarmWithoutLevel",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25}\n    expect: [{round: 1, raised: temp1, alarmId: ALMTEMP001}]\n",
     "5:14: a raised alarm needs its alarmId and level"},
    {"EventsAndNone",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25 31}\n"
     "    expect:\n      - {round: 2, raised: temp1, alarmId: ALMTEMP001, level: 2}\n"
     "      - {none: 1-2}\n",
     "7:16: round 2 is expected to have events, and none"},
    {"ExpectsNothing",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25}\n",
     "3:5: the test expects nothing (expect: a list)"},
    // A slip in an entry's key is named with the key meant, not taken for a missing event.
    {"EntryKeySlip",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25}\n    expect: [{round: 1, rasied: temp1}]\n",
     "5:25: an entry of expect has an unknown key \"rasied\": did you mean \"raised\"? (an "
     "event: raised, cleared, report, failed; none; active or state)"},
    {"AlarmIdNoSettingMakes",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25}\n"
     "    expect: [{round: 1, raised: temp1, alarmId: ALMTEMP01, level: 2}]\n",
     "5:49: no setting of ../../examples/mode5/settings.json makes an alarm \"ALMTEMP01\" of "
     "temp1: did you mean \"ALMTEMP001\"? (ALMTEMP001, ALMTEMP002, ALMTEMP003)"},
    {"AlarmIdOfAnotherSignal",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25}\n"
     "    expect: [{round: 1, raised: temp1, alarmId: ALMHUMI001, level: 2}]\n",
     "5:49: the alarm \"ALMHUMI001\" is made by the settings of hum1, not temp1"},
    {"ActiveOfUnknownAlarm",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25}\n    expect: [{round: 1, active: [ALMTEMP001, ALMTMP002]}]\n",
     "5:46: no setting of ../../examples/mode5/settings.json makes an alarm \"ALMTMP002\": did "
     "you mean \"ALMTEMP002\"? (ALMHUMI001, ALMHUMI003, ALMTEMP001, ALMTEMP002, ALMTEMP003)"},
    {"ActiveInWorkingMode1",
     "settings: ../../examples/mode1/settings.json\nworkdir: ../../examples/mode1\ntests:\n"
     "  - name: t\n    readings: {temp1: 25}\n    expect: [{round: 1, active: []}]\n",
     "6:33: working mode 1 of ../../examples/mode1/settings.json raises no alarm of its own "
     "(working mode 5 does)"},
    {"BadState",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: 25}\n    expect: [{round: 1, state: {ALMTEMP001: up}}]\n",
     "5:45: the state of ALMTEMP001 is raised or cleared, not \"up\""},
    {"EventOutsideAlarmScope",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    alarm: ALMTEMP002\n    readings: {temp1: 25 31}\n"
     "    expect: [{round: 2, raised: temp1, alarmId: ALMTEMP001, level: 2}]\n",
     "6:33: the test checks only the events of its alarm: ALMTEMP002; this one would never be "
     "seen"},
    {"UnknownScopeSignal",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    signal: [temp1, humi1]\n    readings: {temp1: 25}\n    expect: [{none: 1}]\n",
     "4:21: \"humi1\" is not a signal of ../../examples/mode5/settings.json: did you mean "
     "\"hum1\"? (hum1, temp1)"},
    {"FileOnlyHostKeyInATest",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    host: {dataId: 7}\n    readings: {temp1: 25}\n    expect: [{none: 1}]\n",
     "4:20: host dataId is the file's: it names the device's files and times for every test"},
    {"UnknownTimeZone",
     "settings: ../../examples/mode5/settings.json\nhost: {timezone: Asia/Shanghia}\n"
     "tests: []\n",
     "2:18: host timezone \"Asia/Shanghia\" is neither UTC, an offset such as +08:00 nor a zone "
     "of the system's time zone database such as Asia/Shanghai"},
    {"UnknownZoneOfAStart",
     "settings: ../../examples/mode5/settings.json\nhost: {start: 2024-03-05 09:00:00 Mars}\n"
     "tests: []\n",
     "2:15: host start \"2024-03-05 09:00:00 Mars\" is not a time \"YYYY-MM-DD HH:MM:SS\" "
     "followed by a zone: \"Mars\" is neither UTC, an offset such as +08:00 nor a zone such as "
     "Asia/Shanghai"},
    {"TextWithoutClosingQuote",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: '25 \"open'}\n    expect: [{none: 1}]\n",
     "4:23: the series of temp1: \"\"open\": a text reading is not closed with \""},
    {"FailedReadOfUnknownKey",
     "settings: ../../examples/mode5/settings.json\ntests:\n  - name: t\n"
     "    readings: {temp1: nan}\n    expect: [{round: 1, failed: temp2}]\n",
     "5:33: \"temp2\" is not a reading key of ../../examples/mode5/settings.json: did you mean "
     "\"temp1\"? (hum1, runHours, setpoint, temp1, volt1)"},
    {"SameName",
     "settings: ../../examples/mode5/settings.json\ntests:\n"
     "  - {name: t, readings: {temp1: 25}, expect: [{none: 1}]}\n"
     "  - {name: t, readings: {temp1: 26}, expect: [{none: 1}]}\n",
     "4:12: another test is named \"t\""},
};

// Shares its name with the exception korvahost::TestFileError, so the catch clauses below must
// spell out the namespace: the plain name means this fixture here.
class TestFileError : public ::testing::TestWithParam<FileErrorCase> {};

// The comparison covers the entire message: the place, the quoted key or value, a "did you mean"
// suggestion and the list of what is accepted. A new key in the format therefore means new text in
// every row that lists the keys beside it.
TEST_P(TestFileError, IsRefusedWithItsPlace)
{
    // The cases name their settings by relative paths such as ../../examples/mode5/settings.json,
    // which lead there from this folder. The object has a name so that it lasts until the test
    // ends; an unnamed temporary would be destroyed before the read begins.
    korvahost::InFolder inFolder(KORVA_TEST_FILES_DIR);
    try {
        korvahost::readTestText(GetParam().text, "case.test.yaml", {0, "korva_f"});
        // Reached when nothing was thrown: without it a file that is wrongly accepted would pass
        // the test, since the comparison is made in the catch block. An exception of another type
        // is not caught here and GoogleTest reports it as a failure.
        FAIL() << "the file was read";
    } catch (const korvahost::TestFileError& e) {
        // The name passed to readTestText is what the message starts with; no file of that name is
        // opened for the text itself.
        EXPECT_EQ(std::string(e.what()), std::string("case.test.yaml:") + GetParam().message);
    }
}

// Adding a row to the table is enough to add a test, such as
// TestCommand/TestFileError.IsRefusedWithItsPlace/YamlSyntax. GoogleTest refuses two parameters
// with the same name in one instantiation, so the names of the rows must differ.
INSTANTIATE_TEST_SUITE_P(TestCommand, TestFileError, ::testing::ValuesIn(kFileErrors),
                         testsupport::CaseName());

// A recorded CSV's errors name its own place, as replay --readings does.
TEST(TestFileCsv, ErrorNamesTheRecordingsRowAndColumn)
{
    korvahost::InFolder inFolder(KORVA_TEST_FILES_DIR);
    try {
        // The test file itself is well formed and takes its readings from a CSV. The bad cell is
        // in that CSV: "4O" ends in the letter O, not a zero, so it starts like a number without
        // being one.
        korvahost::readTestText(
            "settings: ../readings/settings.json\n"
            "tests: [{name: t, csv: ../readings/not_number.csv, expect: [{none: 1}]}]\n",
            "case.test.yaml", {0, "korva_f"});
        FAIL() << "the file was read";
    } catch (const korvahost::TestFileError& e) {
        // The place is the recording's path as the test wrote it, then its row, with the column
        // given by number and heading. The list of accepted readings is shorter than a series'
        // list: a CSV cell takes no underscore and no run.
        EXPECT_EQ(std::string(e.what()),
                  "../readings/not_number.csv:3: column 2 (\"hum1\"): \"4O\" is not a reading: a "
                  "number, true or false, nan for a failed read, or a text in double quotes");
    }
}

// A file named as a recording by mistake (a password file, say) is quoted only a short piece.
TEST(TestFileCsv, AForeignFileIsQuotedOnlyAShortPiece)
{
    korvahost::InFolder inFolder(KORVA_TEST_FILES_DIR);
    try {
        // The recording named here is another test file in the same folder. Its first line is
        // taken as the CSV heading, so the refusal is about a column name and comes before any
        // reading is looked at.
        korvahost::readTestText(
            "settings: ../../examples/mode5/settings.json\n"
            "tests: [{name: t, csv: failing.test.yaml, expect: [{none: 1}]}]\n",
            "case.test.yaml", {0, "korva_f"});
        FAIL() << "the file was read";
    } catch (const korvahost::TestFileError& e) {
        // The quoted piece is 32 bytes, counting the space at its end, and 61 more are only
        // counted, so the heading cell has 93 bytes. An edit to the first line of
        // failing.test.yaml changes these numbers.
        EXPECT_EQ(std::string(e.what()),
                  "failing.test.yaml:1: column 1 (\"# The site's tests were written \"…(61 more "
                  "bytes)) is not a reading key of the settings (hum1, runHours, setpoint, "
                  "temp1, volt1)");
    }
}

// Gives the refusal's text, or "read" when the file is accepted. The tests can then compare
// strings in one line, and an accepted file shows up as a mismatch against the expected message
// instead of passing unnoticed. Exceptions of other types go on to the test.
std::string readError(const std::string& path)
{
    try {
        korvahost::readTestFile(path, {0, "korva_f"});
    } catch (const korvahost::TestFileError& e) {
        return e.what();
    }
    return "read";
}

// What is not a regular file is refused at once, without waiting for a writer or reading
// without end; a file past the size limit is refused where the limit is passed.
TEST(TestFileReading, OnlyRegularFilesOfBoundedSize)
{
    testsupport::ScratchWorkingDir dir;
    // An ASSERT, because without the FIFO the next check would only meet a missing file. Opening a
    // FIFO for reading normally blocks until a writer opens it, and this test has no writer, so a
    // reader that opened it plainly would hang here.
    ASSERT_EQ(::mkfifo("fifo.test.yaml", 0600), 0);
    EXPECT_EQ(readError("fifo.test.yaml"),
              "fifo.test.yaml: a FIFO, not a regular file: a test file is read from a file");
    // This device gives zero bytes without end, so a reader that waits for the end of the file
    // would never finish.
    EXPECT_EQ(readError("/dev/zero"),
              "/dev/zero: a device, not a regular file: a test file is read from a file");
    EXPECT_EQ(readError("."), ".: a folder, not a regular file: a test file is read from a file");
    // 1 MiB of comment lines of 16 bytes, and one byte more.
    std::string big;
    while (big.size() < korvahost::kMaxTestFileBytes) big += "# comment 12345\n";
    dir.write("big.test.yaml", big + "x");
    EXPECT_EQ(readError("big.test.yaml"),
              "big.test.yaml:65537:1: the file is larger than 1024 KiB: a test file is written by "
              "hand");
    // The "# " in front makes the line two bytes longer than the limit, 65538 in all. The error is
    // placed at column 65537, the first byte past the limit, and not at the end of the line.
    dir.write("long.test.yaml", "# " + std::string(korvahost::kMaxTestLineBytes, 'x') + "\n");
    EXPECT_EQ(readError("long.test.yaml"), "long.test.yaml:1:65537: a line longer than 64 KiB");
}

// A recording named by a test is refused when it is a FIFO: it would be waited on for ever.
TEST(TestFileReading, ARecordingThatIsNotARegularFileIsRefused)
{
    testsupport::ScratchWorkingDir dir;
    ASSERT_EQ(::mkfifo("readings.csv", 0600), 0);
    // Settings that can be read, so that the FIFO is what is left to refuse; missing settings
    // would be an error of their own, as in SettingsUnreadable.
    dir.write("settings.json", "{\"appSetting\": {\"b_mode\": \"5\"}}");
    dir.write(
        "t.test.yaml",
        "settings: settings.json\ntests: [{name: t, csv: readings.csv, expect: [{none: 1}]}]\n");
    EXPECT_EQ(readError("t.test.yaml"),
              "t.test.yaml:2:24: readings readings.csv is not a regular file");
}

// On a 32-bit clock (the unit's), a round past 2038-01-19 03:14:07 UTC is refused naming the
// start and interval it comes from, with the words --clock uses; a 64-bit clock reads them.
TEST(TestFileTimes, RoundsPast2038OnlyWhereTheClockCountsThem)
{
    korvahost::InFolder inFolder(KORVA_TEST_FILES_DIR);
    // Round 1 is at 03:13:00, which is 67 seconds before the last second a signed 32-bit clock can
    // count. Round 2 comes 86400 seconds later and is past it. The start alone is therefore
    // accepted, and the refusal must name round 2, at the place of the readings that make the
    // rounds.
    const std::string lateRound =
        "settings: ../../examples/mode5/settings.json\n"
        "host: {start: 2038-01-19 03:13:00, interval: 86400}\n"
        "tests: [{name: t, readings: {temp1: 25 26}, expect: [{none: 1-2}]}]\n";
    const std::string lateStart =
        "settings: ../../examples/mode5/settings.json\n"
        "host: {start: 2038-01-19 03:14:08}\n"
        "tests: [{name: t, readings: {temp1: 25}, expect: [{none: 1}]}]\n";
    // The return type is written out on purpose. Both returns give a const char*, so a deduced
    // type would be that pointer, and the one from e.what() would point into an exception that is
    // gone once the handler ends. Returning std::string copies the text first.
    const auto outcome = [](const std::string& text) -> std::string {
        try {
            korvahost::readTestText(text, "late.test.yaml", {0, "korva_f"});
            return "read";
        } catch (const korvahost::TestFileError& e) {
            return e.what();
        }
    };
    // Which half is checked depends on the platform the test is built for. The same two texts are
    // used in both, so the wider clock is shown to accept just what the narrow one refuses.
    if (sizeof(std::time_t) == 4) {
        EXPECT_EQ(
            outcome(lateRound),
            "late.test.yaml:3:29: round 2 (host start \"2038-01-19 03:13:00\", interval 86400 "
            "seconds) is later than this system's clock can count");
        EXPECT_EQ(outcome(lateStart),
                  "late.test.yaml:2:15: host start \"2038-01-19 03:14:08\" is later than this "
                  "system's clock can count");
    } else {
        EXPECT_EQ(outcome(lateRound), "read");
        EXPECT_EQ(outcome(lateStart), "read");
    }
}

// One series as written in a test file, with the reading expected for each round in order.
struct SeriesCase : testsupport::NamedCase {
    const char* text;
    // As CSV cells: a number's text, "" for none, true, false, nan, or a text in quotes.
    std::vector<const char*> readings;
};

const SeriesCase kSeries[] = {
    {"Plain", "25 26.5 -3", {"25", "26.5", "-3"}},
    {"NoReading", "25 _ 27", {"25", "", "27"}},
    {"Repeat", "40x3", {"40", "40", "40"}},
    {"RepeatNoReading", "1 _x2 2", {"1", "", "", "2"}},
    {"Rising", "25+0.5x4", {"25", "25.5", "26", "26.5"}},
    {"Falling", "30-1.5x3", {"30", "28.5", "27"}},
    {"NegativeStart", "-5+2.5x3", {"-5", "-2.5", "0"}},
    // Computed in decimal: 0.1 + 2 * 0.1 in doubles is 0.30000000000000004, not 0.3.
    {"DecimalSteps", "0.1+0.1x3", {"0.1", "0.2", "0.3"}},
    {"StepWithMoreDecimals", "1+0.25x3", {"1", "1.25", "1.5"}},
    {"Mixed", " 20x2  21+1x2 _ ", {"20", "20", "21", "22", ""}},
    {"Booleans", "true false truex2", {"true", "false", "true", "true"}},
    {"ExponentForms", "1e10 2.5E-3 -4e2x2", {"1e10", "0.0025", "-400", "-400"}},
    {"FailedReads", "25 nan nanx2 inf", {"25", "nan", "nan", "nan", "inf"}},
    {"Texts", "\"2abc\" \"on off\"x2 \"\"", {"\"2abc", "\"on off", "\"on off", "\""}},
};

// Turns a table cell into the Json::Value expected for it. A leading quote marks a text, and the
// rest of the cell is its content with no closing quote: "2abc after a quote is the text 2abc, and
// a lone quote is the empty text. That keeps an empty text apart from an empty cell, which means
// no reading.
Json::Value expectedReading(const std::string& cell)
{
    // Must come before the conversion at the end: strtod gives 0 for an empty string, which would
    // turn a round without a reading into a reading of zero.
    if (cell.empty()) return Json::Value();
    if (cell == "true" || cell == "false") return cell == "true";
    if (cell[0] == '"') return cell.substr(1);
    // Whole numbers become doubles too, so "25" is expected as a real value and not as a JSON
    // integer. The test compares types, so this is part of what it demands of expandSeries.
    return std::strtod(cell.c_str(), nullptr);  // nan and inf too
}

class SeriesNotation : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(SeriesNotation, ExpandsToTheReadingsTheHostWouldStore)
{
    const korvahost::Series series = korvahost::expandSeries(GetParam().text);
    // Stops the test when the lengths differ, since the loop indexes both lists by the length of
    // the first.
    ASSERT_EQ(series.size(), GetParam().readings.size());
    for (std::size_t i = 0; i < series.size(); ++i) {
        const Json::Value expected = expectedReading(GetParam().readings[i]);
        SCOPED_TRACE("round " + std::to_string(i + 1));
        // Checked apart from the value because asDouble also converts integers and booleans: a
        // stored integer 25 would pass the number comparison below, and only this line would tell
        // it from 25.0.
        EXPECT_EQ(series[i].type(), expected.type());
        // NaN is unequal to itself, so an ordinary comparison would fail for a correct failed
        // read. The isDouble test comes first because asDouble throws on a text.
        if (expected.isDouble() && std::isnan(expected.asDouble())) {
            EXPECT_TRUE(std::isnan(series[i].asDouble()));
        } else if (expected.isDouble()) {
            // Exact equality, with no tolerance, is what gives DecimalSteps its point: 0.1+0.1x3
            // must end in the same double that strtod makes of "0.3", and 0.30000000000000004 is
            // refused.
            EXPECT_EQ(series[i].asDouble(), expected.asDouble());
        } else {
            EXPECT_EQ(series[i], expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TestCommand, SeriesNotation, ::testing::ValuesIn(kSeries),
                         testsupport::CaseName());

// Builds an event that differs from the others only in alarm id and message; signal and level are
// fixed. An expected event may pass std::nullopt to leave its message open, while the actual
// events in the table all have one.
RoundEvent raised(const char* alarmId, std::optional<std::string> message)
{
    RoundEvent event;
    event.signal = "temp1";
    event.alarmId = alarmId;
    event.level = 2;
    event.message = std::move(message);
    return event;
}

// What a round was expected to give, what it gave, and whether the two lists should count as a
// match.
struct MatchCase : testsupport::NamedCase {
    std::vector<RoundEvent> expected;
    std::vector<RoundEvent> actual;
    bool matches;
};

const MatchCase kMatches[] = {
    {"MessageLeftOutMatchesAny", {raised("A001", std::nullopt)}, {raised("A001", "m1")}, true},
    {"OtherMessage", {raised("A001", "m2")}, {raised("A001", "m1")}, false},
    {"OtherAlarm", {raised("A002", std::nullopt)}, {raised("A001", "m1")}, false},
    {"AnyOrder",
     {raised("A002", std::nullopt), raised("A001", std::nullopt)},
     {raised("A001", "m1"), raised("A002", "m2")},
     true},
    // The expectation without a message must not take the event the other one names.
    {"ParticularFirst",
     {raised("A001", std::nullopt), raised("A001", "m1")},
     {raised("A001", "m1"), raised("A001", "m2")},
     true},
    {"EventLeftOver",
     {raised("A001", std::nullopt)},
     {raised("A001", "m1"), raised("A002", "m2")},
     false},
    {"NoneExpected", {}, {raised("A001", "m1")}, false},
};

class RoundMatch : public ::testing::TestWithParam<MatchCase> {};

// A match pairs the two lists one to one, in any order. In ParticularFirst, taking events in list
// order would give "m1" to the expectation without a message and leave "m2" for the one that asks
// for "m1", which fails although a full pairing exists: the open one with "m2", the other with
// "m1". The leftover cases show the opposite rule, that an actual event nobody expected spoils the
// match.
TEST_P(RoundMatch, EachExpectedEventHasItsOwnAndNoneIsLeftOver)
{
    EXPECT_EQ(korvahost::eventsMatch(GetParam().expected, GetParam().actual), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(TestCommand, RoundMatch, ::testing::ValuesIn(kMatches),
                         testsupport::CaseName());

}  // namespace
