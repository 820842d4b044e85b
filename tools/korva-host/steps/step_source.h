#pragma once
// Where a replay's steps come from: a JSON Lines script, or recorded readings (one InitSetting,
// then one round per row).

#include <stdexcept>
#include <string>

#include <json/value.h>

namespace korvahost {

// Input that cannot be run as written; the message names the source and the line.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ScriptStep {
    int line = 0;
    std::string name;
    Json::Value args;
};

class StepSource {
public:
    virtual ~StepSource() = default;
    // The next step, or false at the end. Throws ScriptError for input that is not a step.
    virtual bool next(ScriptStep& step) = 0;
    // A ScriptError for a step whose arguments are wrong, naming its line.
    virtual ScriptError error(const ScriptStep& step, const std::string& reason) const = 0;
};

}  // namespace korvahost
