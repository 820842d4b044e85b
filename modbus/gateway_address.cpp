/*
 * Reads a gateway's address from text and writes it back, with an IPv6 host in brackets so that
 * its colons are not mistaken for the port's. Malformed text throws std::invalid_argument quoting
 * the whole input.
 */
#include "modbus/gateway_address.h"

#include <charconv>
#include <stdexcept>

namespace modbus {

namespace {

int portOf(const std::string& text, const std::string& port)
{
    int number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The end must be reached as well, because from_chars stops without error at the first
    // non-digit, as in "502x".
    if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535) {
        throw std::invalid_argument("\"" + text + "\": the port is a number from 1 to 65535");
    }
    return number;
}

}  // namespace

std::string GatewayAddress::text() const
{
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

GatewayAddress parseGatewayAddress(const std::string& text)
{
    GatewayAddress address;
    std::string rest;
    if (text.compare(0, 1, "[") == 0) {
        const auto close = text.find(']');
        if (close == std::string::npos) {
            throw std::invalid_argument("\"" + text + "\": the IPv6 address's \"]\" is missing");
        }
        address.host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') {
            throw std::invalid_argument("\"" + text + "\": only \":PORT\" may follow \"]\"");
        }
    } else {
        // Two different colon positions mean more than one colon, so the port could not be told
        // from the address.
        if (text.find(':') != text.rfind(':')) {
            throw std::invalid_argument("\"" + text +
                                        "\": an IPv6 address is written in brackets, "
                                        "[ADDRESS] or [ADDRESS]:PORT");
        }
        const auto colon = text.find(':');
        address.host = text.substr(0, colon);
        rest = colon == std::string::npos ? "" : text.substr(colon);
    }
    if (address.host.empty()) throw std::invalid_argument("\"" + text + "\" names no host");
    // `rest` still has its colon: "host" leaves it empty and keeps the default port, while "host:"
    // passes an empty port on and is refused.
    if (!rest.empty()) address.port = portOf(text, rest.substr(1));
    return address;
}

}  // namespace modbus
