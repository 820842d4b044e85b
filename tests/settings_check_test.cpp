// korva-host check: each rule on a small settings fixture (one table: the finding it must
// give, and the exit status), and the rules held against what the loaded plug-in really does
// with the same fixture (the file its InitSetting logs as chosen, the entries and levels it
// loads, whether it throws).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/standin/host_recorder.h"
#include "tests/support/device_probe.h"
#include "tests/support/findings_text.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/scratch_working_dir.h"
#include "tests/support/test_cases.h"
#include "tools/korva-host/settings_check/nearest_key.h"
#include "tools/korva-host/settings_check/settings_check.h"
#include "tools/korva-host/settings_check/settings_check_parts.h"

using korvahost::Finding;
using korvahost::Severity;
using testsupport::parseJson;
using namespace std::string_literals;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// The data id and the device type name the signal-map candidates. Within a folder the order is
// 5156.yaml, 5156.ini, korva_f.yaml, korva_f.ini, and ./ini/ comes before ./ini/tarvel/, which
// makes eight. So ./ini/korva_f.yaml is candidate 3 and ./ini/korva_f.ini candidate 4. Changing
// either constant means changing the fixture paths and the expected texts of kRules too.
constexpr std::uint32_t kDataId = 5156;
const char* const kType = "korva_f";

// A register map providing temp1 and hum1, for the rules about readings no register provides.
const std::string kRegisters =
    R"("modbusSetting": {"registers": [{"key": "temp1", "address": 0}, {"key": "hum1", "address": 1}]})";
// An INI map that gives no warning. It needs the [ALARM] section although the rules look at temp1,
// because an INI file without one makes InitSetting throw after the AI entries are stored.
// SIGTEMP001 has ten characters, so it is not caught by the warning for ids shorter than nine, and
// temp1 is a key that kRegisters provides.
const std::string kIni = "[AI]\ntemp1=SIGTEMP001,Cabinet temperature\n[ALARM]\ndoor1=ALMDOOR001\n";

// Wraps threshold members in complete settings for working mode 5. The members are pasted in as
// raw text, so the caller closes the braces of each one and puts the commas between them. The
// result has to start with the opening brace: AoSettingsInAModeWithoutReports inserts another
// top-level key at index 1, right after it, and brings its own trailing comma.
std::string mode5(const std::string& members)
{
    return R"({"appSetting": {"b_mode": 5}, )" + kRegisters + R"(, "thresholdSetting": {)" +
           members + "}}";
}
// Complete settings for working mode 1, with the mode given as text. They name no signals: in this
// mode the signals come from the file found by the search, so a fixture supplies its map through
// `files`. NoCandidate leaves `files` empty on purpose to get the error of a search without
// result.
std::string mode1()
{
    return R"({"appSetting": {"b_mode": "1"}, )" + kRegisters + "}";
}
// One whole Up level: raised at 30, cleared at 28, alarm level 2. A level is skipped when one of
// its three keys is missing or empty, so fixtures about such a key spell that level out instead.
// There is no comma or brace at either end, which lets KeyGivenTwiceInSettings put a second
// "UpValue" in front of it.
const std::string kTempUp = R"("UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2")";

// check's warning of text strict JSON refuses, at a place of s.json.
Finding strictWarning(const std::string& place, const std::string& what)
{
    // Lines and columns in `place` count from 1, and the expected columns depend on the exact
    // fixture text. In TrailingCommaBeforeAComment the part before kRegisters is 32 characters
    // long and kRegisters is 95, so the comma after it stands in column 128. Changing the length
    // of kRegisters moves that column, while the columns that lie before it in the text stay.
    return {Severity::Warning, "s.json " + place,
            what +
                ": not strict JSON, which Python's json, editors and the settings schema's "
                "validators refuse; the plug-in's reader takes it"};
}

// One fixture with one finding it must give. The finding only has to be among those that check
// reports, so a fixture may give others as well; they are not compared, but they do count in the
// exit status. `files` holds pairs of a path relative to the scratch folder and the text of the
// file.
struct RuleCase : testsupport::NamedCase {
    std::string settings;
    Files files;
    Finding expected;
    // Belongs to all findings together, not to `expected` alone: errors give 2, warnings without
    // an error 1, notes alone 0. IniWithByteOrderMark expects a Warning but status 2, because the
    // header behind the mark is no longer read as [AI]. YamlBeforeIniOfOneName expects a Note but
    // status 1.
    int exitStatus;
};

