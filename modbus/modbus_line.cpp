/*
 * Carries out one Modbus request at a time over the link and sorts what comes back into answers,
 * failures and counted strays. Reads and writes share exchange(), which first clears unasked
 * input, then sends, then classifies frames until one ends the request or its time runs out.
 * Requests whose reply may still come are handed to owed_, through which later frames are
 * recognised as late. Once outOfStep_ is set, requests are refused until it is taken: reads leave
 * it set for confirmRound(), which has to follow a round before its readings are used, while a
 * write that reaches exchange() clears it afterwards.
 */
#include "modbus/modbus_line.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <modbus.h>

namespace modbus {

namespace {

// The last transactions whose late replies are told by their lateness.
constexpr std::uint16_t kTransactionsKept = 256;

OwedReplies::Clock::duration horizonFor(const LineOptions& options)
{
    // A horizon that was set is raised to two reply timeouts if shorter: horizonMs 300 with
    // timeoutMs 500 gives 1000 ms.
    if (options.horizonMs > 0) {
        return std::chrono::milliseconds(std::max(options.horizonMs, 2 * options.timeoutMs));
    }
    return std::chrono::milliseconds(
        std::max(kHorizonTimeouts * options.timeoutMs, kHorizonFloorMs));
}

}  // namespace

// The classifier's initialiser reads link_.timing(), so link_ has to be declared before
// classifier_ in the class.
ModbusLine::ModbusLine(const LineOptions& options)
    : link_(options), owed_(horizonFor(options)), classifier_(owed_, link_.timing())
{
}

ModbusLine::Clock::duration ModbusLine::replyTimeout() const
{
    return std::chrono::milliseconds(link_.options().timeoutMs);
}

// Twice the slowest recent turnaround past the wire time of the request and its reply, and the
// silence after it.
ModbusLine::Clock::duration ModbusLine::watch(std::size_t requestLength,
                                              std::size_t replyLength) const
{
    const FrameTiming& timing = link_.timing();
    // A negative turnaround would pull the watch below the wire time, so it counts as zero. With
    // 20 ms carried, a gap of 4 ms and a slowest turnaround of 30 ms the watch is 84 ms, unless
    // the reply timeout is shorter.
    const auto slowest = std::max(turnarounds_.slowestRecent(), Clock::duration::zero());
    return std::min(replyTimeout(),
                    timing.carried(requestLength, replyLength) + timing.gap + 2 * slowest);
}

std::vector<std::string> ModbusLine::takeNotices()
{
    std::vector<std::string> taken = link_.takeNotices();
    taken.insert(taken.end(), notices_.begin(), notices_.end());
    notices_.clear();
    return taken;
}

long ModbusLine::repliesFrom(int slave) const
{
    const auto found = replies_.find(slave);
    return found == replies_.end() ? 0 : found->second;
}

// Waits for a late reply by watching the slave's count in replies_, which settle() raises when it
// takes one. False when nothing is owed, the line is closed, the time runs out, a stop is asked
// for or settle() fails; the last also marks the line out of step.
bool ModbusLine::awaitOwedReply(Clock::duration limit)
{
    const std::optional<Clock::time_point> first = owed_.firstHorizon(slave());
    if (!first || !link_.isOpen()) {
        return false;
    }
    const long before = repliesFrom(slave());
    // Past the first horizon there is no point in waiting: one 300 ms away cuts a limit of 500 ms
    // to 300.
    const auto until = std::min(*first, Clock::now() + limit);
    while (repliesFrom(slave()) == before && link_.inputWithin(until - Clock::now())) {
        if (!settle()) {
            outOfStep_ = true;
            return false;
        }
    }
    return repliesFrom(slave()) != before;
}

bool ModbusLine::takeOutOfStep()
{
    const bool was = outOfStep_;
    outOfStep_ = false;
    return was;
}

bool ModbusLine::confirmRound()
{
    // Without a watch the default time point lies in the past, so only the silence after the last
    // input is waited for. This has to come before the flag is taken, because settle() may itself
    // set outOfStep_.
    const bool inStep = !link_.isOpen() || settle(watchUntil_.value_or(Clock::time_point()));
    watchUntil_.reset();
    // takeOutOfStep() stands first so that the flag is cleared even when inStep is false; the
    // other way round, && would skip it and the next round would start refused.
    return !takeOutOfStep() && inStep;
}

// Reads frames no request waits for until the line has been silent for a gap and `until` has
// passed. False means the input never went quiet or a frame could not be explained, and the line
// has then been through a recovery. A stop also ends the wait, with true.
bool ModbusLine::settle(Clock::time_point until)
{
    for (;;) {
        if (link_.quietFault()) {
            link_.recover();
            return false;
        }
        // Worked out anew after each frame, since reading one moves lastInput(): with a gap of 4
        // ms and the last byte 1 ms ago, 3 ms are left.
        const auto quietLeft =
            std::max(link_.lastInput() + link_.timing().gap, until) - Clock::now();
        if (!link_.inputWithin(std::max<Clock::duration>(quietLeft, Clock::duration::zero()))) {
            return true;
        }
        if (!unaskedFrame(link_.receive())) {
            link_.recover();
            return false;
        }
    }
}

// Counts and books a frame that came with no request waiting. False tells settle() that the line
// is out of step; the other classes are dealt with here and reading goes on.
bool ModbusLine::unaskedFrame(const Frame& frame)
{
    switch (classifier_.unasked(frame, lastReply_)) {
        case UnaskedClass::Gone:
            return true;  // the request finds the device gone
        case UnaskedClass::Noise:
            ++counts_.unasked().noise;
            link_.recover();  // nothing to read in it
            return true;
        case UnaskedClass::Discarded:
            notices_.push_back(name() + ": " + FrameClassifier::discardedWhy(frame, nullptr));
            staleTransaction(frame);
            return true;
        case UnaskedClass::Repeat:
            return true;
        case UnaskedClass::LateReply:
            lateReplyTaken(frame);
            return true;
        case UnaskedClass::GivenUpReply:
            // It may be the own reply of one this round took in its place: the round's
            // readings are withheld (between rounds it costs nothing).
            outOfStep_ = true;
            return true;
        case UnaskedClass::Unexplained:
            ++counts_.unasked().unexplained;
            return false;
    }
    return false;
}

void ModbusLine::lateReplyTaken(const Frame& frame)
{
    // The late count goes to the request that was owed the reply, not to the one now under way.
    if (const auto request = owed_.received(frame.bytes, frame.end)) ++counts_.of(*request).late;
    // Raised even when no owed request was matched; awaitOwedReply() ends its wait on this count.
    ++replies_[frame.bytes[0]];
}

// Books a discarded TCP frame as the late reply of the request that sent its transaction id. The
// id is read unchecked, so the frame must carry one. A faulty header, a forgotten id or another
// slave's number leaves the counts alone.
void ModbusLine::staleTransaction(const Frame& frame)
{
    const auto sent = transactionsSent_.find(*frame.transaction);
    if (!frame.headerFault.empty() || sent == transactionsSent_.end() ||
        sent->second.slave != frame.bytes[0]) {
        return;
    }
    // The lateness is measured from sending: a reply that ends 700 ms after its request went out
    // passes 700 ms, whatever the timeout.
    owed_.cameLate(frame.bytes[0], frame.end - sent->second.sent);
    ++counts_.of(sent->second.request).late;
    ++replies_[frame.bytes[0]];
    // Forgotten last, since `sent` points into the map; a second copy of the frame then finds no
    // entry and is not counted again.
    transactionsSent_.erase(sent);
}

// Decides whether a request may go out; the outcome None is the go-ahead.
ModbusLine::Exchanged ModbusLine::beforeRequest()
{
    if (link_.stopped()) {
        return interrupted();
    }
    // A line already marked out of step is not read again, and the request is refused below.
    const bool quiet = outOfStep_ || settle();
    if (!quiet) {
        // Asked again after settle()'s recovery: input still running on is NeverQuiet and leaves
        // the flag alone, anything else puts the line out of step.
        if (const auto fault = link_.quietFault()) {
            return failed(LineFailure::NeverQuiet, *fault);
        }
        outOfStep_ = true;
        return failed(LineFailure::OutOfStep,
                      "the line is out of step: a reply no request explains came before it");
    }
    // Catches both a mark left by an earlier request and one settle() has just made for a given-up
    // reply while still returning true.
    if (outOfStep_) {
        return failed(LineFailure::OutOfStep, "not read: the line is out of step");
    }
    // settle() may have found the device gone since the caller saw it usable.
    if (!link_.isOpen()) {
        return failed(LineFailure::Gone, name() + " lost");
    }
    return failed(LineFailure::None, "");
}

// Takes the request by value because it writes the transaction id into it. Leaves the loop with
// the first frame that settles the request's fate; late and discarded frames are booked and passed
// over.
ModbusLine::Exchanged ModbusLine::exchange(Request request)
{
    Exchanged before = beforeRequest();
    if (before.outcome != LineFailure::None) {
        return before;
    }
    request.transaction = nextTransaction_++;
    const auto sent = Clock::now();
    if (link_.carriesTransactions()) {
        // Keeps the last 256 ids. The cast wraps as the ids do: sending 300 forgets 44, and
        // sending 10 forgets 65290.
        transactionsSent_.erase(
            static_cast<std::uint16_t>(request.transaction - kTransactionsKept));
        transactionsSent_[request.transaction] = {request.awaited.slave, sent, request.key()};
    }
    if (const int error = link_.send(request.bytes, request.transaction)) {
        return failed(LineFailure::Gone, modbus_strerror(error));
    }
    // Counted only once the request has gone out, so a failed send does not show as one without an
    // answer.
    ++counts_.of(request.key()).sent;
    // One deadline serves all frames, so strays passed over below do not lengthen the wait.
    const auto deadline = Clock::now() + replyTimeout();
    while (link_.inputWithin(deadline - Clock::now())) {
        Frame frame = link_.receive();
        const ReplyClass kind = classifier_.reply(frame, request, sent);
        switch (kind) {
            case ReplyClass::Discarded:
                notices_.push_back(name() + ": " + FrameClassifier::discardedWhy(frame, &request));
                staleTransaction(frame);
                // A header of no reply may have told its length wrong: what follows it is noise.
                if (!frame.headerFault.empty()) {
                    ++counts_.of(request.key()).damaged[static_cast<int>(Damage::BadHeader)];
                    link_.recover();
                }
                continue;
            case ReplyClass::LateReply:
                lateReplyTaken(frame);
                continue;  // an earlier request's late reply; this one's may still come
            case ReplyClass::GivenUpReply:
                outOfStep_ = true;  // as in settle(); this request's own reply may still come
                continue;
            case ReplyClass::Answer:
                return taken(request, sent, std::move(frame));
            case ReplyClass::Exception:
                return refused(request, frame);
            case ReplyClass::Gone:
                return failed(LineFailure::Gone, modbus_strerror(frame.error));
            case ReplyClass::Damaged:
            case ReplyClass::TooEarly:
            case ReplyClass::OtherRequest:
                return spoiled(kind, request, sent, frame);
        }
    }
    // inputWithin() returns false for a stop as well as for silence, so the stop is asked for
    // again; an interrupted request is neither counted as a timeout nor owed.
    return link_.stopped() ? interrupted() : timedOut(request, sent);
}

ModbusLine::Exchanged ModbusLine::failed(LineFailure outcome, std::string error)
{
    Exchanged result;
    result.outcome = outcome;
    result.error = std::move(error);
    return result;
}

ModbusLine::Exchanged ModbusLine::interrupted()
{
    return failed(LineFailure::Stopped, "not read: stopped");
}

// Over RTU the request's reply is owed from now on, until its horizon; over TCP a late reply
// carries its own transaction id and is discarded whenever it comes.
ModbusLine::Exchanged ModbusLine::timedOut(const Request& request, Clock::time_point sent)
{
    if (!link_.carriesTransactions()) {
        owed_.timedOut(request, sent);
    }
    ++counts_.of(request.key()).timeouts;
    return failed(LineFailure::TimedOut, modbus_strerror(ETIMEDOUT));
}

ModbusLine::Exchanged ModbusLine::refused(const Request& request, const Frame& frame)
{
    RequestCounts& counts = counts_.of(request.key());
    ++counts.answered;
    ++counts.exceptions;
    // An exception reply is slave, function and code; libmodbus numbers its errors from
    // MODBUS_ENOBASE, so code 2 gives its text for an illegal data address.
    Exchanged result =
        failed(LineFailure::Exception, modbus_strerror(MODBUS_ENOBASE + frame.bytes[2]));
    result.exception = frame.bytes[2];
    lastReply_ = frame.bytes;
    ++replies_[frame.bytes[0]];
    return result;
}

// Over RTU a damaged frame is told by libmodbus's error, a whole one by whose it is.
ModbusLine::Exchanged ModbusLine::damaged(const Request& request, const Frame& frame)
{
    // Stands for any libmodbus error other than a bad CRC or a byte timeout.
    Damage damage = Damage::Garbled;
    if (frame.kind == FrameKind::Complete) {
        damage = frame.bytes[0] != request.awaited.slave ? Damage::OtherSlave : Damage::NotAnAnswer;
    } else if (frame.error == EMBBADCRC) {
        damage = Damage::BadCrc;
    } else if (frame.error == ETIMEDOUT) {
        damage = Damage::CutShort;
    }
    ++counts_.of(request.key()).damaged[static_cast<int>(damage)];
    if (damage == Damage::OtherSlave) {
        return failed(LineFailure::Damaged, "reply from another slave");
    }
    if (damage == Damage::NotAnAnswer) {
        return failed(LineFailure::Damaged, "a reply that does not answer the request");
    }
    // Only frames that failed to read get here; a whole frame has no libmodbus error to quote and
    // has returned above.
    return failed(LineFailure::Damaged, modbus_strerror(frame.error));
}

// A frame that ends the exchange without a reply: the line recovers from it. Out of step, the
// request's own reply may still come: it is owed as a timed-out one's is.
ModbusLine::Exchanged ModbusLine::spoiled(ReplyClass kind, const Request& request,
                                          Clock::time_point sent, const Frame& frame)
{
    Exchanged result;
    if (kind == ReplyClass::TooEarly || kind == ReplyClass::OtherRequest) {
        owed_.timedOut(request, sent);
        ++counts_.of(request.key()).outOfStep;
        outOfStep_ = true;
        result = failed(LineFailure::OutOfStep,
                        kind == ReplyClass::TooEarly
                            ? "the line is out of step: a reply came sooner than the line "
                              "carries it"
                            : "the line is out of step: a reply to another request came "
                              "(function " +
                                  std::to_string(frame.bytes[1]) + ")");
    } else {
        result = damaged(request, frame);
    }
    link_.recover();
    // Judged after the recovery, which shows whether the input ends. The fault replaces the
    // outcome, but the counts and the out-of-step mark made above stand.
    if (const auto fault = link_.quietFault()) {
        result = failed(LineFailure::NeverQuiet, *fault);
    }
    return result;
}

ModbusLine::Exchanged ModbusLine::taken(const Request& request, Clock::time_point sent, Frame frame)
{
    const AwaitedReply& awaited = request.awaited;
    const FrameTiming& timing = link_.timing();
    // Has to come before the last turnaround and reply time are read below, which are then this
    // reply's.
    turnarounds_.answered(sent, frame.end, timing.carried(request.bytes.size(), frame.bytes.size()),
                          timing.repliesTakeWireTime, awaited.isRead());
    // An RTU reply carries no id, so one of a shape still under suspicion may belong to an earlier
    // request. confirmRound() then listens on until the latest watch of the round ends: watches
    // ending at 184 and 210 ms make it 210.
    if (awaited.isRead() && !frame.transaction && owed_.suspect(awaited.slave, awaited.shape())) {
        watchUntil_ = std::max(watchUntil_.value_or(sent),
                               sent + watch(request.bytes.size(), frame.bytes.size()));
    }
    // Copied before the bytes are moved into the result.
    lastReply_ = frame.bytes;
    ++replies_[awaited.slave];
    transactionsSent_.erase(request.transaction);
    RequestCounts& counts = counts_.of(request.key());
    ++counts.answered;
    counts.turnaroundKnown = turnarounds_.lastTurnaroundMs().has_value();
    counts.replyMs.add(turnarounds_.lastTurnaroundMs().value_or(turnarounds_.lastReplyMs()));
    Exchanged result;
    result.outcome = LineFailure::None;
    result.frame = std::move(frame.bytes);
    return result;
}

// Fills `words`, which needs room for `count` entries, only on success; on failure it is left
// untouched. An out-of-step mark stays set, so the round's further reads are refused too.
ReadReply ModbusLine::read(RegisterTable table, int address, int count, std::uint16_t* words)
{
    ReadReply reply;
    if (!link_.usable()) {
        reply.failure = LineFailure::Gone;
        reply.error = name() + " not open";
        return reply;
    }
    const Exchanged result =
        exchange(readRequest(slave(), replyShape(table, count), address, count));
    if (result.outcome == LineFailure::None) {
        // Skips slave, function and byte count.
        const std::uint8_t* data = result.frame.data() + 3;
        for (int i = 0; i < count; ++i) {
            // Bits come eight to a byte, lowest first: i = 10 is bit 2 of data[1]. Registers take
            // two bytes each: i = 2 starts at data + 4.
            words[i] = isBitTable(table) ? (data[i / 8] >> (i % 8)) & 1
                                         : wordAt(data + std::ptrdiff_t{2} * i);
        }
        return reply;
    }
    reply.failure = result.outcome;
    reply.exception = result.exception;
    reply.error = result.error;
    return reply;
}

WriteReply ModbusLine::writeRegister(int address, int value)
{
    return lastWrite_ = writeExchange(writeSingleRequest(slave(), address, value));
}

WriteReply ModbusLine::writeRegisters(int address, int count, const std::uint16_t* values)
{
    // A count outside the range is refused before anything is sent, and lastWrite_ is reset so
    // that no earlier write's answer stays in it.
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
    if (!link_.usable()) {
        reply.error = name() + " not open";
        return reply;
    }
    // The echo of a write that timed out may still come, and would pass for this one's.
    if (owed_.owes(request.awaited) && !awaitOwedReply(replyTimeout()) &&
        owed_.owes(request.awaited)) {
        // Nothing has gone out at this point, and exchanges_ is not raised.
        reply.error = "not sent: the echo of an earlier write to register " +
                      std::to_string(request.awaited.address) + " may still come";
        return reply;
    }
    ++exchanges_;
    const Exchanged result = exchange(request);
    // A write reports through its own result, so the mark is dropped here and does not refuse the
    // next request.
    takeOutOfStep();
    if (result.outcome == LineFailure::Exception) {
        reply.exception = result.exception;
        reply.error = "exception reply: " + result.error;
        return reply;
    }
    if (result.outcome != LineFailure::None) {
        reply.error = result.error;
        return reply;
    }
    const std::uint8_t* answer = result.frame.data();
    // After slave and function come the address and then the value or count: 01 06 00 10 00 05
    // gives first 16 and second 5, so words becomes {5, 16}.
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
