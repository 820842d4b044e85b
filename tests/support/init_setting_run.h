#pragma once
// One call of a device's InitSetting with its log lines and whatever error left it.

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "device/korva_f.h"
#include "tests/support/stdout_capture.h"

namespace testsupport {

struct InitSettingRun {
    std::vector<std::string> lines;
    std::exception_ptr error;  // null when InitSetting returned
    int result = 0;
};

inline InitSettingRun runInitSetting(korva_f& device, const Json::Value& settings)
{
    InitSettingRun run;
    StdoutCapture capture;
    try {
        run.result = device.InitSetting(settings);
    } catch (...) {
        run.error = std::current_exception();
    }
    run.lines = capture.lines();
    return run;
}

// Whether the error is an E (or derived from it).
template <typename E>
bool raised(const std::exception_ptr& error)
{
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Settings as the host would hand them over, from JSON text.
inline Json::Value parseJson(const std::string& text)
{
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        throw std::invalid_argument("bad JSON in test: " + errors + " in " + text);
    }
    return value;
}

}  // namespace testsupport
