#pragma once
// Modbus TCP to a gateway, "HOST:PORT" or "[IPv6]:PORT" (modbus/gateway_address.h). Its replies are
// read in the shape of RTU frames, so that the rest of the line reads both alike; the gateway's
// network carries no characters at a rate, so frames take no wire time and have no gap between
// them.

#include "modbus/back_end.h"

namespace modbus {

class TcpBackEnd : public BackEnd {
public:
    explicit TcpBackEnd(const LineOptions& options);

    std::string name() const override;
    modbus_t* newContext() const override;
    void checkConnected(modbus_t* context) const override;
    std::string whyNotConnected(int error) const override;
    FrameTiming timing() const override;
    // Without the MBAP header's transaction, protocol and length words before the unit id, and
    // with two bytes where an RTU frame's CRC stands (libmodbus checked the message).
    Frame frameOf(const std::uint8_t* message, int length) const override;

private:
    LineOptions options_;
    std::string host_;
    std::string port_;
};

}  // namespace modbus
