// "modbusSetting": the requests of one polling round, as the stand-in host plans them, and what
// they cost on the line at the configured baud rate and parity.

#include <cstdio>
#include <string>

#include "host/standin/register_reads.h"
#include "tools/korva-host/check/settings_check_parts.h"

namespace korvahost::check {

namespace {

// A character is a start bit, 8 data bits, the parity bit if any and 1 stop bit.
int bitsPerCharacter(char parity)
{
    return parity == 'N' ? 10 : 11;
}

std::string milliseconds(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

}  // namespace

void checkRequestPlan(const standin::ModbusSettings& modbus, Checker& checker)
{
    const std::string place = checker.inSettings("modbusSetting");
    const auto requests = standin::planReads(modbus.registers, modbus.maxGap);
    int bytesOut = 0;
    int bytesBack = 0;
    double characters = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const standin::WireCost cost = standin::wireCost(requests[i].count);
        bytesOut += cost.requestBytes;
        bytesBack += cost.replyBytes;
        characters += cost.characters();
        checker.note(place, "request " + std::to_string(i + 1) + ": " + requests[i].describe() +
                                ", " + std::to_string(cost.requestBytes) + " bytes out, " +
                                std::to_string(cost.replyBytes) + " back");
    }
    const int bits = bitsPerCharacter(modbus.parity);
    const double ms = characters * bits * 1000.0 / modbus.baud;
    checker.note(
        place, "wire time per round: " + milliseconds(ms) + " at " + std::to_string(modbus.baud) +
                   " baud, 8" + modbus.parity + "1 (" + std::to_string(bits) +
                   " bits a character): " + std::to_string(bytesOut) + " bytes out, " +
                   std::to_string(bytesBack) + " back and " + std::to_string(2 * requests.size()) +
                   " gaps of 3.5 characters, without the device's time to answer");
}

}  // namespace korvahost::check
