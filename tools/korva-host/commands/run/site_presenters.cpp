/*
 * Turns what happens to one device of a site into JSON lines on the host output, while its notes
 * go to standard error as text. Each JSON line passes through record(), which puts the device's
 * name into an object built elsewhere.
 */
#include "tools/korva-host/commands/run/site_presenters.h"

#include <iostream>
#include <mutex>

#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/hosting/trace_printer.h"
#include "tools/korva-host/io/whole_lines.h"
#include "tools/korva-host/text/json_text.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

DeviceTrace::DeviceTrace(const std::string& device) : device_(device) {}

void DeviceTrace::record(const std::string& object)
{
    // substr(1) drops the object's opening brace, so `object` must start with one and hold a
    // member: {"step":"round"} from device A becomes {"device":"A","step":"round"}.
    hostOutput() << "{\"device\":" << jsonString(device_) << "," << object.substr(1) << std::endl;
}

void DeviceTrace::onHostCall(const standin::HostCall& call)
{
    record(traceLine(call));
}

void DeviceTrace::roundEnded(int, const standin::RoundOutcome& outcome)
{
    if (outcome.completed) {
        record("{\"step\":\"round\"}");
        return;
    }
    std::string failures;
    for (const auto& failure : outcome.failures) {
        failures += (failures.empty() ? "" : "; ") + failure;
    }
    record("{\"step\":\"round\",\"error\":" + jsonString(failures) + "}");
}

void DeviceTrace::writeDone(const IoctlOutcome& command, const WriteResult&)
{
    record(ioctlLine(command));
}

void DeviceTrace::statusDone(const IoctlOutcome& command, int)
{
    record(ioctlLine(command));
}

void DeviceTrace::jsonDone(const IoctlOutcome& command, const std::string&)
{
    record(ioctlLine(command));
}

void DeviceTrace::note(const std::string& text)
{
    const std::string line = "korva-host: " + readableText(device_ + ": " + text) + "\n";
    // Devices report from several threads; the line is built before the lock, which then covers
    // only the write.
    std::lock_guard<std::recursive_mutex> lock(outputLinesMutex());
    std::cerr << line << std::flush;
}

}  // namespace korvahost
