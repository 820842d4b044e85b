/*
 * Builds each request's bytes, up to but not including the CRC, together with a description of the
 * reply it awaits; frames that arrive can then be matched against that description. The matchers
 * compare the function and what follows it, not the slave byte or the CRC.
 */
#include "modbus/request_frames.h"

namespace modbus {

namespace {

void appendWord(std::vector<std::uint8_t>& bytes, int word)
{
    bytes.push_back(static_cast<std::uint8_t>((word >> 8) & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xff));
}

// A write's reply echoes its function and register address: 8 bytes with the CRC.
Request writeRequest(int slave, std::uint8_t function, int address)
{
    Request request;
    request.bytes = {static_cast<std::uint8_t>(slave), function};
    appendWord(request.bytes, address);
    request.awaited.slave = slave;
    request.awaited.function = function;
    request.awaited.address = address & 0xffff;
    request.awaited.replyLength = 8;
    return request;
}

}  // namespace

bool AwaitedReply::shapedLike(const std::vector<std::uint8_t>& frame) const
{
    if (isRead()) {
        return frame.size() >= 3 && frame[1] == function && frame[2] == byteCount;
    }
    return frame.size() >= 4 && frame[1] == function && wordAt(frame.data() + 2) == address;
}

bool AwaitedReply::echoedBy(const std::vector<std::uint8_t>& frame) const
{
    // A negative value means the shape alone decides.
    return shapedLike(frame) &&
           (value < 0 || (frame.size() >= 6 && wordAt(frame.data() + 4) == value));
}

bool AwaitedReply::refusedBy(const std::vector<std::uint8_t>& frame) const
{
    // An exception reply is slave, function with the bit set, code and CRC: function 3 is refused
    // as 0x83.
    return frame.size() == 5 && frame[1] == (function | kExceptionBit);
}

RequestKey Request::key() const
{
    // A single write carries its value where the other requests carry their count.
    const int count = awaited.function == kWriteSingle ? 1 : wordAt(bytes.data() + 4);
    return RequestKey{awaited.slave, awaited.function, wordAt(bytes.data() + 2), count};
}

Request readRequest(int slave, const ReplyShape& shape, int address, int count)
{
    Request request;
    request.bytes = {static_cast<std::uint8_t>(slave), static_cast<std::uint8_t>(shape.function)};
    appendWord(request.bytes, address);
    appendWord(request.bytes, count);
    request.awaited.slave = slave;
    request.awaited.function = shape.function;
    request.awaited.byteCount = shape.byteCount;
    // Slave, function, byte count and a two-byte CRC surround the data: two registers, 4 bytes,
    // make 9.
    request.awaited.replyLength = 5 + shape.byteCount;
    return request;
}

Request writeSingleRequest(int slave, int address, int value)
{
    Request request = writeRequest(slave, kWriteSingle, address);
    appendWord(request.bytes, value);
    // Masked to match what wordAt gives: -1 becomes 65535, which also keeps it from reading as no
    // value.
    request.awaited.value = value & 0xffff;
    return request;
}

Request writeMultipleRequest(int slave, int address, int count, const std::uint16_t* values)
{
    Request request = writeRequest(slave, kWriteMultiple, address);
    appendWord(request.bytes, count);
    // One byte holds this length, so count must not exceed 127.
    request.bytes.push_back(static_cast<std::uint8_t>(count * 2));
    for (int i = 0; i < count; ++i) {
        appendWord(request.bytes, values[i]);
    }
    return request;
}

std::uint16_t wordAt(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

}  // namespace modbus
