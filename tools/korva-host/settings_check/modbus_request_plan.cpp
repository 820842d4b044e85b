// "modbusSetting": the requests of one polling round, as the stand-in host plans them, and what
// they cost on the line at the configured baud rate and parity.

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

}  // namespace

RequestPlan requestPlan(const modbus::ModbusSettings& modbus)
{
    RequestPlan plan;
    double characters = 0;
    for (const modbus::ReadRequest& request : modbus::planReads(modbus.registers, modbus.maxGap)) {
        const modbus::WireCost cost = modbus::wireCost(request);
        plan.requests.push_back({request.describe(), cost.requestBytes, cost.replyBytes});
        plan.bytesOut += cost.requestBytes;
        plan.bytesBack += cost.replyBytes;
        characters += cost.characters();
    }
    plan.bitsPerCharacter = modbus.parity == 'N' ? 10 : 11;
    plan.wireMs = characters * plan.bitsPerCharacter * 1000.0 / modbus.baud;
    return plan;
}

std::string wireTimeText(const RequestPlan& plan, const modbus::ModbusSettings& modbus)
{
    return "wire time per round: " + milliseconds(plan.wireMs) + " at " +
           std::to_string(modbus.baud) + " baud, 8" + modbus.parity + "1 (" +
           std::to_string(plan.bitsPerCharacter) +
           " bits a character): " + std::to_string(plan.bytesOut) + " bytes out, " +
           std::to_string(plan.bytesBack) + " back and " +
           std::to_string(2 * plan.requests.size()) +
           " gaps of 3.5 characters, without the device's time to answer";
}

}  // namespace korvahost

namespace korvahost::check {

void checkRequestPlan(const modbus::ModbusSettings& modbus, Checker& checker)
{
    const std::string place = checker.inSettings(settings_key::kModbusSetting);
    const RequestPlan plan = requestPlan(modbus);
    for (std::size_t i = 0; i < plan.requests.size(); ++i) {
        const PlannedRequest& request = plan.requests[i];
        checker.note(place, "request " + std::to_string(i + 1) + ": " + request.what + ", " +
                                std::to_string(request.bytesOut) + " bytes out, " +
                                std::to_string(request.bytesBack) + " back");
    }
    checker.note(place, wireTimeText(plan, modbus));
}

}  // namespace korvahost::check