// CheckRule and AgainstPlugin both run this whole table, so a fixture added here must also hold
// against the loaded plug-in. Fixtures in working mode 9 end with at least status 1 even where a
// Note is expected, since a mode other than 1, 3 or 5 is itself a warning. The wire times can be
// recomputed: 32 characters of 11 bits at 19200 baud are 352 / 19200 s = 18.3 ms; 25 characters at
// 38400 baud are 275 / 38400 s = 7.16 ms, and two gaps of 1.75 ms bring that to 10.7 ms.
const RuleCase kRules[] = {
    // Working mode.
    {"ModeFive",
     mode5(R"("t": {"SignalName": "temp1", "ID": "T", )" + kTempUp + "}"),
     {},
     {Severity::Note, "s.json appSetting.b_mode",
      "working mode 5: up to four threshold levels per signal (Up, Up2, Low, Low2) from "
      "\"thresholdSetting\", evaluated every round"},
     0},
    {"ModeWithoutEvaluation",
     R"({"appSetting": {"b_mode": "7"}, )" + kRegisters + "}",
     {},
     {Severity::Warning, "s.json appSetting.b_mode",
      "working mode 7: only 1, 3 and 5 mean anything to the plug-in: no alarm evaluation at all"},
     1},
    {"ModeTextWithTail",
     R"({"appSetting": {"b_mode": "5x"}, )" + kRegisters + "}",
     {},
     {Severity::Warning, "s.json appSetting.b_mode",
      "\"5x\" is read as 5 (the plug-in takes the leading whole number, 0 for none)"},
     1},
    {"ModeAsArray",
     R"({"appSetting": {"b_mode": [5]}})",
     {},
     {Severity::Error, "s.json appSetting.b_mode",
      std::string("is an array or object, not a number: ") + korvahost::check::kInitSettingThrows},
     2},
    {"ModeOverflowingInt",
     R"({"appSetting": {"b_mode": "99999999999"}, )" + kRegisters + "}",
     {},
     {Severity::Error, "s.json appSetting.b_mode",
      "\"99999999999\" is too large for an int: what atoi gives for it is undefined, the "
      "unit's C library decides"},
     2},
    {"SettingsNotAnObject",
     "[1]",
     {},
     {Severity::Error, "s.json",
      std::string("the settings are not a JSON object: ") + korvahost::check::kInitSettingThrows},
     2},
    // Working mode 1: the file search and the file.
    {"FileChosenByDeviceType",
     mode1(),
     {{"ini/korva_f.ini", kIni}},
     {Severity::Note, "file search in .",
      "chooses ./ini/korva_f.ini (candidate 4 of 8, for data id 5156 and device type "
      "\"korva_f\")"},
     0},
    {"ShadowedCandidate",
     mode1(),
     {{"ini/5156.ini", kIni}, {"ini/tarvel/5156.yaml", "AI: {}"}},
     {Severity::Note, "file search in .", "./ini/tarvel/5156.yaml exists too but is not read"},
     0},
    {"YamlBeforeIniOfOneName",
     mode1(),
     {{"ini/5156.ini", kIni}, {"ini/5156.yaml", "AI: {}"}},
     {Severity::Note, "file search in .",
      "chooses ./ini/5156.yaml (candidate 1 of 8, for data id 5156 and device type "
      "\"korva_f\")"},
     1},
    {"IniFolderBeforeTarvel",
     mode1(),
     {{"ini/tarvel/5156.yaml", "AI: {}"}, {"ini/korva_f.yaml", "AI:\n  temp1: SIGTEMP001,T\n"}},
     {Severity::Note, "file search in .",
      "chooses ./ini/korva_f.yaml (candidate 3 of 8, for data id 5156 and device type "
      "\"korva_f\")"},
     0},
    {"ChosenDirectory",
     mode1(),
     {{"ini/tarvel/korva_f.ini/x", ""}},
     {Severity::Error, "ini/tarvel/korva_f.ini",
      std::string("is a directory, chosen all the same: ") + korvahost::check::kInitSettingThrows},
     2},
    {"NoCandidate",
     mode1(),
     {},
     {Severity::Error, "file search in .",
      "none of the eight candidates exists (./ini/ and ./ini/tarvel/ hold no 5156.yaml, "
      "5156.ini, korva_f.yaml or korva_f.ini): no signal map is loaded, nothing is evaluated; "
      "run korva-host in the folder that holds the site's ini/, or name it with --workdir"},
     2},
    {"EntryLoaded",
     mode1(),
     {{"ini/5156.ini", kIni}},
     {Severity::Note, "ini/5156.ini [AI] temp1",
      "reading \"temp1\": signal id \"SIGTEMP001\", name \"Cabinet temperature\""},
     0},
    {"ShortSignalId",
     mode1(),
     {{"ini/5156.ini", "[AI]\ntemp1=SIGT1,T\n[ALARM]\ndoor1=ALMDOOR001\n"}},
     {Severity::Warning, "ini/5156.ini [AI] temp1",
      "signal id \"SIGT1\" is shorter than nine characters: no derived id, the host's threshold "
      "check gets it unchanged"},
     1},
    {"EmptySignalId",
     mode1(),
     {{"ini/5156.ini", "[AI]\ntemp1=,Temperature\n[ALARM]\ndoor1=ALMDOOR001\n"}},
     {Severity::Warning, "ini/5156.ini [AI] temp1",
      "empty signal id: the host's threshold check and the analog reports get an empty id"},
     1},
    {"EmptySignalName",
     mode1(),
     {{"ini/5156.yaml", "AI:\n  temp1: SIGTEMP001,\n"}},
     {Severity::Warning, "ini/5156.yaml AI.temp1",
      "empty signal name: the host's threshold check gets no name"},
     1},
    {"IniWithoutAlarmSection",
     mode1(),
     {{"ini/5156.ini", "[AI]\ntemp1=SIGTEMP001,T\n"}},
     {Severity::Error, "ini/5156.ini",
      std::string("has no [ALARM] section: the AI entries are loaded, then ") +
          korvahost::check::kInitSettingThrows},
     2},
    {"IniWithoutAiSection",
     mode1(),
     {{"ini/5156.ini", "[ai]\ntemp1=SIGTEMP001,T\n[ALARM]\ndoor1=ALMDOOR001\n"}},
     {Severity::Error, "ini/5156.ini",
      std::string("has no [AI] section: nothing is loaded and ") +
          korvahost::check::kInitSettingThrows},
     2},
    {"IniWithEmptyAlarmSection",
     mode1(),
     {{"ini/5156.ini", "[AI]\ntemp1=SIGTEMP001,T\n[ALARM]\n; none yet\n"}},
     {Severity::Error, "ini/5156.ini",
      std::string("has an empty [ALARM] section, which the INI reader drops as if it were not "
                  "there: the AI entries are loaded, then ") +
          korvahost::check::kInitSettingThrows},
     2},
    {"IniWithByteOrderMark",
     mode1(),
     {{"ini/5156.ini", "\xEF\xBB\xBF" + kIni}},
     {Severity::Warning, "ini/5156.ini",
      "begins with a UTF-8 byte-order mark, which the INI reader does not skip: its three bytes "
      "are read as the start of the first line (a section header there is then a line without "
      "'='); save the file without it"},
     2},
    {"IniNulInSignalName",
     mode1(),
     {{"ini/5156.ini", "[AI]\ntemp1=SIGTEMP001,Cab\0inet\n[ALARM]\ndoor1=ALMDOOR001\n"s}},
     {Severity::Warning, "ini/5156.ini [AI] temp1",
      "the signal name holds a NUL byte: the plug-in keeps it, but whatever takes the text as a "
      "C string sees only the part before it"},
     1},
    {"IniSignalIdNotUtf8",
     mode1(),
     {{"ini/5156.ini", "[AI]\ntemp1=SIG\xE9TEMP01,T\n[ALARM]\ndoor1=ALMDOOR001\n"}},
     {Severity::Warning, "ini/5156.ini [AI] temp1",
      "the signal id holds bytes that are not UTF-8 (at byte 3): the plug-in passes them on "
      "unchanged, but they are no text for JSON or for the host's display"},
     1},
    {"YamlKeyGivenTwice",
     mode1(),
     {{"ini/5156.yaml", "AI:\n  temp1: SIGTEMP001,A\n  temp1: SIGTEMP002,B\n"}},
     {Severity::Warning, "ini/5156.yaml AI.temp1",
      "\"temp1\" is given twice in the AI section: the plug-in keeps this value, the earlier "
      "one is lost"},
     1},
    {"AiKeyWithoutRegister",
     mode1(),
     {{"ini/5156.ini", "[AI]\nvolt1=SIGVOLT001,Mains\n[ALARM]\ndoor1=ALMDOOR001\n"}},
     {Severity::Warning, "ini/5156.ini [AI] volt1",
      "no register of \"modbusSetting\" provides the reading \"volt1\": it can never have a "
      "reading"},
     1},
    // Working mode 5: members and levels.
    {"MemberWithoutId",
     mode5(R"("t": {"SignalName": "temp1", )" + kTempUp + "}"),
     {},
     {Severity::Warning, "s.json thresholdSetting.t", "has no \"ID\": skipped"},
     1},
    {"MemberWithEmptySignalName",
     mode5(R"("t": {"SignalName": "", "ID": "T", )" + kTempUp + "}"),
     {},
     {Severity::Warning, "s.json thresholdSetting.t", "has an empty \"SignalName\": skipped"},
     1},
    {"LevelMissingKey",
     mode5(R"("t": {"SignalName": "temp1", "ID": "T", "LowValue": 5, "LowReconverValue": 7}, )"
           R"("u": {"SignalName": "hum1", "ID": "H", )" +
           kTempUp + "}"),
     {},
     {Severity::Warning, "s.json thresholdSetting.t level Low",
      "skipped: \"LowAlarmLevel\" missing"},
     1},
    {"LevelEmptyKey",
     mode5(
         R"("t": {"SignalName": "temp1", "ID": "T", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": ""})"),
     {},
     {Severity::Warning, "s.json thresholdSetting.t level Up",
      "skipped: \"UpAlarmLevel\" is empty"},
     1},
    {"ThresholdNotANumber",
     mode5(
         R"("t": {"SignalName": "temp1", "ID": "T", "UpValue": "abc", "UpReconverValue": "28", "UpAlarmLevel": "2"})"),
     {},
     {Severity::Warning, "s.json thresholdSetting.t level Up UpValue",
      "\"abc\" is not a number: the plug-in uses 0"},
     1},
    {"ThresholdWithTail",
     mode5(
         R"("t": {"SignalName": "temp1", "ID": "T", "UpValue": "30.5abc", "UpReconverValue": "28", "UpAlarmLevel": "2"})"),
     {},
     {Severity::Warning, "s.json thresholdSetting.t level Up UpValue",
      "\"30.5abc\" is read as 30.5 (the plug-in ignores the rest)"},
     1},
    {"ThresholdNotANumberAtAll",
     mode5(
         R"("t": {"SignalName": "temp1", "ID": "T", "UpValue": "nan", "UpReconverValue": "28", "UpAlarmLevel": "2"})"),
     {},
     {Severity::Error, "s.json thresholdSetting.t level Up UpValue",
      "\"nan\" reads as nan: no reading ever raises the alarm"},
     2},
    {"ThresholdTooLargeForADouble",
     mode5(
         R"("t": {"SignalName": "temp1", "ID": "T", "UpValue": "1e400", "UpReconverValue": "28", "UpAlarmLevel": "2"})"),
     {},
     {Severity::Error, "s.json thresholdSetting.t level Up UpValue",
      "\"1e400\" is too large for a float and reads as inf: no reading ever raises the alarm"},
     2},
    {"LowerThresholdTooLargeForAFloat",
     mode5(
         R"("t": {"SignalName": "temp1", "ID": "T", "LowValue": "1e39", "LowReconverValue": "7", "LowAlarmLevel": "2"})"),
     {},
     {Severity::Error, "s.json thresholdSetting.t level Low LowValue",
      "\"1e39\" is too large for a float and reads as inf: every reading raises the alarm"},
     2},
    {"RecoveryMinusInfinity",
     mode5(
         R"("t": {"SignalName": "temp1", "ID": "T", "UpValue": "30", "UpReconverValue": "-inf", "UpAlarmLevel": "2"})"),
     {},
     {Severity::Error, "s.json thresholdSetting.t level Up UpReconverValue",
      "\"-inf\" reads as -inf: a raised alarm never clears"},
     2},
    {"LowerRecoveryInfinity",
     mode5(
         R"("t": {"SignalName": "temp1", "ID": "T", "Low2Value": "5", "Low2ReconverValue": "inf", "Low2AlarmLevel": "2"})"),
     {},
     {Severity::Error, "s.json thresholdSetting.t level Low2 Low2ReconverValue",
      "\"inf\" reads as inf: a raised alarm never clears"},
     2},
    {"ThresholdTooSmallForAFloatReadsAsZero",
     mode5(
         R"("t": {"SignalName": "temp1", "ID": "T", "UpValue": " 1e-50 ", "UpReconverValue": "-1", "UpAlarmLevel": "2"})"),
     {},
     {Severity::Note, "s.json thresholdSetting.t level Up",
      "alarm T001 (level 2) raised at >= 0, cleared at <= -1"},
     0},
    {"AlarmLevelOverflowingInt",
     mode5(
         R"("t": {"SignalName": "temp1", "ID": "T", "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "-99999999999"})"),
     {},
     {Severity::Error, "s.json thresholdSetting.t level Up UpAlarmLevel",
      "\"-99999999999\" is too large for an int: what atoi gives for it is undefined, the "
      "unit's C library decides"},
     2},
    {"IdWithNul",
     mode5(R"("t": {"SignalName": "temp1", "ID": "T\u0000X", )" + kTempUp + "}"),
     {},
     {Severity::Warning, "s.json thresholdSetting.t ID",
      "holds a NUL byte: the plug-in keeps it, but whatever takes the text as a C string sees "
      "only the part before it"},
     1},
    {"KeyGivenTwiceInSettings",
     mode5(R"("t": {"SignalName": "temp1", "ID": "T", "UpValue": "10", )" + kTempUp + "}"),
     {},
     {Severity::Warning, "s.json line 1",
      "\"UpValue\" is given twice in one object: the JSON reader keeps this value, the plug-in "
      "never sees the earlier one"},
     1},
    // What the JSON reader takes and strict JSON refuses, each at its first place.
    {"CommentLine",
     "{\n  // line A\n  \"appSetting\": {\"b_mode\": \"1\"}, " + kRegisters + "}",
     {{"ini/5156.ini", kIni}},
     strictWarning("line 2 column 3", "a comment"),
     1},
    {"CommentsCounted",
     "{\"appSetting\": /* a */ {\"b_mode\": /* b */ \"1\"}, " + kRegisters + "} /* c */",
     {{"ini/5156.ini", kIni}},
     strictWarning("line 1 column 16", "a comment (and 2 more)"),
     1},
    {"TrailingCommaInObject",
     "{\"appSetting\": {\"b_mode\": \"1\",\n  }, " + kRegisters + "}",
     {{"ini/5156.ini", kIni}},
     strictWarning("line 1 column 30", "a comma before a closing bracket"),
     1},
    {"TrailingCommaBeforeAComment",
     "{\"appSetting\": {\"b_mode\": \"1\"}, " + kRegisters + ", // end\n}",
     {{"ini/5156.ini", kIni}},
     strictWarning("line 1 column 128", "a comma before a closing bracket"),
     1},
    {"LeadingZero",
     "{\"appSetting\": {\"b_mode\": 01}, " + kRegisters + "}",
     {{"ini/5156.ini", kIni}},
     strictWarning("line 1 column 27", "the number 01 (a leading zero)"),
     1},
    {"NumberWithAPlus",
     "{\"appSetting\": {\"b_mode\": +1}, " + kRegisters + "}",
     {{"ini/5156.ini", kIni}},
     strictWarning("line 1 column 27", "the number +1 (not a form of number JSON has)"),
     1},
    {"NumberEndingInAPoint",
     "{\"appSetting\": {\"b_mode\": 1.}, " + kRegisters + "}",
     {{"ini/5156.ini", kIni}},
     strictWarning("line 1 column 27", "the number 1. (not a form of number JSON has)"),
     1},
    {"TabInAString",
     "{\"appSetting\": {\"b_mode\": \"1\t\"}, " + kRegisters + "}",
     {{"ini/5156.ini", kIni}},
     strictWarning("line 1 column 29", "the control character 0x09 in a string, not escaped"),
     1},
    {"ByteOrderMark",
     "\xEF\xBB\xBF{\"appSetting\": {\"b_mode\": \"1\"}, " + kRegisters + "}",
     {{"ini/5156.ini", kIni}},
     strictWarning("line 1 column 1", "a byte-order mark before the settings"),
     1},
    {"NotUtf8CountsAsOneColumn",
     "{\"appSetting\": {\"b_mode\": \"1\", \"\xb0\xe6\x9b\xb4\xb0\": 1}, " + kRegisters + "}",
     {{"ini/5156.ini", kIni}},
     strictWarning("line 1 column 33", "a byte that is not UTF-8 (and 1 more)"),
     1},
    {"UpperRecoveryAboveThreshold",
     mode5(
         R"("t": {"SignalName": "temp1", "ID": "T", "UpValue": 30, "UpReconverValue": 32, "UpAlarmLevel": 2})"),
     {},
     {Severity::Warning, "s.json thresholdSetting.t level Up",
      "the recovery value 32 lies above the threshold 30: a reading between them raises and "
      "clears the alarm in turn, every round"},
     1},
    {"LowerRecoveryBelowThreshold",
     mode5(
         R"("t": {"SignalName": "temp1", "ID": "T", "Low2Value": 5, "Low2ReconverValue": 4, "Low2AlarmLevel": 1})"),
     {},
     {Severity::Warning, "s.json thresholdSetting.t level Low2",
      "the recovery value 4 lies below the threshold 5: a reading between them raises and "
      "clears the alarm in turn, every round"},
     1},
    {"LevelLoaded",
     mode5(R"("t": {"SignalName": "temp1", "ID": "T", )" + kTempUp + "}"),
     {},
     {Severity::Note, "s.json thresholdSetting.t level Up",
      "alarm T001 (level 2) raised at >= 30, cleared at <= 28"},
     0},
    {"SharedSignalName",
     mode5(R"("a": {"SignalName": "temp1", "ID": "A", )" + kTempUp +
           R"(}, "b": {"SignalName": "temp1", "ID": "B", )" + kTempUp + "}"),
     {},
     {Severity::Warning, "s.json thresholdSetting.b",
      "shares SignalName \"temp1\" with a, read before it: the levels it gives (Up) replace "
      "theirs, the others stay"},
     1},
    {"SignalNameWithoutRegister",
     mode5(R"("t": {"SignalName": "temp9", "ID": "T", )" + kTempUp + "}"),
     {},
     {Severity::Warning, "s.json thresholdSetting.t",
      "SignalName \"temp9\" is a reading no register of \"modbusSetting\" provides: its alarms "
      "can never be raised"},
     1},
    {"LevelKeyAsObject",
     mode5(
         R"("t": {"SignalName": "temp1", "ID": "T", "UpValue": {}, "UpReconverValue": 1, "UpAlarmLevel": 1})"),
     {},
     {Severity::Error, "s.json thresholdSetting.t level Up UpValue",
      std::string("is an array or object: ") + korvahost::check::kInitSettingThrows},
     2},
    {"NoThresholdSetting",
     R"({"appSetting": {"b_mode": 5}, )" + kRegisters + "}",
     {},
     {Severity::Warning, "s.json thresholdSetting", "none: working mode 5 evaluates nothing"},
     1},
    // The register map.
    {"OverlappingRegisters",
     R"({"appSetting": {"b_mode": 9}, "modbusSetting": {"registers": [{"key": "v", "address": 0, "type": "f32"}, {"key": "w", "address": 1}]}})",
     {},
     {Severity::Warning, "s.json modbusSetting.registers[1] (\"w\")",
      "holding 1 overlaps registers[0] (\"v\") at holding 0-1: both decode the same register"},
     1},
    {"UnknownRegisterType",
     R"({"appSetting": {"b_mode": 9}, "modbusSetting": {"registers": [{"key": "v", "address": 0, "type": "f16"}]}})",
     {},
     {Severity::Error, "s.json modbusSetting.registers[0] (\"v\")",
      "\"type\" must be \"u16\", \"s16\", \"u32\", \"s32\", \"f32\", \"u64\", \"s64\" or "
      "\"f64\": the host refuses this register map at InitSetting"},
     2},
    {"BothOrdersGiven",
     R"({"appSetting": {"b_mode": 9}, "modbusSetting": {"registers": [{"key": "v", "address": 0, "type": "f32", "wordOrder": "big", "byteOrder": "ABCD"}]}})",
     {},
     {Severity::Error, "s.json modbusSetting.registers[0] (\"v\")",
      "\"wordOrder\" and \"byteOrder\" are both given: give one (\"byteOrder\" says the order "
      "of the words too): the host refuses this register map at InitSetting"},
     2},
    {"AByteOrderExplained",
     R"({"appSetting": {"b_mode": 9}, "modbusSetting": {"registers": [{"key": "iL1", "address": 4, "type": "f32", "byteOrder": "BADC"}]}})",
     {},
     {Severity::Note, "s.json modbusSetting.registers[0] (\"iL1\")",
      "holding 4-5 is an f32 in byte order BADC: 4 carries its bytes B A, 5 D C (A the most "
      "significant)"},
     1},
    {"A64BitValueExplained",
     R"({"appSetting": {"b_mode": 9}, "modbusSetting": {"registers": [{"key": "energy", "table": "input", "address": 20, "type": "u64", "wordOrder": "little"}]}})",
     {},
     {Severity::Note, "s.json modbusSetting.registers[0] (\"energy\")",
      "input 20-23 is a u64 in byte order GHEFCDAB: 20 carries its bytes G H, 21 E F, 22 C D, "
      "23 A B (A the most significant)"},
     1},
    {"ACoilInModeOne",
     R"({"appSetting": {"b_mode": 1}, "modbusSetting": {"registers": [{"key": "fan", "table": "coil", "address": 3}]}})",
     {{"ini/korva_f.ini", "[AI]\nfan=SIGFAN0001,Fan\n[ALARM]\ndoor1=ALMDOOR001\n"}},
     {Severity::Note, "s.json modbusSetting.registers[0] (\"fan\")",
      "coil 3 is one bit (function 01), stored as true or false: working mode 1 hands it to the "
      "host's threshold check and analog reports as 1 or 0 when the signal map names it"},
     0},
    // Two bits of one register each decode their own: no overlap.
    {"BitsOfOneRegisterInModeThree",
     R"({"appSetting": {"b_mode": 3}, "modbusSetting": {"registers": [{"key": "a", "address": 7, "bit": 0}, {"key": "b", "address": 7, "bit": 15}]}, "thresholdSetting": {"t": {"SignalName": "a", "ID": "T", "NMAlarmID": "N", "SignalNumber": "1"}}})",
     {},
     {Severity::Note, "s.json modbusSetting.registers[1] (\"b\")",
      "bit 15 of holding 7 (0 the lowest), stored as true or false: working mode 3 evaluates no "
      "reading"},
     0},
    {"ADiscreteInputAsASignalOfModeFive",
     R"({"appSetting": {"b_mode": 5}, "modbusSetting": {"registers": [{"key": "door1", "table": "discrete", "address": 0}]}, "thresholdSetting": {"d": {"SignalName": "door1", "ID": "D", "UpValue": "1", "UpReconverValue": "0", "UpAlarmLevel": "1"}}})",
     {},
     {Severity::Warning, "s.json thresholdSetting.d",
      "SignalName \"door1\" is read as true or false, which the levels skip (not a number): its "
      "alarms can never be raised"},
     1},
    {"SpanOverOneRequest",
     [] {
         // Built in a lambda that is called on the spot, because the table needs a finished string
         // and 130 registers are too many to write out. One request reads at most 125 registers,
         // so addresses 0 to 129 must split into 0-124 and 125-129, the second holding the
         // remaining five.
         std::string registers;
         for (int i = 0; i < 130; ++i) {
             // The comma goes before each element but the first, so the list has none at its end.
             // A trailing comma would still be read, but would add a strict JSON warning. For i =
             // 1 the text appended is `,{"key": "r1", "address": 1}`.
             registers += (i ? "," : "") + std::string(R"({"key": "r)") + std::to_string(i) +
                          R"(", "address": )" + std::to_string(i) + "}";
         }
         // Mode 9 needs neither a signal map nor thresholds, which leaves the register map as the
         // subject. Its own warning is what makes the exit status 1, although the finding about
         // the two requests is a Note.
         return R"({"appSetting": {"b_mode": 9}, "modbusSetting": {"registers": [)" + registers +
                "]}}";
     }(),
     {},
     {Severity::Note, "s.json modbusSetting.registers",
      "neighbouring registers holding 0-124 (r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, "
      "r12, r13, r14, r15, r16, r17, r18, r19, r20, r21, r22, r23, r24, r25, r26, r27, r28, r29, "
      "r30, r31, r32, r33, r34, r35, r36, r37, r38, r39, r40, r41, r42, r43, r44, r45, r46, r47, "
      "r48, r49, r50, r51, r52, r53, r54, r55, r56, r57, r58, r59, r60, r61, r62, r63, r64, r65, "
      "r66, r67, r68, r69, r70, r71, r72, r73, r74, r75, r76, r77, r78, r79, r80, r81, r82, r83, "
      "r84, r85, r86, r87, r88, r89, r90, r91, r92, r93, r94, r95, r96, r97, r98, r99, r100, "
      "r101, r102, r103, r104, r105, r106, r107, r108, r109, r110, r111, r112, r113, r114, r115, "
      "r116, r117, r118, r119, r120, r121, r122, r123, r124) and holding 125-129 (r125, r126, "
      "r127, r128, r129) are read in two requests: one request reads at most 125 registers"},
     1},
    {"BaudTheLineCannotTake",
     R"({"appSetting": {"b_mode": 9}, "modbusSetting": {"baud": 14400, "registers": []}})",
     {},
     {Severity::Error, "s.json modbusSetting",
      "\"baud\" 14400 is not a rate the serial line can be set to: 110, 300, 600, 1200, 2400, "
      "4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 500000, 576000, 921600, "
      "1000000, 1152000, 1500000, 2500000, 3000000, 3500000, 4000000: the host refuses this "
      "register map at InitSetting"},
     2},
    // A gap of 4 read across: one request of 6 registers, 8 + 17 bytes and two gaps, 32
    // characters of 11 bits.
    {"WireTimeOfAGapReadAcrossWithParity",
     R"({"appSetting": {"b_mode": 9}, "modbusSetting": {"baud": 19200, "parity": "E", "maxGap": 4,
        "registers": [{"key": "a", "address": 0}, {"key": "b", "address": 5}]}})",
     {},
     {Severity::Note, "s.json modbusSetting",
      "wire time per round: 18.3 ms at 19200 baud, 8E1 (11 bits a character): 8 bytes out, 17 "
      "back and 2 gaps of 3.5 characters, without the device's time to answer"},
     1},
    // The first rate above 19200, where a frame ends after the fixed 1.75 ms rather than 3.5
    // characters (1 ms here): 25 characters of 11 bits and two silences.
    {"WireTimeAbove19200BaudCountsTheFixedSilence",
     R"({"appSetting": {"b_mode": 9}, "modbusSetting": {"baud": 38400, "parity": "E", "maxGap": 4,
        "registers": [{"key": "a", "address": 0}, {"key": "b", "address": 5}]}})",
     {},
     {Severity::Note, "s.json modbusSetting",
      "wire time per round: 10.7 ms at 38400 baud, 8E1 (11 bits a character): 8 bytes out, 17 "
      "back and 2 gaps of 1.75 ms, without the device's time to answer"},
     1},
    {"NoRegisterMap",
     R"({"appSetting": {"b_mode": 9}})",
     {},
     {Severity::Warning, "s.json modbusSetting",
      "none: korva-host run has nothing to poll, and no reading key can be matched to a "
      "register"},
     1},
    // Keys no reader reads, and what run and replay refuse in "aoSettings".
    {"UnknownMemberKeyWithTheNearest",
     mode5(R"("t": {"SignalName": "temp1", "ID": "T", "UpValue": "30", "UpRecoverValue": "28", )"
           R"("UpAlarmLevel": "2"})"),
     {},
     {Severity::Warning, "s.json thresholdSetting.t",
      "\"UpRecoverValue\": not a key the plug-in reads; did you mean \"UpReconverValue\"?"},
     1},
    {"UnknownLineKeyRunOn",
     R"({"appSetting": {"b_mode": "1"}, "modbusSetting": {"baudrate": 9600, "registers": []}})",
     {{"ini/5156.ini", kIni}},
     {Severity::Error, "s.json modbusSetting",
      "unknown member \"baudrate\"; did you mean \"baud\"?: the host refuses this register map "
      "at InitSetting"},
     2},
    {"UnknownMemberKeyLikeNoKey",
     mode5(R"("t": {"SignalName": "temp1", "ID": "T", "Units": "C", )" + kTempUp + "}"),
     {},
     {Severity::Warning, "s.json thresholdSetting.t", "\"Units\": not a key the plug-in reads"},
     1},
    {"UnknownTopLevelKey",
     R"({"appSetting": {"b_mode": "7"}, "thresholdSettings": {}, )" + kRegisters + "}",
     {},
     {Severity::Warning, "s.json",
      "\"thresholdSettings\": not a key the plug-in or korva-host reads; did you mean "
      "\"thresholdSetting\"?"},
     1},
    {"SchemaMemberIsKnown",
     R"({"$schema": "settings.schema.json", "appSetting": {"b_mode": "1"}, )" + kRegisters + "}",
     {{"ini/5156.ini", kIni}},
     {Severity::Note, "s.json appSetting.b_mode",
      "working mode 1: signal-map file from ./ini/; each round hands every AI reading to the "
      "host's threshold check and analog reports"},
     0},
    {"AoSettingsTextDeadband",
     R"({"appSetting": {"b_mode": "1"}, )" + kRegisters +
         R"(, "aoSettings": {"SIGTEMP001": {"absEnabled": true, "absDeadband": "1.0"}}})",
     {{"ini/5156.ini", kIni}},
     {Severity::Error, "s.json aoSettings",
      "\"aoSettings\" entry SIGTEMP001: absDeadband is not a number: korva-host refuses these "
      "settings (run, replay and test stop)"},
     2},
    {"AoSettingsUnknownField",
     R"({"appSetting": {"b_mode": "1"}, )" + kRegisters +
         R"(, "aoSettings": {"SIGTEMP001": {"absEnable": true}}})",
     {{"ini/5156.ini", kIni}},
     {Severity::Error, "s.json aoSettings",
      "\"aoSettings\" entry SIGTEMP001 has an unknown field absEnable; did you mean "
      "\"absEnabled\"?: korva-host refuses these settings (run, replay and test stop)"},
     2},
    {"AoSettingsIdNamingNoSignal",
     R"({"appSetting": {"b_mode": "1"}, )" + kRegisters +
         R"(, "aoSettings": {"SIGTEMP01": {"absEnabled": true}, "SIG6EMP011": {}}})",
     {{"ini/5156.ini", kIni}},
     {Severity::Warning, "s.json aoSettings.SIGTEMP01",
      "\"SIGTEMP01\" names no signal of the device: no AI entry has it as its signal id or "
      "derived id, so no analog report uses it; did you mean \"SIGTEMP001\"?"},
     1},
    {"AoSettingsInAModeWithoutReports",
     mode5(R"("t": {"SignalName": "temp1", "ID": "T", )" + kTempUp + "}")
         .insert(1, R"("aoSettings": {"SIGTEMP001": {}}, )"),
     {},
     {Severity::Warning, "s.json aoSettings",
      "working mode 5 makes no analog reports: these settings are not used"},
     1},
    {"TwoReadingsWithOneSignalId",
     mode1(),
     {{"ini/5156.ini",
       "[AI]\ntemp1=SIGTEMP001,A\nhum1=SIGTEMP001,B\n[ALARM]\n"
       "door1=ALMDOOR001\n"}},
     {Severity::Warning, "ini/5156.ini [AI] temp1",
      "shares signal id \"SIGTEMP001\" with the reading \"hum1\": their analog reports share one "
      "setting and interfere (each report moves the value the other's deadbands start from)"},
     1},
    {"TwoMembersWithOneId",
     mode5(R"("a": {"SignalName": "temp1", "ID": "ALM", )" + kTempUp +
           R"(}, "b": {"SignalName": "hum1", "ID": "ALM", )" + kTempUp + "}"),
     {},
     {Severity::Warning, "s.json thresholdSetting.b",
      "shares ID \"ALM\" with a: their alarms get the same alarm ids (ALM001 ...), which the host "
      "cannot tell apart"},
     1},
};

