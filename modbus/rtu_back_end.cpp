#include "modbus/rtu_back_end.h"

#include <modbus.h>

#include "modbus/line_speed.h"

namespace modbus {

RtuBackEnd::RtuBackEnd(const LineOptions& options) : options_(options)
{
    if (!isLineBaudRate(options.baud)) {
        throw ModbusLineError("cannot use serial device " + options.device + " at " +
                              std::to_string(options.baud) + " baud: the line can be set to " +
                              lineBaudRatesText());
    }
}

std::string RtuBackEnd::name() const
{
    return "serial device " + options_.device;
}

modbus_t* RtuBackEnd::newContext() const
{
    return modbus_new_rtu(options_.device.c_str(), options_.baud, options_.parity, 8,
                          options_.stopBits);
}

void RtuBackEnd::checkConnected(modbus_t* context) const
{
    if (!lineRunsAt(modbus_get_socket(context), options_.baud)) {
        throw ModbusLineError("cannot set serial device " + options_.device + " to " +
                              std::to_string(options_.baud) + " baud");
    }
    if (!lineHasStopBits(modbus_get_socket(context), options_.stopBits)) {
        throw ModbusLineError("cannot set serial device " + options_.device + " to " +
                              std::to_string(options_.stopBits) + " stop bits");
    }
}

FrameTiming RtuBackEnd::timing() const
{
    return frameTiming(characterTime(options_.format()), frameGap(options_.format()),
                       options_.timeoutMs, options_.repliesTakeWireTime);
}

Frame RtuBackEnd::frameOf(const std::uint8_t* message, int length) const
{
    Frame frame;
    frame.kind = FrameKind::Complete;
    frame.bytes.assign(message, message + length);
    return frame;
}

}  // namespace modbus
