// "modbusSetting": the requests of one polling round, as the stand-in host plans them, and what
// they cost on the line at the configured baud rate, parity and stop bits.

#include <chrono>
#include <cstdio>
#include <string>

#include "config/settings_keys.h"
#include "modbus/register_reads.h"
#include "tools/korva-host/settings_check/request_plan.h"
#include "tools/korva-host/settings_check/settings_check_parts.h"

namespace korvahost {

namespace {

std::string milliseconds(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

// "3.5 characters", or above 19200 baud "1.75 ms".
std::string frameGapText(const modbus::SerialFormat& format)
{
    if (!modbus::frameGapIsFixed(format)) return "3.5 characters";
    char text[32];
    // The duration is converted to fractional milliseconds because a gap such as 1.75 ms would
    // lose its fraction in a whole-number count.
    std::snprintf(text, sizeof text, "%.2f ms",
                  std::chrono::duration<double, std::milli>(modbus::frameGap(format)).count());
    return text;
}

}  // namespace

// Plans the reads with the same registers and maxGap as checkModbusSettings, so the requests
// listed here match the number it reports. Byte totals are summed per request, while the wire time
// is worked out once over the whole list in the configured serial format.
RequestPlan requestPlan(const modbus::ModbusSettings& modbus)
{
    RequestPlan plan;
    const std::vector<modbus::ReadRequest> requests =
        modbus::planReads(modbus.registers, modbus.maxGap);
    for (const modbus::ReadRequest& request : requests) {
        const modbus::WireCost cost = modbus::wireCost(request);
        plan.requests.push_back({request.describe(), cost.requestBytes, cost.replyBytes});
        plan.bytesOut += cost.requestBytes;
        plan.bytesBack += cost.replyBytes;
    }
    plan.format = modbus.format();
    plan.wireMs = modbus::wireTimeMs(requests, plan.format);
    return plan;
}

std::string wireTimeText(const RequestPlan& plan)
{
    // Two gaps are counted for each request, so a plan of 3 requests reports 6 gaps. An empty plan
    // reports 0 bytes and 0 gaps.
    return "wire time per round: " + milliseconds(plan.wireMs) + " at " +
           std::to_string(plan.format.baud) + " baud, " + modbus::formatText(plan.format) + " (" +
           std::to_string(modbus::bitsPerCharacter(plan.format)) +
           " bits a character): " + std::to_string(plan.bytesOut) + " bytes out, " +
           std::to_string(plan.bytesBack) + " back and " +
           std::to_string(2 * plan.requests.size()) + " gaps of " + frameGapText(plan.format) +
           ", without the device's time to answer";
}

}  // namespace korvahost

namespace korvahost::check {

// Lists the requests in planned order, numbered from 1, then the cost of the round. Each of these
// notes carries Repeats::RequestPlan, which lets the report fold them under its own table; a note
// added here without it would appear there twice.
void checkRequestPlan(const modbus::ModbusSettings& modbus, Checker& checker)
{
    const std::string place = checker.inSettings(settings_key::kModbusSetting);
    const RequestPlan plan = requestPlan(modbus);
    for (std::size_t i = 0; i < plan.requests.size(); ++i) {
        const PlannedRequest& request = plan.requests[i];
        checker.note(place,
                     "request " + std::to_string(i + 1) + ": " + request.what + ", " +
                         std::to_string(request.bytesOut) + " bytes out, " +
                         std::to_string(request.bytesBack) + " back",
                     Repeats::RequestPlan);
    }
    checker.note(place, wireTimeText(plan), Repeats::RequestPlan);
}

}  // namespace korvahost::check
