// A device of the loaded plug-in run as the site's host runs it: settings through InitSetting,
// readings written through the address that command 803 hands out, polling rounds completed,
// and every host call of each round checked. One scenario per working mode that evaluates
// alarms, and the change from four-level thresholds to the identity pass.

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/standin/host_call.h"
#include "host/standin/host_recorder.h"
#include "tests/support/device_probe.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/json_readings.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/scratch_working_dir.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_cases.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testsupport::InitSettingRun;
using testsupport::parseJson;

namespace {

// Two signals: temp1 with its levels given as text, volt with both upper levels as numbers.
const char* const kLevelSettings = R"({
    "appSetting": {"b_mode": "5"},
    "thresholdSetting": {
        "cabinet": {"SignalName": "temp1", "ID": "T1",
                    "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2",
                    "LowValue": "5", "LowReconverValue": "7", "LowAlarmLevel": "3"},
        "rectifier": {"SignalName": "volt", "ID": "V9",
                      "UpValue": 56.5, "UpReconverValue": 55, "UpAlarmLevel": 1,
                      "Up2Value": 58, "Up2ReconverValue": 57.5, "Up2AlarmLevel": 4}}})";

// The host call of one level; a message means the level's alarm is raised.
std::string levelCall(int level, const std::string& signal, const std::string& alarmId,
                      const std::string& reading, const std::string& message = "")
{
    return "CheckThresholdBool(" + std::to_string(level) + ", \"" + signal + "\", \"" + alarmId +
           "\", \"" + reading + "\", \"" + message + "\", " + (message.empty() ? "false" : "true") +
           ", 1)";
}

struct Round {
    std::vector<std::string> calls;  // every host call, in their readable form
    std::vector<std::string> lines;
};

// A device with data id 5156 and type M1 in a fresh working directory. The readings are
// reached once through command 803, as the site's reading holder does, and written through
// that address between rounds.
class SiteEndToEnd : public ::testing::Test {
protected:
    SiteEndToEnd()
    {
        device_->dataId_ = 5156;
        device_->deviceType_ = "M1";
    }

    InitSettingRun applySettings(const Json::Value& settings)
    {
        host_.clear();
        return testsupport::runInitSetting(*device_, settings);
    }

    Round completeRound()
    {
        host_.clear();
        testsupport::StdoutCapture log;
        device_->RoundDone();
        return Round{host_.described(), log.lines()};
    }

    // The whole round as the host sees it: the block stamped with the round's time after the
    // data id that InitSetting copied in, published, the host's reset, the evaluation's calls,
    // the batch check of the (empty) rule values and the same block saved.
    std::vector<std::string> roundWith(const std::vector<std::string>& evaluation) const
    {
        const ttime stamp = DeviceProbe::data(*device_).time;
        char stampText[32];
        std::snprintf(stampText, sizeof stampText, "%04u-%02u-%02u %02u:%02u:%02u", stamp.year,
                      stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second);
        const std::string block =
            "24140000" +  // 5156, little-endian
            standin::hexText(reinterpret_cast<const unsigned char*>(&stamp), sizeof stamp);
        std::vector<std::string> calls = {"get_ttime(\"" + std::string(stampText) + "\")",
                                          "SendSP(5156, \"" + block + "\", 11, false)", "Reset()"};
        calls.insert(calls.end(), evaluation.begin(), evaluation.end());
        calls.push_back("DoBatchCheckThreshold(0)");
        calls.push_back("SaveDeviceHistory(\"" + block + "\", 11)");
        return calls;
    }

    // Completes one round and checks all of it, the given evaluation calls in between.
    void expectRound(const std::vector<std::string>& evaluation, const std::string& context)
    {
        const Round round = completeRound();
        EXPECT_THAT(round.calls, ElementsAreArray(roundWith(evaluation))) << context;
        EXPECT_THAT(round.lines, ElementsAre("rvSize is 0")) << context;
    }

    testsupport::ScratchWorkingDir dir_;
    testsupport::DevicePtr device_ = testsupport::makeDevice();
    Json::Value& readings_ = testsupport::readingsOf(*device_);
    standin::HostRecorder host_;
};

// ---- Working mode 5: four-level thresholds ----

struct LevelRound {
    std::map<std::string, double> readings;  // a signal not named has no reading this round
    std::vector<std::string> evaluation;
};

