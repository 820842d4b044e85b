#pragma once
// The requests a line sends, as libmodbus's raw requests take them (slave, function and data;
// libmodbus adds the CRC, or the TCP header), each with the reply it waits for.

#include <cstdint>
#include <vector>

#include "modbus/reply_shape.h"

namespace modbus {

constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kWriteMultiple = 0x10;
// Set in the function code of an exception reply.
constexpr std::uint8_t kExceptionBit = 0x80;

// What one exchange waits for back: a read's function and byte count, or a write's function and
// echoed register address.
struct AwaitedReply {
    int slave = 0;
    int function = 0;
    int byteCount = -1;   // a read's
    int address = -1;     // a write's
    int value = -1;       // a single register write's value, which its echo repeats
    int replyLength = 0;  // the whole frame, its CRC included

    bool isRead() const { return byteCount >= 0; }
    ReplyShape shape() const { return ReplyShape{function, byteCount}; }
    // Whether a frame has this reply's function and byte count, or its echoed address; neither
    // its slave nor its length is looked at.
    bool shapedLike(const std::vector<std::uint8_t>& frame) const;
    // The same, and for a single register write its value too: a late echo is told from the
    // echo of a later write of another value to the same register.
    bool echoedBy(const std::vector<std::uint8_t>& frame) const;
    // Whether a frame is the exception reply to this request.
    bool refusedBy(const std::vector<std::uint8_t>& frame) const;
};

// Which request it is, as the line counts what befell it: its slave, function, first address
// and count of registers or bits (1 for a single register write).
struct RequestKey {
    int slave = 0;
    int function = 0;
    int address = 0;
    int count = 0;
    bool operator<(const RequestKey& other) const
    {
        if (slave != other.slave) return slave < other.slave;
        if (function != other.function) return function < other.function;
        if (address != other.address) return address < other.address;
        return count < other.count;
    }
};

struct Request {
    std::vector<std::uint8_t> bytes;
    AwaitedReply awaited;
    // Its own id over Modbus TCP, which its reply echoes (RTU has none).
    std::uint16_t transaction = 0;

    RequestKey key() const;
};

// A read of the shape's function (03, 04, 01 or 02), `count` registers or bits from `address`.
Request readRequest(int slave, const ReplyShape& shape, int address, int count);
// Function 06, and function 16 of `count` values.
Request writeSingleRequest(int slave, int address, int value);
Request writeMultipleRequest(int slave, int address, int count, const std::uint16_t* values);

// The big-endian word at `bytes`.
std::uint16_t wordAt(const std::uint8_t* bytes);

}  // namespace modbus