// Writes the fixture and runs check on it in this process. The path "s.json" and the search folder
// "." are relative, so this works only while `dir` is the working directory; they also appear in
// the expected places, such as "s.json appSetting.b_mode" and "file search in .". The files stay
// in the folder afterwards, and AgainstPlugin uses that to let the plug-in load the same ones.
korvahost::SettingsCheck checkIn(const testsupport::ScratchWorkingDir& dir, const RuleCase& rule)
{
    for (const auto& [path, text] : rule.files) dir.write(path, text);
    dir.write("s.json", rule.settings);
    return korvahost::checkSettingsFile("s.json", {"s.json", ".", kDataId, kType});
}

using testsupport::listed;

// Equal maps, a NaN threshold or recovery value equal to a NaN (a text "nan" reads as one).
bool sameLevels(const ThresholdMap& a, const ThresholdMap& b)
{
    // A NaN is not equal to itself, so a plain comparison would report a difference where both
    // sides read "nan" the same way, as in ThresholdNotANumberAtAll. Other values must match
    // exactly, without a tolerance: both sides are expected to turn the same text into the same
    // float.
    const auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    // The form of std::equal that takes both end iterators also compares the lengths, so a signal
    // missing from one map, or an extra one, makes the result false. With only three iterators a
    // shorter second map would be read past its end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const auto& x, const auto& y) {
        const ThresholdEntry& e = x.second;
        const ThresholdEntry& f = y.second;
        // The entry is a tuple read by named index, and the five fields are compared one by one
        // because only the two float fields need the NaN rule. A field added to the entry has to
        // be added here as well, or differences in it go unnoticed.
        return x.first == y.first && std::get<kAlarmId>(e) == std::get<kAlarmId>(f) &&
               same(std::get<kThreshold>(e), std::get<kThreshold>(f)) &&
               same(std::get<kRecoverValue>(e), std::get<kRecoverValue>(f)) &&
               std::get<kActive>(e) == std::get<kActive>(f) &&
               std::get<kAlarmLevel>(e) == std::get<kAlarmLevel>(f);
    });
}