TEST_F(SiteEndToEnd, FourLevelThresholdsRaiseAndClearAlarmsRoundByRound)
{
    const Json::Value settings = parseJson(kLevelSettings);
    const InitSettingRun applied = applySettings(settings);
    ASSERT_FALSE(applied.error);
    EXPECT_THAT(applied.lines, ElementsAre("InitSetting 5156 b_mode_:5"));
    EXPECT_THAT(host_.described(), ElementsAre("InitSetting()"));
    EXPECT_EQ(applied.result, standin::hostResults().initSetting);

    // Per round: upper (temp1, volt), second upper (volt), lower (temp1); no second lower.
    const std::vector<LevelRound> rounds = {
        {{{"temp1", 29}, {"volt", 54}},
         {levelCall(2, "temp1", "T1001", "29"), levelCall(1, "volt", "V9001", "54"),
          levelCall(4, "volt", "V9002", "54"), levelCall(3, "temp1", "T1003", "29")}},
        {{{"temp1", 31}, {"volt", 58.25}},
         {levelCall(2, "temp1", "T1001", "31", "当前值31高于阈值:30"),
          levelCall(1, "volt", "V9001", "58.25", "当前值58.25高于阈值:56.5"),
          levelCall(4, "volt", "V9002", "58.25", "当前值58.25高于阈值:58"),
          levelCall(3, "temp1", "T1003", "31")}},
        // Between threshold and recovery temp1 stays raised; volt clears at 57.5 exactly.
        {{{"temp1", 29}, {"volt", 57.5}},
         {levelCall(2, "temp1", "T1001", "29", "当前值29高于阈值:30"),
          levelCall(1, "volt", "V9001", "57.5", "当前值57.5高于阈值:56.5"),
          levelCall(4, "volt", "V9002", "57.5"), levelCall(3, "temp1", "T1003", "29")}},
        // No reading for volt: no call, its raised upper level is kept for the next round.
        {{{"temp1", 4}},
         {levelCall(2, "temp1", "T1001", "4"),
          levelCall(3, "temp1", "T1003", "4", "当前值4低于阈值:5")}},
        {{{"temp1", 6}, {"volt", 56}},
         {levelCall(2, "temp1", "T1001", "6"),
          levelCall(1, "volt", "V9001", "56", "当前值56高于阈值:56.5"),
          levelCall(4, "volt", "V9002", "56"),
          levelCall(3, "temp1", "T1003", "6", "当前值6低于阈值:5")}},
    };
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        for (const char* signal : {"temp1", "volt"}) {
            const auto reading = rounds[i].readings.find(signal);
            if (reading == rounds[i].readings.end()) {
                readings_.removeMember(signal);
            } else {
                readings_[signal] = reading->second;
            }
        }
        expectRound(rounds[i].evaluation, "round " + std::to_string(i + 1));
    }

    // The same settings again: both raised alarms start over cleared, though the readings
    // still lie between their thresholds and recovery values.
    const InitSettingRun reapplied = applySettings(settings);
    ASSERT_FALSE(reapplied.error);
    EXPECT_THAT(reapplied.lines, ElementsAre("InitSetting 5156 b_mode_:5"));
    expectRound({levelCall(2, "temp1", "T1001", "6"), levelCall(1, "volt", "V9001", "56"),
                 levelCall(4, "volt", "V9002", "56"), levelCall(3, "temp1", "T1003", "6")},
                "after the settings were applied again");
}

// ---- Working mode 1: signal-map file, threshold checks and change reports ----

struct FileFormCase : testsupport::NamedCase {
    std::string path;
    std::string text;
    std::vector<std::string> readerLines;  // what the reader itself logs
};

class SignalMapSite : public SiteEndToEnd, public ::testing::WithParamInterface<FileFormCase> {};

