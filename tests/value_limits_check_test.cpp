// korva-host check on numbers that do not fit what reads them: a register's "scale" and
// "offset", and the host-side "aoSettings". One table of fixtures with the finding each must
// give; then what the loaded plug-in really does with such analog-report settings, which is
// what the findings say.

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/standin/host_recorder.h"
#include "tests/support/device_probe.h"
#include "tests/support/findings_text.h"
#include "tests/support/init_setting_run.h"
#include "tests/support/json_readings.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/test_cases.h"
#include "tools/korva-host/settings_check/settings_check.h"

using korvahost::Finding;
using korvahost::Severity;

namespace {

struct LimitCase : testsupport::NamedCase {
    std::string settings;
    std::vector<Finding> expected;  // the findings about values, in order; none for fine ones
};

std::string withRegister(const std::string& entry)
{
    return R"({"appSetting": {"b_mode": 1}, "modbusSetting": {"registers": [)" + entry + "]}}";
}
std::string withReport(const std::string& fields)
{
    return R"({"appSetting": {"b_mode": 1}, "aoSettings": {"SIGTEMP001": {)" + fields + "}}}";
}

const std::string kFailedRead =
    "korva-host takes each such reading as a failed read of this register: that round is not "
    "completed and the key is left out of the JSON data";
const std::string kEveryRound = "every round is reported";

const LimitCase kCases[] = {
    {"FineValues",
     withRegister(R"({"key": "t", "address": 0, "type": "s16", "scale": -0.1, "offset": -40},
                     {"key": "v", "address": 1, "type": "f32", "scale": 1e30})"),
     {}},
    {"FineReport",
     withReport(R"("absDeadband": 0, "pctDeadband": 0, "periodMinutes": 0, "lastValue": -1e38)"),
     {}},
    {"OffsetBeyondAFloat",
     withRegister(R"({"key": "t", "address": 0, "offset": 1e39})"),
     {{Severity::Error, "s.json modbusSetting.registers[0] (\"t\").offset",
       "1e+39 is beyond a single-precision float, and so is every reading: " + kFailedRead}}},
    {"ScaleBeyondAFloat",
     withRegister(R"({"key": "t", "address": 0, "scale": -3.5e38})"),
     {{Severity::Error, "s.json modbusSetting.registers[0] (\"t\").scale",
       "-3.5e+38 is beyond a single-precision float, and so is the reading of every raw value "
       "but 0: " +
           kFailedRead}}},
    // Each is a float, but the largest raw values of a u32 register are taken past one.
    {"ScaleTakesTheRegistersRangeBeyondAFloat",
     withRegister(R"({"key": "t", "address": 0, "type": "u32", "scale": 1e30, "offset": 5})"),
     {{Severity::Warning, "s.json modbusSetting.registers[0] (\"t\").scale",
       "with offset 5, the register's raw values read as far as 4.294967295e+39, beyond a "
       "single-precision float: " +
           kFailedRead}}},
    {"NegativeDeadbandsAndPeriod",
     withReport(R"("absDeadband": -0.5, "pctDeadband": -2, "periodMinutes": -1)"),
     {{Severity::Error, "s.json aoSettings.SIGTEMP001.absDeadband",
       "-0.5: a negative absolute deadband fires on every reading, an unchanged one too: " +
           kEveryRound},
      {Severity::Error, "s.json aoSettings.SIGTEMP001.pctDeadband",
       "-2: the plug-in takes the band between its two bounds, so a negative percentage deadband "
       "works as its size: write it without the sign"},
      {Severity::Error, "s.json aoSettings.SIGTEMP001.periodMinutes",
       "-1: a negative period fires on every reading: " + kEveryRound}}},
    {"ReportNumbersBeyondAFloat",
     withReport(R"("absDeadband": 1e39, "pctDeadband": 1e39, "lastValue": -1e39)"),
     {{Severity::Error, "s.json aoSettings.SIGTEMP001.absDeadband",
       "1e+39 is beyond a single-precision float: korva-host stores it as an infinity, and the "
       "absolute deadband never fires"},
      {Severity::Error, "s.json aoSettings.SIGTEMP001.pctDeadband",
       "1e+39 is beyond a single-precision float: korva-host stores it as an infinity, and the "
       "percentage deadband never fires"},
      {Severity::Error, "s.json aoSettings.SIGTEMP001.lastValue",
       "-1e+39 is beyond a single-precision float: korva-host stores it as an infinity, and "
       "every reading differs from it: the first one is always reported"}}},
    // A float as minutes, but not as the seconds the plug-in compares.
    {"PeriodBeyondAFloatInSeconds",
     withReport(R"("periodMinutes": 1e37)"),
     {{Severity::Error, "s.json aoSettings.SIGTEMP001.periodMinutes",
       "1e+37 minutes are beyond a single-precision float in seconds: the plug-in's period "
       "never fires"}}},
};

// Only the findings of the value rules: the places they name.
bool aboutValues(const Finding& finding)
{
    static const char* const kFields[] = {".scale",       ".offset",        ".absDeadband",
                                          ".pctDeadband", ".periodMinutes", ".lastValue"};
    return std::any_of(std::begin(kFields), std::end(kFields), [&](const char* field) {
        const std::string suffix = field;
        return finding.place.size() >= suffix.size() &&
               finding.place.compare(finding.place.size() - suffix.size(), suffix.size(), suffix) ==
                   0;
    });
}

using testsupport::listed;

class ValueLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ValueLimits, GiveTheirFindings)
{
    const LimitCase& c = GetParam();
    korvahost::CheckContext context;
    context.settingsName = "s.json";
    context.deviceType = "korva_f";
    const auto result = korvahost::checkSettings(testsupport::parseJson(c.settings), context);
    std::vector<Finding> found;
    std::copy_if(result.findings.begin(), result.findings.end(), std::back_inserter(found),
                 aboutValues);
    ASSERT_EQ(found.size(), c.expected.size()) << listed(found);
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].severity, c.expected[i].severity) << listed({found[i]});
        EXPECT_EQ(found[i].place, c.expected[i].place);
        EXPECT_EQ(found[i].text, c.expected[i].text);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, ValueLimits, ::testing::ValuesIn(kCases), testsupport::CaseName());