// GoogleTest builds a new fixture object for each case, so each starts with a scratch folder of
// its own. This matters for the file search: a map left by an earlier case could be an earlier
// candidate and be chosen instead of the one under test.
class CheckRule : public ::testing::TestWithParam<RuleCase> {
protected:
    testsupport::ScratchWorkingDir dir_;
};

TEST_P(CheckRule, GivesItsFindingAndExitStatus)
{
    const RuleCase& rule = GetParam();
    const auto result = checkIn(dir_, rule);
    const auto& findings = result.findings;
    // Severity, place and text must all match exactly, so a reworded message in check fails here
    // until the table is changed with it. Because any finding may match, neither the order nor the
    // number of findings is fixed by this test.
    const bool found = std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
        return f.severity == rule.expected.severity && f.place == rule.expected.place &&
               f.text == rule.expected.text;
    });
    EXPECT_TRUE(found) << "expected " << korvahost::severityName(rule.expected.severity) << ": "
                       << rule.expected.place << ": " << rule.expected.text << "\ngot:\n"
                       << listed(findings);
    // Checked even if the finding was not there, since the check above is not fatal; a failing
    // case thus shows both the wrong text and the wrong status. It also catches an unexpected
    // extra warning or error in a fixture that should end with 0.
    EXPECT_EQ(korvahost::checkExitStatus(findings), rule.exitStatus) << listed(findings);
}

