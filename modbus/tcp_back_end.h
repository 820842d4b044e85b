#pragma once
// Modbus TCP to a gateway, "HOST:PORT" or "[IPv6]:PORT" (modbus/gateway_address.h). Its replies are
// read in the shape of RTU frames, so that the rest of the line reads both alike; the gateway's
// network carries no characters at a rate, so frames take no wire time and have no gap between
// them.
//
// Each request carries a transaction id of its own: libmodbus's raw requests all carry 0, so
// the request's header is written here, and the reply is told by the id its header echoes.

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
    // The MBAP header (transaction id, protocol id 0, length, unit id) before the function and
    // data, written to the connection whole.
    int send(modbus_t* context, const std::vector<std::uint8_t>& request,
             std::uint16_t transaction) const override;
    // Without the MBAP header's transaction, protocol and length words before the unit id, and
    // with two bytes where an RTU frame's CRC stands; the transaction id kept, and a protocol
    // id other than 0 or a length that is not the message's named as its header fault.
    Frame frameOf(const std::uint8_t* message, int length) const override;
    // libmodbus passes every unit id on TCP: never called.
    Frame otherSlaveFrame(const std::uint8_t* message) const override;

private:
    LineOptions options_;
    std::string host_;
    std::string port_;
};

}  // namespace modbus
