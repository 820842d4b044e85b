#include "modbus/modbus_line.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <modbus.h>

namespace modbus {

ModbusLine::ModbusLine(const LineOptions& options)
    : link_(options),
      owed_(std::chrono::milliseconds(options.timeoutMs)),
      classifier_(owed_, link_.timing())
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
        switch (classifier_.unasked(frame, lastReply_)) {
            case UnaskedClass::Gone:
                return true;  // the request finds the device gone
            case UnaskedClass::Noise:
                link_.recover();  // nothing to read in it
                continue;
            case UnaskedClass::Repeat:
                continue;
            case UnaskedClass::LateReply:
                owed_.received(frame.bytes);
                continue;
            case UnaskedClass::Unexplained:
                link_.recover();
                return false;
        }
    }
}

ModbusLine::Exchanged ModbusLine::exchange(const Request& request)
{
    if (!settle() || takeOutOfStep()) {
        return failed(Outcome::OutOfStep,
                      "the line is out of step: a reply no request explains came before it");
    }
    if (!link_.isOpen()) {
        return failed(Outcome::Gone, name() + " lost");
    }
    const auto sent = Clock::now();
    if (const int error = link_.send(request.bytes)) {
        return failed(Outcome::Gone, modbus_strerror(error));
    }
    const auto deadline = Clock::now() + replyTimeout();
    while (link_.inputWithin(deadline - Clock::now())) {
        Frame frame = link_.receive();
        const ReplyClass kind = classifier_.reply(frame, request, sent);
        switch (kind) {
            case ReplyClass::OthersLateReply:
                continue;  // another device's late reply, on a line several devices share
            case ReplyClass::LateReply:
                owed_.received(frame.bytes);
                continue;  // an earlier request's late reply; this one's may still come
            case ReplyClass::Answer:
                return taken(request, sent, std::move(frame));
            case ReplyClass::Exception:
                return refused(frame);
            case ReplyClass::Gone:
                return failed(Outcome::Gone, modbus_strerror(frame.error));
            case ReplyClass::Damaged:
            case ReplyClass::OtherSlave:
            case ReplyClass::TooEarly:
            case ReplyClass::OtherRequest:
                return spoiled(kind, frame);
        }
    }
    return timedOut(request, sent);
}

ModbusLine::Exchanged ModbusLine::failed(Outcome outcome, std::string error)
{
    Exchanged result;
    result.outcome = outcome;
    result.error = std::move(error);
    return result;
}

// The request's reply is owed from now on, until its horizon.
ModbusLine::Exchanged ModbusLine::timedOut(const Request& request, Clock::time_point sent)
{
    owed_.timedOut(request.awaited, sent);
    return failed(Outcome::TimedOut, modbus_strerror(ETIMEDOUT));
}

ModbusLine::Exchanged ModbusLine::refused(const Frame& frame)
{
    Exchanged result = failed(Outcome::Exception, modbus_strerror(MODBUS_ENOBASE + frame.bytes[2]));
    result.exception = frame.bytes[2];
    lastReply_ = frame.bytes;
    return result;
}

// A frame that ends the exchange without a reply: the line recovers from it.
ModbusLine::Exchanged ModbusLine::spoiled(ReplyClass kind, const Frame& frame)
{
    Exchanged result;
    switch (kind) {
        case ReplyClass::OtherSlave:
            result = failed(Outcome::Damaged, "reply from another slave");
            break;
        case ReplyClass::TooEarly:
            result = failed(Outcome::OutOfStep,
                            "the line is out of step: a reply came sooner "
                            "than the line carries it");
            break;
        case ReplyClass::OtherRequest:
            result = failed(Outcome::OutOfStep,
                            "the line is out of step: a reply to another request came (function " +
                                std::to_string(frame.bytes[1]) + ")");
            break;
        default:
            result = failed(Outcome::Damaged, modbus_strerror(frame.error));
            break;
    }
    link_.recover();
    return result;
}

ModbusLine::Exchanged ModbusLine::taken(const Request& request, Clock::time_point sent, Frame frame)
{
    const AwaitedReply& awaited = request.awaited;
    const FrameTiming& timing = link_.timing();
    turnarounds_.answered(sent, frame.end, timing.carried(request.bytes.size(), frame.bytes.size()),
                          timing.repliesTakeWireTime, awaited.isRead());
    if (awaited.isRead()) {
        owed_.answered(awaited.slave, awaited.shape(), sent);
    }
    lastReply_ = frame.bytes;
    Exchanged result;
    result.outcome = Outcome::Answered;
    result.frame = std::move(frame.bytes);
    return result;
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
        const std::uint8_t* data = result.frame.data() + 3;
        for (int i = 0; i < count; ++i) {
            words[i] = isBitTable(table) ? (data[i / 8] >> (i % 8)) & 1
                                         : wordAt(data + std::ptrdiff_t{2} * i);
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
