// The settings object: any JSON the host could hand to InitSetting, in every working mode.
// Input: one byte choosing the working mode the device is in beforehand (its value modulo 4
// picks 1, 3, 5 or 0, which is none of them), then JSON text, read leniently (comments, NaN and
// Infinity allowed); the settings may change the mode themselves. Their member "readings", if
// any, becomes the device's JSON data, whatever its kind. Then two rounds complete, the data
// is read out and a value is asked for. In working mode 1 the device finds ini/5156.yaml with
// the AI keys a, b and c, whose readings the host offers for change reports under all three
// criteria.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <json/reader.h>

#include "fuzz/fuzz_device.h"

namespace {

const char kSignalMap[] =
    "AI:\n"
    "  a: SIGAAAAAAAA1,Signal a\n"
    "  b: SIGBBBBBBBB2,Signal b\n"
    "  c: SHORT,Signal c\n"
    "ALARM:\n"
    "  d: ALMDDDD,Door\n";

bool ParseLeniently(const char* begin, const char* end, Json::Value& value)
{
    Json::CharReaderBuilder builder;
    builder["allowSpecialFloats"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(begin, end, &value, &errors);
    } catch (const Json::Exception&) {
        return false;  // nested beyond the reader's limit
    }
}

// Settings the host keeps for the AI signals: an own one for a, one under b's derived id that
// the device copies, none for c.
void PresetReportSettings(SPModbus& device)
{
    SMDVDevice::BAOSetting absolute;
    absolute.absEnabled = true;
    absolute.absDeadband = 1.0f;
    device.aoSettings_["SIGAAAAAAAA1"] = absolute;
    SMDVDevice::BAOSetting percentAndPeriod;
    percentAndPeriod.pctEnabled = true;
    percentAndPeriod.pctDeadband = 10.0f;
    percentAndPeriod.periodEnabled = true;
    percentAndPeriod.periodMinutes = 1.0f;
    device.aoSettings_["SIG6BBBB1BB2"] = percentAndPeriod;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvafuzz::SetUpProcess();
    korvafuzz::WriteFile("ini/5156.yaml", reinterpret_cast<const std::uint8_t*>(kSignalMap),
                         sizeof kSignalMap - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int kModes[] = {1, 3, 5, 0};
    if (size == 0) {
        return -1;
    }
    Json::Value settings;
    const char* text = reinterpret_cast<const char*>(data);
    if (!ParseLeniently(text + 1, text + size, settings)) {
        return -1;  // not JSON: nothing the host would hand over
    }

    korvafuzz::Device device = korvafuzz::NewDevice();
    PresetReportSettings(*device);
    korvafuzz::ApplySettings(*device, korvafuzz::ModeSettings(kModes[data[0] % 4]));
    korvafuzz::ApplySettings(*device, settings);
    if (settings.isObject() && settings.isMember("readings")) {
        korvafuzz::JsonData(*device) = settings["readings"];
    }
    device->RoundDone();
    device->RoundDone();
    korvafuzz::ReadJsonText(*device);
    korvafuzz::CheckValueQueryRefuses(*device);
    return 0;
}
