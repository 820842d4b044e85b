/*
 * Drives a serial device through a libmodbus context and turns the messages read from it into
 * Frame values. The constructor keeps a copy of the options, from which the context, the checks
 * and the timing are derived. checkConnected looks at the open port's descriptor, so it belongs
 * after the context has been connected. Sending reports 0 or an errno value instead of throwing.
 */
#include "modbus/rtu_back_end.h"

#include <cerrno>

#include <modbus.h>
#include <boost/crc.hpp>

#include "modbus/line_speed.h"

namespace modbus {

namespace {

// The length libmodbus reads a reply frame to, from its function code (and a read's byte
// count); 0 for a function whose length it does not know.
std::size_t replyFrameLength(const std::uint8_t* message)
{
    const std::uint8_t function = message[1];
    if ((function & 0x80) != 0) {
        // Slave, function, exception code and two CRC bytes.
        return 5;
    }
    switch (function) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
            // Slave, function, byte count, data and CRC: a reply carrying two registers has byte
            // count 4 and is 9 bytes long.
            return 5 + std::size_t{message[2]};
        case 0x05:
        case 0x06:
        case 0x0f:
        case 0x10:
            // A write's reply is slave, function, two words and the CRC, whatever the number of
            // values written.
            return 8;
        default:
            return 0;
    }
}

bool crcHolds(const std::uint8_t* frame, std::size_t length)
{
    // CRC-16/MODBUS: polynomial 0x8005, reflected, initial value 0xffff; low byte first.
    boost::crc_optimal<16, 0x8005, 0xffff, 0, true, true> crc;
    // The CRC does not cover itself. The length must be at least 2, or the unsigned subtraction
    // wraps.
    crc.process_bytes(frame, length - 2);
    const unsigned sum = crc.checksum();
    return frame[length - 2] == (sum & 0xff) && frame[length - 1] == (sum >> 8);
}

}  // namespace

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

int RtuBackEnd::send(modbus_t* context, const std::vector<std::uint8_t>& request,
                     std::uint16_t) const
{
    if (modbus_send_raw_request(context, request.data(), static_cast<int>(request.size())) >= 0) {
        return 0;
    }
    // libmodbus leaves the cause in errno, which is read before another call can change it.
    return errno;
}

Frame RtuBackEnd::frameOf(const std::uint8_t* message, int length) const
{
    Frame frame;
    frame.kind = FrameKind::Complete;
    frame.bytes.assign(message, message + length);
    return frame;
}

Frame RtuBackEnd::otherSlaveFrame(const std::uint8_t* message) const
{
    Frame frame;
    frame.error = EMBBADCRC;
    const std::size_t length = replyFrameLength(message);
    // An unknown function gives length 0, so the length test has to come before crcHolds. Such a
    // frame, like one whose CRC fails, goes back with EMBBADCRC and no bytes filled in.
    if (length >= 5 && crcHolds(message, length)) {
        frame.kind = FrameKind::Complete;
        frame.error = 0;
        frame.bytes.assign(message, message + length);
    }
    return frame;
}

}  // namespace modbus
