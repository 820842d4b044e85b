#pragma once
// A Modbus TCP gateway's address as every option and file gives it: HOST[:PORT], an IPv6
// address in brackets ([::1] or [::1]:1502), the port 502 unless given. A bare IPv6 address
// (::1) is refused: its last group would be taken for the port.

#include <string>

namespace modbus {

// The Modbus TCP port a gateway address without one is given.
constexpr int kModbusTcpPort = 502;

struct GatewayAddress {
    std::string host;  // a name, an IPv4 address or an IPv6 address without its brackets
    int port = kModbusTcpPort;

    // "HOST:PORT", or "[HOST]:PORT" for an IPv6 address: how messages name the gateway.
    std::string text() const;
};

// Throws std::invalid_argument saying what is wrong with the text.
GatewayAddress parseGatewayAddress(const std::string& text);

}  // namespace modbus
