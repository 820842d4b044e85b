#include "tools/korva-host/hosting/trace_printer.h"

#include <iostream>

#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/text/json_text.h"

namespace korvahost {

namespace {

struct ArgText {
    std::string operator()(bool value) const { return value ? "true" : "false"; }
    std::string operator()(std::int64_t value) const { return std::to_string(value); }
    std::string operator()(float value) const { return jsonFloat(value); }
    std::string operator()(const std::string& value) const { return jsonString(value); }
    std::string operator()(const std::vector<std::int64_t>& values) const
    {
        std::string text = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            text += (i ? "," : "") + std::to_string(values[i]);
        }
        return text + "]";
    }
};

}  // namespace

std::string traceLine(const standin::HostCall& call)
{
    std::string line = "{\"call\":" + jsonString(call.name) + ",\"args\":[";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        line += (i ? "," : "") + std::visit(ArgText{}, call.args[i]);
    }
    return line + "]}";
}

TracePrinter::TracePrinter()
{
    standin::setHostObserver(this);
}

TracePrinter::~TracePrinter()
{
    standin::setHostObserver(nullptr);
}

void TracePrinter::onHostCall(const standin::HostCall& call)
{
    hostOutput() << traceLine(call) << std::endl;
}

}  // namespace korvahost
