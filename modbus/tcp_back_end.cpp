#include "modbus/tcp_back_end.h"

#include <netdb.h>
#include <sys/socket.h>

#include <stdexcept>

#include <modbus.h>

#include "modbus/gateway_address.h"

namespace modbus {

namespace {

// The bytes of a Modbus TCP header before its unit id: transaction, protocol and length words.
constexpr int kMbapBeforeUnit = 6;

}  // namespace

TcpBackEnd::TcpBackEnd(const LineOptions& options) : options_(options)
{
    try {
        const GatewayAddress address = parseGatewayAddress(options.tcp);
        host_ = address.host;
        port_ = std::to_string(address.port);
    } catch (const std::invalid_argument& e) {
        throw ModbusLineError(std::string("cannot use gateway ") + e.what());
    }
}

std::string TcpBackEnd::name() const
{
    return "gateway " + options_.tcp;
}

modbus_t* TcpBackEnd::newContext() const
{
    return modbus_new_tcp_pi(host_.c_str(), port_.c_str());
}

void TcpBackEnd::checkConnected(modbus_t*) const {}

std::string TcpBackEnd::whyNotConnected(int error) const
{
    // libmodbus says "Connection refused" for a name it could not resolve: the resolver's own
    // words say what is wrong.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found);
    if (found != nullptr) freeaddrinfo(found);
    if (resolved != 0) return "the name " + host_ + ": " + gai_strerror(resolved);
    return BackEnd::whyNotConnected(error);
}

FrameTiming TcpBackEnd::timing() const
{
    return frameTiming(FrameTiming::Clock::duration::zero(), FrameTiming::Clock::duration::zero(),
                       options_.timeoutMs, false);
}

Frame TcpBackEnd::frameOf(const std::uint8_t* message, int length) const
{
    Frame frame;
    if (length <= kMbapBeforeUnit) {
        return frame;  // damaged: no unit id
    }
    frame.kind = FrameKind::Complete;
    frame.bytes.assign(message + kMbapBeforeUnit, message + length);
    frame.bytes.insert(frame.bytes.end(), 2, 0);
    return frame;
}

}  // namespace modbus