// ---- What the plug-in does with such report settings ----

using Setting = SMDVDevice::BAOSetting;

// Working mode 1, one signal with a reading of 20, and a report setting whose last report was
// a reading of 20 at the current time: an unchanged reading.
class ReportSettingRound : public ::testing::Test {
protected:
    ReportSettingRound()
    {
        DeviceProbe::aiSignals(*device_)["temp1"] = {"SIGTEMP001", "Cabinet temperature"};
        testsupport::readingsOf(*device_)["temp1"] = reading_;
        setting_.lastValue = 20;
        setting_.lastReportTime = static_cast<std::uint32_t>(std::time(nullptr));
    }

    // Gives the device the setting, as korva-host's host state does.
    void use(const Setting& setting) { device_->aoSettings_["SIGTEMP001"] = setting; }

    // Whether a round offers the reading for an analog report.
    bool reported()
    {
        testsupport::readingsOf(*device_)["temp1"] = reading_;
        recorder_.clear();
        testsupport::StdoutCapture quiet;
        device_->RoundDone();
        const auto& calls = recorder_.calls();
        return std::any_of(calls.begin(), calls.end(),
                           [](const auto& call) { return call.name == "CheckAOReport"; });
    }

    testsupport::DevicePtr device_ = testsupport::makeDevice();
    standin::HostRecorder recorder_;
    Setting setting_;
    double reading_ = 20;
};

// Each setting starts from a report of 20 made now; the reading is 20 again.
TEST_F(ReportSettingRound, NegativeAbsoluteDeadbandAndPeriodFireOnAnUnchangedReading)
{
    use(setting_);
    EXPECT_FALSE(reported()) << "nothing on: no report";
    Setting absolute = setting_;
    absolute.absEnabled = true;
    absolute.absDeadband = -0.5f;
    use(absolute);
    EXPECT_TRUE(reported());
    Setting period = setting_;
    period.periodEnabled = true;
    period.periodMinutes = -1;
    use(period);
    EXPECT_TRUE(reported());
}

TEST_F(ReportSettingRound, NegativePercentageDeadbandWorksAsItsSize)
{
    Setting percent = setting_;
    percent.pctEnabled = true;
    percent.pctDeadband = -2;
    use(percent);
    reading_ = 20.3;  // inside 2 % of 20
    EXPECT_FALSE(reported());
    reading_ = 20.5;
    EXPECT_TRUE(reported());
}

// What korva-host stores for a number beyond a float: an infinity.
TEST_F(ReportSettingRound, DeadbandsAndPeriodBeyondAFloatNeverFire)
{
    const float infinity = std::numeric_limits<float>::infinity();
    reading_ = 3e38;  // as far from the last value as a reading goes
    Setting absolute = setting_;
    absolute.absEnabled = true;
    absolute.absDeadband = infinity;
    use(absolute);
    EXPECT_FALSE(reported());
    Setting percent = setting_;
    percent.pctEnabled = true;
    percent.pctDeadband = infinity;
    use(percent);
    EXPECT_FALSE(reported());
    // The period in seconds: 1e37 minutes are a float, 60 times that is not. The last report
    // was long ago.
    Setting period = setting_;
    period.lastReportTime = 0;
    period.periodEnabled = true;
    period.periodMinutes = 1e37f;
    use(period);
    EXPECT_FALSE(reported());
}

TEST_F(ReportSettingRound, ALastValueBeyondAFloatMakesTheFirstReadingAReport)
{
    Setting absolute = setting_;
    absolute.absEnabled = true;
    absolute.absDeadband = 1000;
    absolute.lastValue = -std::numeric_limits<float>::infinity();
    use(absolute);
    EXPECT_TRUE(reported());
    EXPECT_FALSE(reported()) << "the report made 20 the last value";
}

}  // namespace
