/*
 * Turns a script into steps, one JSON object per line, passing over blank lines and # comments.
 * next() returns false at the end of the input and throws for a line it cannot use.
 */
#include "tools/korva-host/replay/script_reader.h"

#include "tools/korva-host/json_text.h"

namespace korvahost {

namespace {

bool skipped(const std::string& line)
{
    const auto first = line.find_first_not_of(" \t\r");
    // The npos test must come first, since a blank line has no character to look at.
    return first == std::string::npos || line[first] == '#';
}

Json::Value parseStrict(const std::string& line, std::string& problem)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    Json::Value value;
    parseJsonText(builder, line, value, problem);
    return value;
}

}  // namespace

ScriptReader::ScriptReader(std::istream& in, std::string sourceName)
    : in_(in), sourceName_(sourceName == "-" ? "standard input" : std::move(sourceName))
{
}

bool ScriptReader::next(ScriptStep& step)
{
    std::string line;
    while (std::getline(in_, line)) {
        ++lineNumber_;
        if (skipped(line)) {
            continue;
        }
        step = ScriptStep{};
        step.line = lineNumber_;
        std::string problem;
        const Json::Value value = parseStrict(line, problem);
        if (!problem.empty()) {
            throw error(step, "not valid JSON: " + problem);
        }
        // Exactly one member also guarantees that begin() below points at something.
        if (!value.isObject() || value.size() != 1) {
            throw error(step, "a step is a JSON object with exactly one key");
        }
        step.name = value.begin().name();
        step.args = *value.begin();
        return true;
    }
    // getline fails alike at the end and on a read error; only bad() tells a broken input from a
    // finished one.
    if (in_.bad()) {
        throw ScriptError(sourceName_ + ": read error after line " + std::to_string(lineNumber_));
    }
    return false;
}

ScriptError ScriptReader::error(const ScriptStep& step, const std::string& reason) const
{
    return ScriptError(sourceName_ + ":" + std::to_string(step.line) + ": " + reason);
}

}  // namespace korvahost
