#include "modbus/tcp_back_end.h"

#include <modbus.h>

namespace modbus {

namespace {

// The bytes of a Modbus TCP header before its unit id: transaction, protocol and length words.
constexpr int kMbapBeforeUnit = 6;

}  // namespace

TcpBackEnd::TcpBackEnd(const LineOptions& options) : options_(options)
{
    const auto colon = options.tcp.rfind(':');
    host_ = options.tcp.substr(0, colon);
    port_ = colon == std::string::npos ? "502" : options.tcp.substr(colon + 1);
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
