// Recorded readings: any text as the CSV file of replay --readings, read row by row and replayed
// against a device in working mode 5 whose levels watch the keys a and b. A row the reader
// refuses ends the replay with korvahost::ScriptError naming its row: an expected outcome.
// Every round's readings must be what the host stores: numbers a float holds, booleans, texts,
// or null; or a NaN or an infinity for a failed read, which the replay completes as the host
// does (the key taken out, no RoundDone).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "fuzz/fuzz_device.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/steps/readings_csv.h"
#include "tools/korva-host/steps/step_replay.h"
#include "tools/korva-host/text/json_text.h"

namespace {

const char kSettings[] = R"({"appSetting": {"b_mode": 5}, "thresholdSetting": {
    "ta": {"SignalName": "a", "ID": "ALMA", "UpValue": "30", "UpReconverValue": "28",
           "UpAlarmLevel": "2"},
    "tb": {"SignalName": "b", "ID": "ALMB", "LowValue": "5", "LowReconverValue": "7",
           "LowAlarmLevel": "3"}}})";

Json::Value Settings()
{
    Json::CharReaderBuilder builder;
    Json::Value settings;
    std::string problem;
    if (!korvahost::parseJsonText(builder, kSettings, settings, problem)) {
        korvafuzz::Fault("the settings do not parse: " + problem);
    }
    return settings;
}

// The reader's steps, checked on their way to the replay.
class CheckedSteps : public korvahost::StepSource {
public:
    explicit CheckedSteps(korvahost::ReadingsCsv& csv) : csv_(csv) {}
    bool next(korvahost::ScriptStep& step) override
    {
        if (!csv_.next(step)) return false;
        if (step.name != "round") return true;
        for (const auto& reading : step.args) {
            const bool number = reading.isDouble() && std::isfinite(reading.asDouble()) &&
                                std::fabs(reading.asDouble()) <=
                                    static_cast<double>(std::numeric_limits<float>::max()) * 1.01;
            const bool failedRead = reading.isDouble() && !std::isfinite(reading.asDouble());
            if (!reading.isNull() && !number && !failedRead && !reading.isBool() &&
                !reading.isString()) {
                korvafuzz::Fault("a round was given the reading " + reading.toStyledString());
            }
        }
        return true;
    }
    korvahost::ScriptError error(const korvahost::ScriptStep& step,
                                 const std::string& reason) const override
    {
        return csv_.error(step, reason);
    }

private:
    korvahost::ReadingsCsv& csv_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvafuzz::SetUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Json::Value kSettings = Settings();
    std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
    try {
        korvahost::ReadingsCsv csv(file, "fuzz.csv", kSettings, {});
        CheckedSteps steps(csv);
        korvahost::HostedDevice hosted(KORVA_F_PLUGIN_PATH);
        korvahost::ReplayViews views;
        korvahost::Replay(hosted, steps, views).run(steps);
    } catch (const korvahost::ScriptError&) {
        // a row or a header the reader refuses: the replay stops there, as it should
    }
    return 0;
}
