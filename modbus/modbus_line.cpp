#include "modbus/modbus_line.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <modbus.h>

namespace modbus {

ModbusLine::ModbusLine(const LineOptions& options)
    : link_(options), owed_(std::chrono::milliseconds(options.timeoutMs))
{
}

ModbusLine::Clock::duration ModbusLine::replyTimeout() const
{
    return std::chrono::milliseconds(link_.options().timeoutMs);
}

bool ModbusLine::awaitOwedReply()
{
    const std::optional<Clock::time_point> first = owed_.firstHorizon(slave());
    if (!first || !link_.isOpen()) {
        return false;
    }
    if (link_.inputWithin(*first - Clock::now())) {
        outOfStep_ = !settle() || outOfStep_;
        return true;
    }
    owed_.prune();
    return true;
}

bool ModbusLine::takeOutOfStep()
{
    const bool was = outOfStep_;
    outOfStep_ = false;
    return was;
}

bool ModbusLine::confirmInStep()
{
    if (owed_.unconfirmed() == OwedReplies::Unconfirmed::No || !link_.isOpen()) {
        return true;
    }
    const auto until =
        owed_.unconfirmed() == OwedReplies::Unconfirmed::Lately
            ? turnarounds_.lastReadSent() + replyTimeout()
            : turnarounds_.lastReadCarriedBy() +
                  std::min<Clock::duration>(turnarounds_.slowestRecent(), replyTimeout());
    owed_.confirming();
    return settle(until);
}

bool ModbusLine::settle(Clock::time_point until)
{
    for (;;) {
        const auto quietLeft =
            std::max(link_.lastInput() + link_.timing().gap, until) - Clock::now();
        if (!link_.inputWithin(std::max<Clock::duration>(quietLeft, Clock::duration::zero()))) {
            return true;
        }
        const Frame frame = link_.receive();
        if (frame.kind == FrameKind::Gone) {
            return true;  // the request finds the device gone
        }
        if (frame.kind != FrameKind::Complete) {
            // Noise, or a damaged late reply: nothing to read in it.
            link_.recover();
            continue;
        }
        // A reply sent twice, or the late reply of a timed-out request.
        if (frame.bytes == lastReply_) {
            continue;
        }
        if (owed_.explains(frame.bytes)) {
            owed_.settle(frame.bytes);
            continue;
        }
        link_.recover();
        return false;
    }
}

ModbusLine::Exchanged ModbusLine::exchange(const Request& request)
{
    Exchanged result;
    if (!settle() || takeOutOfStep()) {
        result.outcome = Outcome::OutOfStep;
        result.error = "the line is out of step: a reply no request explains came before it";
        return result;
    }
    if (!link_.isOpen()) {
        result.outcome = Outcome::Gone;
        result.error = name() + " lost";
        return result;
    }
    const AwaitedReply& expected = request.awaited;
    const FrameTiming& timing = link_.timing();
    const auto sent = Clock::now();
    if (const int error = link_.send(request.bytes)) {
        result.error = modbus_strerror(error);
        result.outcome = Outcome::Gone;
        return result;
    }
    const auto deadline = Clock::now() + replyTimeout();
    for (;;) {
        if (!link_.inputWithin(deadline - Clock::now())) {
            result.outcome = Outcome::TimedOut;
            result.error = modbus_strerror(ETIMEDOUT);
            owed_.timedOut(expected, sent);
            return result;
        }
        Frame frame = link_.receive();
        if (frame.kind == FrameKind::Gone) {
            result.outcome = Outcome::Gone;
            result.error = modbus_strerror(frame.error);
            return result;
        }
        if (frame.kind == FrameKind::OtherSlave && owed_.othersOwe(expected.slave)) {
            continue;  // another device's late reply, on a line several devices share
        }
        if (frame.kind != FrameKind::Complete) {
            result.outcome = Outcome::Damaged;
            result.error = frame.kind == FrameKind::OtherSlave ? "reply from another slave"
                                                               : modbus_strerror(frame.error);
            link_.recover();
            return result;
        }
        const std::vector<std::uint8_t>& bytes = frame.bytes;
        if (owed_.explains(bytes)) {
            owed_.settle(bytes);
            continue;  // an earlier request's late reply; this one's may still come
        }
        const auto carried = timing.carried(request.bytes.size(), bytes.size());
        const bool early = timing.repliesTakeWireTime && frame.end - sent < carried * 9 / 10;
        if (!early && expected.refusedBy(bytes)) {
            result.outcome = Outcome::Exception;
            result.exception = bytes[2];
            result.error = modbus_strerror(MODBUS_ENOBASE + bytes[2]);
            lastReply_ = bytes;
            return result;
        }
        const bool ours =
            static_cast<int>(bytes.size()) == expected.replyLength && expected.shapedLike(bytes);
        if (!ours || early) {
            result.outcome = Outcome::OutOfStep;
            result.error = std::string("the line is out of step: ") +
                           (early ? "a reply came sooner than the line carries it"
                                  : "a reply to another request came (function " +
                                        std::to_string(bytes[1]) + ")");
            link_.recover();
            return result;
        }
        turnarounds_.answered(sent, frame.end, carried, timing.repliesTakeWireTime,
                              expected.isRead());
        if (expected.isRead()) {
            owed_.answered(expected.slave, expected.shape(), sent);
        }
        lastReply_ = bytes;
        result.outcome = Outcome::Answered;
        result.frame = std::move(frame.bytes);
        return result;
    }
}

ReadReply ModbusLine::read(RegisterTable table, int address, int count, std::uint16_t* words)
{
    ReadReply reply;
    if (!link_.usable()) {
        reply.error = name() + " not open";
        return reply;
    }
    const Exchanged result =
        exchange(readRequest(slave(), replyShape(table, count), address, count));
    if (result.outcome == Outcome::Answered) {
        for (int i = 0; i < count; ++i) {
            words[i] = wordAt(result.frame.data() + 3 + std::ptrdiff_t{2} * i);
        }
        return reply;
    }
    reply.exception = result.exception;
    reply.outOfStep = result.outcome == Outcome::OutOfStep;
    reply.error = result.error;
    return reply;
}

WriteReply ModbusLine::writeRegister(int address, int value)
{
    return lastWrite_ = writeExchange(writeSingleRequest(slave(), address, value));
}

WriteReply ModbusLine::writeRegisters(int address, int count, const std::uint16_t* values)
{
    if (count < 1 || count > MODBUS_MAX_WRITE_REGISTERS) {
        lastWrite_ = WriteReply{};
        lastWrite_.error = "cannot write " + std::to_string(count) + " registers in one request";
        return lastWrite_;
    }
    return lastWrite_ = writeExchange(writeMultipleRequest(slave(), address, count, values));
}

// libmodbus's own write calls only say whether the reply matched; the device object judges the
// reply itself, so the request goes out raw (libmodbus frames it and checks the reply's CRC)
// and the reply's words are handed back as they came. The reply must still answer this
// request: the same slave, function and register address.
WriteReply ModbusLine::writeExchange(const Request& request)
{
    WriteReply reply;
    ++exchanges_;
    if (!link_.usable()) {
        reply.error = name() + " not open";
        return reply;
    }
    // The echo of a write that timed out may still come, and would pass for this one's.
    while (owed_.owes(request.awaited) && awaitOwedReply()) {
    }
    const Exchanged result = exchange(request);
    if (result.outcome == Outcome::Exception) {
        reply.exception = result.exception;
        reply.error = "exception reply: " + result.error;
        return reply;
    }
    if (result.outcome != Outcome::Answered) {
        reply.error = result.error;
        return reply;
    }
    const std::uint8_t* answer = result.frame.data();
    const std::uint16_t first = wordAt(answer + 2);
    const std::uint16_t second = wordAt(answer + 4);
    reply.answered = true;
    if (request.awaited.function == kWriteSingle) {
        reply.words[0] = second;  // the echoed value
        reply.words[1] = first;   // the echoed address
    } else {
        reply.words[0] = answer[1];  // the function code, 16
        reply.words[1] = second;     // the register count
    }
    return reply;
}

}  // namespace modbus
