// korva-host test on any test file: the text read as `korva-host test` reads a file (its bounds,
// the YAML, every key, series, time and expectation), against the fixtures of a scratch folder
// (the example sites' settings as mode5.json and mode1.json, mode 1's signal map in ini/, a
// recording as readings.csv). A file it refuses is korvahost::TestFileError naming its place:
// an expected outcome; any other exception is a fault. The tests of a file it reads are run on
// the loaded plug-in (up to a bounded number of rounds) and reported as JUnit XML.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "tools/korva-host/suite/junit_report.h"
#include "tools/korva-host/suite/suite_file.h"
#include "tools/korva-host/suite/suite_run.h"

namespace {

const char kMode5[] = R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": {
  "cabinetTemperature": {"SignalName": "temp1", "ID": "ALMTEMP",
    "UpValue": "30", "UpReconverValue": "28", "UpAlarmLevel": "2",
    "Up2Value": "35", "Up2ReconverValue": "33", "Up2AlarmLevel": "1",
    "LowValue": "5", "LowReconverValue": "7", "LowAlarmLevel": "3"},
  "cabinetHumidity": {"SignalName": "hum1", "ID": "ALMHUMI",
    "UpValue": "47", "UpReconverValue": "45", "UpAlarmLevel": "3"}}})";

const char kMode1[] = R"({"appSetting": {"b_mode": "1"}, "aoSettings": {
  "SIGTEMP001": {"absEnabled": true, "absDeadband": 1.0},
  "SIGHUMI001": {"pctEnabled": true, "pctDeadband": 2.0},
  "SIGVOLT001": {"periodEnabled": true, "periodMinutes": 15}}})";

const char kSignalMap[] =
    "[AI]\ntemp1=SIGTEMP001,Cabinet temperature\n"
    "hum1=SIGHUMI001,Cabinet humidity\nvolt1=SIGVOLT001,Mains voltage\n";

const char kRecording[] =
    "time,temp1,hum1\n2024-03-05 09:00:00,24.5,41.0\n"
    "2024-03-05 09:01:00,31,\"dry\"\n2024-03-05 09:02:00,nan,true\n";

// Rounds run per input at most: the reading is fuzzed, the plug-in's rounds are fuzzed elsewhere.
constexpr std::size_t kMaxRunRounds = 2000;

void Write(const std::string& path, const std::string& text)
{
    korvafuzz::WriteFile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvafuzz::SetUpProcess();
    Write("mode5.json", kMode5);
    Write("mode1.json", kMode1);
    Write("ini/korva_f.ini", kSignalMap);
    Write("readings.csv", kRecording);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    korvahost::TestFile file;
    try {
        file = korvahost::readTestText(text, "fuzz.test.yaml", {0, "korva_f"});
    } catch (const korvahost::TestFileError& e) {
        if (std::string(e.what()).empty()) korvafuzz::Fault("a refusal without a message");
        return 0;
    } catch (const std::exception& e) {
        korvafuzz::Fault(std::string("the test file reader threw ") + e.what());
    }
    std::size_t rounds = 0;
    for (const korvahost::TestCase& test : file.tests) {
        if (test.rounds.empty()) korvafuzz::Fault("test \"" + test.name + "\" has no round");
        for (const auto& [round, expectation] : test.expected) {
            if (round < 1 || static_cast<std::size_t>(round) > test.rounds.size()) {
                korvafuzz::Fault("an expectation of round " + std::to_string(round) +
                                 " outside the test's rounds");
            }
        }
        rounds += test.rounds.size();
    }
    if (!file.checkErrors.empty() || rounds > kMaxRunRounds) return 0;
    std::vector<korvahost::TestReport> reports;
    for (const korvahost::TestCase& test : file.tests) {
        const korvahost::TestOutcome outcome = korvahost::runTest(KORVA_F_PLUGIN_PATH, file, test);
        korvahost::TestReport report;
        report.file = file.path;
        report.name = test.name;
        report.result = outcome.passed() ? korvahost::TestReport::Result::Passed
                                         : korvahost::TestReport::Result::Failed;
        for (const korvahost::RoundDifference& difference : outcome.differences) {
            for (const std::string& line : difference.explanation) report.details += line + "\n";
        }
        reports.push_back(report);
    }
    korvahost::writeJunitReport("report.xml", reports);
    return 0;
}
