/*
 * Turns a text stream into replay steps, one per line that is neither blank nor a comment. next
 * screens each line for length and NUL bytes before it parses it, and error puts the source and
 * line number before each complaint. Skipped lines are counted too, so the numbers match the file.
 * The stream is held by reference and must outlive the reader.
 */
#include "tools/korva-host/commands/replay/script_reader.h"

#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/text/json_text.h"

namespace korvahost {

namespace {

bool skipped(const std::string& line)
{
    // A line holding only a carriage return counts as blank, and a # may be indented.
    const auto first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line[first] == '#';
}

Json::Value parseStrict(const std::string& line, std::string& problem)
{
    // Strict mode also refuses a repeated key, which the count of keys in next could not see:
    // {"round":1,"round":2} would otherwise arrive as one key.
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
    for (;;) {
        const LineRead read = readBoundedLine(in_, line, kMaxScriptLineBytes);
        if (read == LineRead::kEnd) {
            break;
        }
        ++lineNumber_;
        // Clears the arguments of the previous step; the line number is set before any check
        // because error reads it from the step.
        step = ScriptStep{};
        step.line = lineNumber_;
        if (read == LineRead::kTooLong) {
            throw error(step, "longer than " + std::to_string(kMaxScriptLineBytes) +
                                  " bytes, the most a script line may hold");
        }
        // Comes before the skipping, so a NUL byte is refused even in a comment.
        if (const std::size_t column = nulColumn(line)) {
            throw error(step, "a NUL byte at column " + std::to_string(column) +
                                  ": the step would end there and the rest be dropped");
        }
        if (skipped(line)) {
            continue;
        }
        std::string problem;
        const Json::Value value = parseStrict(line, problem);
        if (!problem.empty()) {
            throw error(step, "not valid JSON: " + problem);
        }
        // The type is tested first because an array such as [1] has size 1 as well.
        if (!value.isObject() || value.size() != 1) {
            throw error(step, "a step is a JSON object with exactly one key");
        }
        step.name = value.begin().name();
        step.args = *value.begin();
        return true;
    }
    // A failed read may end the loop just as the end of the file does; only the stream's bad state
    // tells a script cut short from a finished one.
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
