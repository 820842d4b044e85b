/*
 * Exchanges Modbus TCP messages with a gateway, building each request's header by hand and
 * stripping it from the replies. The constructor splits the address into host_ and port_, which
 * serve both the connection and the diagnosis of a failed one. send writes to the socket of the
 * context it is given, so that context must be connected already. The transaction id goes into the
 * first two bytes, where frameOf reads it back.
 */
#include "modbus/tcp_back_end.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <stdexcept>

#include <modbus.h>

#include "modbus/gateway_address.h"

namespace modbus {

namespace {

// The bytes of a Modbus TCP header before its unit id: transaction, protocol and length words.
constexpr int kMbapBeforeUnit = 6;

// The high byte comes first: 0x01 0x02 gives 258. The caller makes sure that at + 1 lies within
// the message.
int headerWord(const std::uint8_t* message, int at)
{
    return message[at] << 8 | message[at + 1];
}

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
    // The name is looked up afresh here, so this can block for as long as the resolver takes.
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

int TcpBackEnd::send(modbus_t* context, const std::vector<std::uint8_t>& request,
                     std::uint16_t transaction) const
{
    // A six-byte read request gets length 6 and goes out as 12 bytes.
    const std::size_t length = request.size();  // the unit id, the function and its data
    std::vector<std::uint8_t> message = {static_cast<std::uint8_t>(transaction >> 8),
                                         static_cast<std::uint8_t>(transaction & 0xff),
                                         0,
                                         0,
                                         static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(length & 0xff)};
    message.insert(message.end(), request.begin(), request.end());
    const int socket = modbus_get_socket(context);
    std::size_t done = 0;
    // A stream socket may take part of the message: if 5 of 12 bytes go, the next pass sends the 7
    // from offset 5.
    while (done < message.size()) {
        // MSG_NOSIGNAL makes a closed connection an EPIPE error; without it SIGPIPE would by
        // default end the process.
        const ssize_t sent =
            ::send(socket, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            // A return of 0 sets no errno, and passing 0 on would read as success.
            return sent < 0 ? errno : EPIPE;
        }
        done += static_cast<std::size_t>(sent);
    }
    return 0;
}

Frame TcpBackEnd::frameOf(const std::uint8_t* message, int length) const
{
    Frame frame;
    if (length <= kMbapBeforeUnit + 1) {
        return frame;  // damaged: no function after the unit id
    }
    frame.kind = FrameKind::Complete;
    frame.transaction = static_cast<std::uint16_t>(headerWord(message, 0));
    const int protocol = headerWord(message, 2);
    const int declared = headerWord(message, 4);
    // A header fault leaves the frame Complete with its bytes, and a wrong protocol id is named
    // before the length is compared.
    if (protocol != 0) {
        frame.headerFault = "protocol id " + std::to_string(protocol) + ", not 0";
    } else if (declared != length - kMbapBeforeUnit) {
        frame.headerFault = "its header's length " + std::to_string(declared) +
                            " for a message of " + std::to_string(length - kMbapBeforeUnit) +
                            " bytes after it";
    }
    frame.bytes.assign(message + kMbapBeforeUnit, message + length);
    // An 11-byte reply with one register leaves 5 bytes from the unit id on; these two fillers
    // make it 7, the length of the same RTU frame.
    frame.bytes.insert(frame.bytes.end(), 2, 0);
    return frame;
}

Frame TcpBackEnd::otherSlaveFrame(const std::uint8_t*) const
{
    return Frame{};
}

}  // namespace modbus