INSTANTIATE_TEST_SUITE_P(Rules, CheckRule, ::testing::ValuesIn(kRules), testsupport::CaseName());

// ---- The rules against the loaded plug-in, fixture by fixture ----

// The same fixture given to a device of the plug-in, with the data id and type check assumed.
class AgainstPlugin : public ::testing::TestWithParam<RuleCase> {
protected:
    // The device gets the same data id that checkIn passes to check, so that both look for the
    // same 5156.yaml and 5156.ini. The type is only compared, not set: the device brings its own,
    // and if it were not "korva_f" the two searches would look for different names. The comparison
    // uses EXPECT because a fatal ASSERT returns from its function and cannot be used in a
    // constructor.
    AgainstPlugin() : device_(testsupport::makeDevice())
    {
        device_->dataId_ = kDataId;
        EXPECT_EQ(device_->deviceType_, kType);  // what check is told the type is
    }
    testsupport::ScratchWorkingDir dir_;
    testsupport::DevicePtr device_;
    standin::HostRecorder host_;
};

// The chosen file, the AI entries, the four level maps and whether InitSetting throws: what
// check reads is what the plug-in loads.
TEST_P(AgainstPlugin, CheckReadsWhatThePluginLoads)
{
    const RuleCase& rule = GetParam();
    // Has to come before the plug-in runs, because checkIn is also what writes the fixture's
    // files. InitSetting then finds the same ini/ folder that check has just read.
    const auto check = checkIn(dir_, rule);
    // The plug-in is given parsed settings, not the file, so the text goes through the lenient
    // JSON reader here too. That is why fixtures with comments, trailing commas or a byte-order
    // mark can be compared at all.
    const auto run = testsupport::runInitSetting(*device_, parseJson(rule.settings));

    // The host's own InitSetting refuses a register map it cannot poll by throwing, too.
    const bool checkSaysThrows =
        std::any_of(check.findings.begin(), check.findings.end(), [](const Finding& f) {
            // Looks for what the text says about InitSetting instead of asking whether there is an
            // Error, because not every Error means a throw. ModeOverflowingInt is an Error about
            // an undefined value, and a bad "aoSettings" entry is refused by korva-host, not by
            // InitSetting.
            return f.text.find(korvahost::check::kInitSettingThrows) != std::string::npos ||
                   f.text.find("the host refuses this register map") != std::string::npos;
        });
    // Holds in both directions: a throw that check did not announce fails, and so does an
    // announced throw that does not happen. `run.error` holds the exception caught during
    // InitSetting and is empty if there was none.
    EXPECT_EQ(checkSaysThrows, static_cast<bool>(run.error)) << listed(check.findings);

    // The file the plug-in logs as chosen is the one check names.
    std::string chosen;
    // The search can give several notes at the same place, for example "./ini/tarvel/5156.yaml
    // exists too but is not read", so the one that names the choice is recognized by its first
    // word. If no finding does so, `chosen` stays empty.
    for (const auto& f : check.findings) {
        if (f.place == "file search in ." && f.text.rfind("chooses ", 0) == 0) {
            // "chooses " is 8 characters long, so the path starts at index 8 and runs to the next
            // space. In "chooses ./ini/korva_f.ini (candidate 4 of 8" that space is at index 25,
            // which gives 25 - 8 = 17 characters, "./ini/korva_f.ini". This relies on candidate
            // paths that hold no space.
            chosen = f.text.substr(8, f.text.find(' ', 8) - 8);
        }
    }
    // Whether the plug-in searched for a file is taken from its own log, not from the mode that
    // check read. If there is no such line, for instance in mode 5, there is no choice to compare.
    const bool searched = std::find_if(run.lines.begin(), run.lines.end(), [](const auto& l) {
                              return l.rfind("parse ini/yaml filename:", 0) == 0;
                          }) != run.lines.end();
    if (searched) {
        // The whole line must match, prefix and path. When check named no file, `chosen` is empty
        // and the line expected is the bare prefix with nothing after it, so a plug-in that did
        // choose a file would fail here.
        EXPECT_NE(
            std::find(run.lines.begin(), run.lines.end(), "parse ini/yaml filename:" + chosen),
            run.lines.end());
    }
    // Entries stored before an error stay stored, in both.
    EXPECT_EQ(check.signals.aiSignals, DeviceProbe::aiSignals(*device_));
    // The levels are compared only after a run without an error. When InitSetting throws, how far
    // it got in filling the four maps is not part of this comparison, unlike the AI entries above,
    // which must agree even then.
    if (check.signals.mode == 5 && !run.error) {
        // Every level check expects is in the plug-in's map, and nothing else is.
        const std::pair<const char*, ThresholdMap*> maps[] = {
            {"Up", &DeviceProbe::upThresholds(*device_)},
            {"Up2", &DeviceProbe::up2Thresholds(*device_)},
            {"Low", &DeviceProbe::lowThresholds(*device_)},
            {"Low2", &DeviceProbe::low2Thresholds(*device_)}};
        // Check keeps its levels per signal, each with a level name, while the plug-in keeps one
        // map per level. The loop therefore goes through the plug-in's maps and gathers from
        // check's list the map that each should equal.
        for (const auto& [level, map] : maps) {
            // Starts empty for each level, so a level that check expects for no signal demands an
            // empty map in the plug-in. For the LevelLoaded fixture, Up must hold temp1 with
            // threshold 30, recovery 28 and alarm level 2, while Up2, Low and Low2 must hold
            // nothing.
            ThresholdMap expected;
            for (const auto& [signal, levels] : check.signals.thresholds) {
                for (const auto& s : levels) {
                    if (s.level == level) {
                        // The `false` is the active flag: no reading has been evaluated yet, so an
                        // alarm just loaded must not count as raised. The order of the values is
                        // that of the entry's fields: alarm id, threshold, recovery value, active
                        // flag, alarm level.
                        expected[signal] = {s.alarmId, s.threshold, s.recovery, false,
                                            s.alarmLevel};
                    }
                }
            }
            EXPECT_TRUE(sameLevels(*map, expected))
                << level << ": the plug-in loads " << ::testing::PrintToString(*map)
                << ", check reads " << ::testing::PrintToString(expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, AgainstPlugin, ::testing::ValuesIn(kRules),
                         testsupport::CaseName());

// A FIFO where the search finds the INI file: check reads it as the plug-in's readers do, so it
// reports an unreadable file at once instead of waiting for a writer that never comes. Should it
// wait, the FIFO's writing end is opened after a few seconds so that the test ends and fails.
TEST(CheckSignalMapFile, AFifoIsAnErrorAtOnceNotAWait)
{
    testsupport::ScratchWorkingDir dir;
    dir.write("s.json", mode1());
    // Written only so that the ini folder exists, because mkfifo creates no parent folders. The
    // name .keep is not one of the eight candidates, so the search passes over it.
    dir.write("ini/.keep", "");
    // The FIFO stands at candidate 4 and is the only one present, so the search must arrive at it.
    // This is an ASSERT because without the FIFO check would report that no candidate exists,
    // which also gives status 2 but says nothing about waiting.
    ASSERT_EQ(::mkfifo("ini/korva_f.ini", 0600), 0);

    // Check runs on a thread of its own so that this one can measure the wait and release it if
    // needed. The launch policy is given explicitly: a deferred task would not start until get(),
    // and wait_for would then not report it as ready.
    auto check = std::async(std::launch::async, [] {
        return korvahost::checkSettingsFile("s.json", {"s.json", ".", kDataId, kType});
    });
    const bool waited = check.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
    if (waited) {
        // Opening a FIFO for writing with O_NONBLOCK fails at once if no reader has it open, so
        // this call cannot hang the test itself. If check is blocked in its own open, the writer
        // lets that open return, and closing it again gives the reader an end of file.
        const int writer = ::open("ini/korva_f.ini", O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    // Blocks until check has ended, which is why the writer above must come first. Leaving out
    // get() would not avoid the wait, because the destructor of a future from std::async waits for
    // the task too.
    const auto result = check.get();
    EXPECT_FALSE(waited) << "check waited for a writer of the FIFO";
    EXPECT_EQ(korvahost::checkExitStatus(result.findings), 2) << listed(result.findings);
    // The exit status alone would not tell which error was found, so the text is checked as well.
    // Only a part of it is compared, as the rest of the message is not what this test is about.
    const bool named =
        std::any_of(result.findings.begin(), result.findings.end(), [](const Finding& f) {
            return f.severity == Severity::Error &&
                   f.text.find("cannot open file") != std::string::npos;
        });
    EXPECT_TRUE(named) << listed(result.findings);
}

// Where the first byte that is not UTF-8 stands, for each kind of malformed sequence.
TEST(TextWarning, NamesTheFirstByteThatIsNotUtf8)
{
    // `at` is a byte offset from 0 and points to the first byte of the bad sequence, not to the
    // place where decoding stopped. In CutOffSequence the lead byte at 1 announces three bytes and
    // only two are there, so the answer is 1 and not 3. In AfterAFourByteSequence the valid
    // character takes bytes 0 to 3, so the bad one is at 4.
    const struct {
        const char* name;
        std::string text;
        int at;  // -1: no warning
    } cases[] = {
        {"Utf8Kept", "更新时间", -1},
        {"Latin1Byte", "temp\xb0", 4},
        {"StrayContinuation", "ok\x80", 2},
        {"CutOffSequence", "a\xe6\x9b", 1},
        {"LeadBeforeAscii", "\xc3(", 0},
        {"OverlongSlash", "\xc0\xaf", 0},
        {"OverlongThreeBytes", "x\xe0\x80\xaf", 1},
        {"EncodedSurrogate", "\xed\xa0\x80", 0},
        {"BeyondUnicode", "\xf4\x90\x80\x80", 0},
        {"AfterAFourByteSequence", "\xf0\x9f\x98\x80\xff", 4},
    };
    for (const auto& c : cases) {
        const auto warning = korvahost::check::textWarning(c.text);
        // Valid text must give no warning at all, which is an empty optional and not an empty
        // string. Utf8Kept shows that characters beyond ASCII alone are no reason to warn.
        if (c.at < 0) {
            EXPECT_EQ(warning, std::nullopt) << c.name;
        } else {
            // The sentence has no subject because the caller puts one in front: IniSignalIdNotUtf8
            // in kRules expects the same words after "the signal id". Changing the wording in
            // check therefore means changing both places.
            EXPECT_EQ(warning, "holds bytes that are not UTF-8 (at byte " + std::to_string(c.at) +
                                   "): the plug-in passes them on unchanged, but they are no "
                                   "text for JSON or for the host's display")
                << c.name;
        }
    }
}

// ---- "did you mean": the known key clearly nearest, or none ----

struct NearestCase : testsupport::NamedCase {
    std::string typed;
    std::set<std::string> known;
    // Empty when no key should be suggested, either because none is near enough or because two are
    // equally near. In a finding this is the difference between ending after "not a key the
    // plug-in reads" and going on with "did you mean".
    std::optional<std::string> nearest;
};

// Both sets are lists written for this test, so the expected answers depend on what they contain.
// A key added here that resembles one of the typed names can turn a clear answer into a tie, and
// so into none.
const std::set<std::string> kLineKeys = {"slave",     "baud",   "parity",
                                         "timeoutMs", "maxGap", "registers"};
// The pairs that differ only by a 2 are what makes a tie possible. "Up3Value" becomes "UpValue" by
// dropping one character and "Up2Value" by replacing one, so neither is clearly nearer and nothing
// is suggested. "UpRecoverValue" lacks just one n of "UpReconverValue", while "Up2ReconverValue"
// is a further character away.
const std::set<std::string> kLevelKeys = {"UpValue",          "Up2Value",     "UpReconverValue",
                                          "Up2ReconverValue", "UpAlarmLevel", "Up2AlarmLevel"};

// Typed names with their one right answer or none. "baudrate" contains the whole of "baud" and
// finds it, but "ba" and "tim", which are only the beginnings of known keys, find nothing: a short
// fragment is not stretched to a key. "TIMEOTUMS" shows that a difference in case does not count
// against a key, even together with two swapped letters.
const NearestCase kNearest[] = {
    {"LetterLeftOut", "timout", kLineKeys, "timeoutMs"},
    {"WordRunOn", "baudrate", kLineKeys, "baud"},
    {"CaseAndLetterSwapped", "TIMEOTUMS", kLineKeys, "timeoutMs"},
    {"LetterMisspelt", "UpRecoverValue", kLevelKeys, "UpReconverValue"},
    {"TwoAsNearGiveNone", "Up3Value", kLevelKeys, std::nullopt},
    {"LikeNoKey", "Units", kLevelKeys, std::nullopt},
    {"TooFewLettersOfTheKey", "tim", kLineKeys, std::nullopt},
    {"ShortNameStretchedNot", "ba", kLineKeys, std::nullopt},
    {"LongNameLikeNone", std::string(4096, 'x'), kLineKeys, std::nullopt},
};

class NearestKey : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestKey, IsTheClearlyNearestOrNone)
{
    // Compares optionals, so a case that expects none fails if any key is suggested, and a case
    // that expects a key fails on none as well as on a wrong key.
    EXPECT_EQ(korvahost::check::nearestKey(GetParam().typed, GetParam().known), GetParam().nearest);
}

INSTANTIATE_TEST_SUITE_P(Check, NearestKey, ::testing::ValuesIn(kNearest), testsupport::CaseName());

}  // namespace