TEST_P(SignalMapSite, ChecksEveryReadingAndReportsChangesUnderTheFilesIds)
{
    const FileFormCase& c = GetParam();
    dir_.write(c.path, c.text);
    // The host's report settings: temp1 under its own signal id, hum1 only under its derived
    // id; volt1 has none.
    SMDVDevice::BAOSetting temperature;
    temperature.absEnabled = true;
    temperature.absDeadband = 0.5f;
    temperature.lastValue = 20;
    device_->aoSettings_["0418101001"] = temperature;
    SMDVDevice::BAOSetting humidity;
    humidity.pctEnabled = true;
    humidity.pctDeadband = 10;
    humidity.lastValue = 50;
    humidity.lastReportTime = 1234;
    device_->aoSettings_["0416102011"] = humidity;

    const InitSettingRun applied = applySettings(parseJson(R"({"appSetting": {"b_mode": 1}})"));
    ASSERT_FALSE(applied.error);
    std::vector<std::string> lines = {"InitSetting 5156 b_mode_:1",
                                      "parse ini/yaml filename:./" + c.path};
    lines.insert(lines.end(), c.readerLines.begin(), c.readerLines.end());
    lines.insert(lines.end(), {"AI 5156", "first:hum1 second:0418102001 name:Cabinet humidity",
                               "first:temp1 second:0418101001 name:Cabinet temperature",
                               "first:volt1 second:0418103001 name:Bus voltage"});
    EXPECT_THAT(applied.lines, ElementsAreArray(lines));
    EXPECT_THAT(host_.described(), ElementsAre("InitSetting()"));

    // Walked in key order: hum1, temp1, volt1. hum1's 52 lies inside 45..55 around the
    // fallback's last value 50, temp1's 21 outside 19.5..20.5.
    readings_["hum1"] = 52;
    readings_["temp1"] = 21;
    expectRound({R"(CheckThreshold("0416102011", "Cabinet humidity", 52, 1))",
                 R"(CheckThreshold("0416101011", "Cabinet temperature", 21, 1))",
                 R"(CheckAOReport("0418101001", 21))"},
                "round 1");
    // volt1 had no reading: the walk left it in the data as a null member.
    EXPECT_THAT(readings_.getMemberNames(), ElementsAre("hum1", "temp1", "volt1", "更新时间"));
    EXPECT_TRUE(readings_["volt1"].isNull());

    // hum1 now has its own copy of the fallback: 56 is outside 45..55 and is reported.
    readings_["hum1"] = 56;
    readings_["temp1"] = 21.3;  // inside 20.5..21.5 around the last report, 21
    readings_["volt1"] = 0;     // checked, but no setting under either id to report by
    expectRound({R"(CheckThreshold("0416102011", "Cabinet humidity", 56, 1))",
                 R"(CheckAOReport("0418102001", 56))",
                 R"(CheckThreshold("0416101011", "Cabinet temperature", 21.3, 1))",
                 R"(CheckThreshold("0416103011", "Bus voltage", 0, 1))"},
                "round 2");

    // Measured from the last reports: 59 is inside 50.4..61.6 around 56 (the fallback's 50
    // would have reported it), 20.4 is outside 20.5..21.5 around 21.
    readings_["hum1"] = 59;
    readings_["temp1"] = 20.4;
    expectRound({R"(CheckThreshold("0416102011", "Cabinet humidity", 59, 1))",
                 R"(CheckThreshold("0416101011", "Cabinet temperature", 20.4, 1))",
                 R"(CheckAOReport("0418101001", 20.4))",
                 R"(CheckThreshold("0416103011", "Bus voltage", 0, 1))"},
                "round 3");

    const auto& settings = device_->aoSettings_;
    ASSERT_EQ(settings.size(), 3u);
    EXPECT_EQ(settings.at("0418101001").lastValue, 20.4f);
    EXPECT_EQ(settings.at("0418102001").lastValue, 56.0f);
    EXPECT_EQ(settings.at("0416102011").lastValue, 50.0f);  // the fallback is never changed
    EXPECT_EQ(settings.at("0416102011").lastReportTime, 1234u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Forms, SignalMapSite,
    ::testing::Values(
        FileFormCase{"Yaml", "ini/5156.yaml",
                     "AI:\n"
                     "  temp1: 0418101001,Cabinet temperature\n"
                     "  hum1: 0418102001,Cabinet humidity\n"
                     "  volt1: 0418103001,Bus voltage\n"
                     "ALARM:\n"
                     "  door1: 0418201001,Door open\n",
                     {}},
        FileFormCase{"Ini", "ini/5156.ini",
                     "[AI]\n"
                     "temp1=0418101001,Cabinet temperature\n"
                     "hum1=0418102001,Cabinet humidity\n"
                     "volt1=0418103001,Bus voltage\n"
                     "[ALARM]\n"
                     "door1=0418201001,Door open\n",
                     {"alarmSignalIdMap_ door1 : 0418201001"}}),
    testsupport::CaseName());
// clang-format on

// ---- Working mode 3 after mode 5 ----

TEST_F(SiteEndToEnd, IdentityPassAfterFourLevelThresholdsEndsThresholdCalls)
{
    ASSERT_FALSE(applySettings(parseJson(kLevelSettings)).error);
    readings_["temp1"] = 31;
    readings_["volt"] = 60;
    expectRound({levelCall(2, "temp1", "T1001", "31", "当前值31高于阈值:30"),
                 levelCall(1, "volt", "V9001", "60", "当前值60高于阈值:56.5"),
                 levelCall(4, "volt", "V9002", "60", "当前值60高于阈值:58"),
                 levelCall(3, "temp1", "T1003", "31")},
                "in working mode 5");

    Json::Value identity = parseJson(kLevelSettings);
    identity["appSetting"]["b_mode"] = 3;
    identity["thresholdSetting"]["cabinet"]["NMAlarmID"] = "NM-7";
    identity["thresholdSetting"]["cabinet"]["SignalNumber"] = 12;
    device_->alarmLevels_["cabinet"] = 2;
    device_->alarmValues_["cabinet"] = 30.5f;
    const InitSettingRun applied = applySettings(identity);
    ASSERT_FALSE(applied.error);
    EXPECT_THAT(applied.lines,
                ElementsAre("InitSetting 5156 b_mode_:3", "here 1", "here 2", "here cabinet",
                            "tesmar:cabinet:NM-7;T1;12; level:2 value:30.5", "here rectifier",
                            "5156 NMAlarmID is missing", "5156 SignalNumber is missing",
                            "tesmar:rectifier:;V9;; level:0 value:0"));
    EXPECT_THAT(host_.described(), ElementsAre("InitSetting()"));

    // The readings still raise every level they raised, but nothing evaluates them now.
    for (int round = 1; round <= 2; ++round) {
        expectRound({}, "working mode 3, round " + std::to_string(round));
    }
}

}  // namespace
