#pragma once
// Reads a replay script: JSON Lines, one step per line, each a JSON object with exactly one
// key (the step's name). Blank lines and lines starting with # are skipped.

#include <istream>
#include <string>

#include "tools/korva-host/steps/step_source.h"

namespace korvahost {

class ScriptReader : public StepSource {
public:
    // sourceName names the script in messages ("-" reads as "standard input").
    ScriptReader(std::istream& in, std::string sourceName);

    // The next step, or false at the end. Throws ScriptError for a line that is not one JSON
    // object with exactly one key, holds a NUL byte or is longer than kMaxScriptLineBytes.
    bool next(ScriptStep& step) override;

    // A ScriptError for a step whose arguments are wrong, naming its line.
    ScriptError error(const ScriptStep& step, const std::string& reason) const override;

private:
    std::istream& in_;
    std::string sourceName_;
    int lineNumber_ = 0;
};

}  // namespace korvahost
