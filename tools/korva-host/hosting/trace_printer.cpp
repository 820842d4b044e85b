#include "tools/korva-host/hosting/trace_printer.h"

#include <iostream>

#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/text/json_text.h"

namespace korvahost {

namespace {

// Each argument appended to the line as JSON.
struct ArgText {
    std::string& line;
    void operator()(bool value) const { line.append(value ? "true" : "false"); }
    void operator()(std::int64_t value) const { line.append(std::to_string(value)); }
    void operator()(float value) const { line.append(jsonFloat(value)); }
    void operator()(const std::string& value) const { appendJsonString(line, value); }
    void operator()(const std::vector<std::int64_t>& values) const
    {
        line.push_back('[');
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) line.push_back(',');
            line.append(std::to_string(values[i]));
        }
        line.push_back(']');
    }
};

}  // namespace

std::string traceLine(const standin::HostCall& call)
{
    std::string line = "{\"call\":";
    appendJsonString(line, call.name);
    line.append(",\"args\":[");
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i) line.push_back(',');
        std::visit(ArgText{line}, call.args[i]);
    }
    return line.append("]}");
}

TracePrinter::TracePrinter()
{
    standin::setHostObserver(this);
}

TracePrinter::~TracePrinter()
{
    standin::setHostObserver(nullptr);
}

// No flush per line: the plug-in's own lines, which go between these in the same buffer, flush it
// (one every round), and so does the end of the command.
void TracePrinter::onHostCall(const standin::HostCall& call)
{
    std::string line = traceLine(call);
    write(line);
}

// CheckThresholdBool(level, signal, alarm id, reading text, message, state, flag), the line
// written as traceLine writes its HostCall, without making one.
void TracePrinter::onThresholdState(const SMDVDevice*, const standin::ThresholdState& state)
{
    std::string& line = line_;
    line.assign("{\"call\":\"CheckThresholdBool\",\"args\":[");
    line.append(std::to_string(state.level)).push_back(',');
    for (const std::string* text :
         {&state.signal, &state.alarmId, &state.valueText, &state.message}) {
        appendJsonString(line, *text);
        line.push_back(',');
    }
    line.append(state.state ? "true," : "false,").append(std::to_string(state.flag)).append("]}");
    write(line);
}

void TracePrinter::write(std::string& line)
{
    line.push_back('\n');
    hostOutput().write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace korvahost
