#pragma once
// Modbus RTU on a serial device: 8 data bits, the line's parity and 1 or 2 stop bits, at one of
// the rates the line can be set to (line_speed.h); rate and stop bits are read back once the
// device is open.

#include "modbus/back_end.h"

namespace modbus {

class RtuBackEnd : public BackEnd {
public:
    // Throws ModbusLineError for a rate the serial line cannot be set to.
    explicit RtuBackEnd(const LineOptions& options);

    std::string name() const override;
    modbus_t* newContext() const override;
    void checkConnected(modbus_t* context) const override;
    FrameTiming timing() const override;
    // libmodbus frames the request and adds its CRC; RTU carries no transaction id.
    int send(modbus_t* context, const std::vector<std::uint8_t>& request,
             std::uint16_t transaction) const override;
    Frame frameOf(const std::uint8_t* message, int length) const override;
    // libmodbus read the frame by its function code, as it reads its own slave's: the same
    // length, and the CRC checked here (Boost's CRC-16 in Modbus's parameters).
    Frame otherSlaveFrame(const std::uint8_t* message) const override;

private:
    LineOptions options_;
};

}  // namespace modbus
