#include "modbus/modbus_line.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include <modbus.h>

#include "modbus/line_speed.h"

namespace modbus {

namespace {

constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kWriteMultiple = 0x10;
constexpr std::uint8_t kExceptionBit = 0x80;
// The words of a Modbus TCP header before its unit id: transaction, protocol and length.
constexpr int kMbapBeforeUnit = 6;

void appendWord(std::vector<std::uint8_t>& bytes, int word)
{
    bytes.push_back(static_cast<std::uint8_t>((word >> 8) & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xff));
}

std::uint16_t wordAt(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Errors that mean the serial device itself is gone, not that a reply went wrong.
bool deviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF ||
           error == ECONNRESET || error == EPIPE || error == ENOENT;
}

// A character is a start bit, 8 data bits, the parity bit if any and a stop bit.
std::chrono::nanoseconds characterTime(int baud, char parity)
{
    const int bits = parity == 'N' ? 10 : 11;
    return std::chrono::nanoseconds(static_cast<long long>(bits * 1.0e9 / baud));
}

// The silence that ends a frame: 3.5 characters, above 19200 baud the fixed 1.75 ms of RTU.
std::chrono::nanoseconds frameGapAt(int baud, char parity)
{
    if (baud > 19200) {
        return std::chrono::microseconds(1750);
    }
    return characterTime(baud, parity) * 7 / 2;
}

bool isReadFunction(int function)
{
    return function == MODBUS_FC_READ_HOLDING_REGISTERS ||
           function == MODBUS_FC_READ_INPUT_REGISTERS;
}

}  // namespace

bool isPseudoTerminal(const std::string& path)
{
    struct stat status {};
    // Unix 98 pseudo-terminal slaves: majors 136 to 143.
    return stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode) &&
           major(status.st_rdev) >= 136 && major(status.st_rdev) <= 143;
}

ModbusLine::ModbusLine(const LineOptions& options) : options_(options)
{
    const bool tcp = !options.tcp.empty();
    if (!tcp && !isLineBaudRate(options.baud)) {
        throw ModbusLineError("cannot use serial device " + options.device + " at " +
                              std::to_string(options.baud) + " baud: the line can be set to " +
                              lineBaudRatesText());
    }
    // A gateway's network carries no characters at a rate: no wire time, no gap between frames.
    characterTime_ = tcp ? Clock::duration::zero() : characterTime(options.baud, options.parity);
    frameGap_ = tcp ? Clock::duration::zero() : frameGapAt(options.baud, options.parity);
    recoveryQuiet_ = std::max<Clock::duration>(
        frameGap_, std::chrono::microseconds(
                       static_cast<long long>(options.timeoutMs * 1000 * kRecoveryQuietShare)));
    if (tcp) {
        const auto colon = options.tcp.rfind(':');
        const std::string host = options.tcp.substr(0, colon);
        const std::string port = colon == std::string::npos ? "502" : options.tcp.substr(colon + 1);
        context_ = modbus_new_tcp_pi(host.c_str(), port.c_str());
        options_.repliesTakeWireTime = false;
    } else {
        context_ = modbus_new_rtu(options.device.c_str(), options.baud, options.parity, 8, 1);
    }
    if (context_ == nullptr) {
        throw ModbusLineError("cannot use " + name() + ": " + modbus_strerror(errno));
    }
    const auto seconds = static_cast<std::uint32_t>(options.timeoutMs / 1000);
    const auto micros = static_cast<std::uint32_t>(options.timeoutMs % 1000 * 1000);
    modbus_set_slave(context_, options.slave);
    modbus_set_response_timeout(context_, seconds, micros);
    // A reply cut short is given up after the reply timeout too, not libmodbus's 500 ms.
    modbus_set_byte_timeout(context_, seconds, micros);
    // libmodbus's error recovery is left off. Its link recovery resends a request until the
    // write succeeds, which never ends while the device is unplugged; its protocol recovery
    // waits a whole reply timeout after a damaged frame, before the line's own recovery.
    modbus_set_error_recovery(context_, MODBUS_ERROR_RECOVERY_NONE);
    try {
        open();
    } catch (...) {
        modbus_free(context_);
        throw;
    }
}

ModbusLine::~ModbusLine()
{
    if (open_) {
        modbus_close(context_);
    }
    modbus_free(context_);
}

void ModbusLine::open()
{
    lastOpenTry_ = Clock::now();
    if (modbus_connect(context_) != 0) {
        throw ModbusLineError("cannot open " + name() + ": " + modbus_strerror(errno));
    }
    if (options_.tcp.empty() && !lineRunsAt(modbus_get_socket(context_), options_.baud)) {
        modbus_close(context_);
        throw ModbusLineError("cannot set serial device " + options_.device + " to " +
                              std::to_string(options_.baud) + " baud");
    }
    open_ = true;
}

std::string ModbusLine::name() const
{
    return options_.tcp.empty() ? "serial device " + options_.device : "gateway " + options_.tcp;
}

void ModbusLine::setSlave(int slave)
{
    options_.slave = slave;
    modbus_set_slave(context_, slave);
}

bool ModbusLine::usable()
{
    if (open_) {
        return true;
    }
    if (Clock::now() - lastOpenTry_ < std::chrono::milliseconds(options_.reopenIntervalMs)) {
        return false;
    }
    try {
        open();
    } catch (const ModbusLineError&) {
        return false;
    }
    notices_.push_back(name() + " is back: polling resumes");
    return true;
}

std::vector<std::string> ModbusLine::takeNotices()
{
    std::vector<std::string> taken;
    taken.swap(notices_);
    return taken;
}

void ModbusLine::lost(int error)
{
    modbus_close(context_);
    open_ = false;
    lastOpenTry_ = Clock::now();
    notices_.push_back(name() + " lost (" + modbus_strerror(error) +
                       "): trying to reopen it every " + std::to_string(options_.reopenIntervalMs) +
                       " ms");
}

bool ModbusLine::inputWithin(Clock::duration timeout)
{
    const int fd = modbus_get_socket(context_);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left =
            std::max<Clock::duration>(deadline - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(ns / 1000000000),
                            static_cast<long>(ns % 1000000000)};
        pollfd watched{fd, POLLIN, 0};
        const int ready = ppoll(&watched, 1, &wait, nullptr);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A line that reports only its hang-up has nothing to read: the read finds it gone.
        return ready > 0 && (watched.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    }
}

ModbusLine::Frame ModbusLine::receiveFrame()
{
    Frame frame;
    std::uint8_t bytes[MODBUS_TCP_MAX_ADU_LENGTH];
    const int received = modbus_receive_confirmation(context_, bytes);
    lastInput_ = Clock::now();
    if (received > 0 && !options_.tcp.empty()) {
        // A TCP reply in the shape of an RTU frame, which the rest reads: without the
        // transaction, protocol and length words before the unit id, and with two bytes where
        // an RTU frame's CRC stands (libmodbus checked the frame; nothing reads them).
        frame.kind = received > kMbapBeforeUnit ? FrameKind::Complete : FrameKind::Damaged;
        if (frame.kind == FrameKind::Complete) {
            frame.bytes.assign(bytes + kMbapBeforeUnit, bytes + received);
            frame.bytes.insert(frame.bytes.end(), 2, 0);
        }
    } else if (received > 0) {
        frame.kind = FrameKind::Complete;
        frame.bytes.assign(bytes, bytes + received);
    } else if (received == 0) {
        frame.kind = FrameKind::OtherSlave;  // libmodbus skips the CRC of another slave's frame
    } else {
        frame.error = errno;
        frame.kind = deviceGone(frame.error) ? FrameKind::Gone : FrameKind::Damaged;
    }
    return frame;
}

void ModbusLine::prune()
{
    const auto now = Clock::now();
    for (const Owed& owed : owed_) {
        if (owed.until <= now && isReadFunction(owed.function)) {
            pastHorizon_[{owed.slave, ReplyShape{owed.function, owed.byteCount}}] = owed.until;
        }
    }
    owed_.erase(std::remove_if(owed_.begin(), owed_.end(),
                               [now](const Owed& owed) { return owed.until <= now; }),
                owed_.end());
}

bool ModbusLine::settlesOwed(const std::vector<std::uint8_t>& frame)
{
    if (frame.size() < 3) {
        return false;
    }
    for (auto it = owed_.begin(); it != owed_.end(); ++it) {
        const bool read = isReadFunction(it->function);
        if (frame[0] == it->slave && frame[1] == it->function &&
            (read ? frame[2] == it->byteCount
                  : frame.size() >= 4 && wordAt(frame.data() + 2) == it->address)) {
            owed_.erase(it);
            return true;
        }
    }
    return false;
}

ReplyShapes ModbusLine::owedShapes()
{
    prune();
    ReplyShapes shapes;
    for (const Owed& owed : owed_) {
        if (owed.slave == options_.slave && isReadFunction(owed.function)) {
            shapes.insert(ReplyShape{owed.function, owed.byteCount});
        }
    }
    return shapes;
}

bool ModbusLine::owes(const ReplyShape& shape)
{
    return owedShapes().count(shape) != 0;
}

bool ModbusLine::othersOwe()
{
    prune();
    return std::any_of(owed_.begin(), owed_.end(),
                       [this](const Owed& owed) { return owed.slave != options_.slave; });
}

bool ModbusLine::awaitOwedReply()
{
    prune();
    std::optional<Clock::time_point> first;
    for (const Owed& owed : owed_) {
        if (owed.slave == options_.slave) {
            first = first ? std::min(*first, owed.until) : owed.until;
        }
    }
    if (!first || !open_) {
        return false;
    }
    if (inputWithin(*first - Clock::now())) {
        outOfStep_ = !settle() || outOfStep_;
        return true;
    }
    prune();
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
    if (unconfirmed_ == Unconfirmed::No || !open_) {
        return true;
    }
    const auto timeout = std::chrono::milliseconds(options_.timeoutMs);
    const auto until = unconfirmed_ == Unconfirmed::Lately
                           ? lastAnsweredSent_ + timeout
                           : lastCarriedBy_ + std::min<Clock::duration>(
                                                  *std::max_element(recentTurnarounds_.begin(),
                                                                    recentTurnarounds_.end()),
                                                  timeout);
    unconfirmed_ = Unconfirmed::No;
    return settle(until);
}

bool ModbusLine::settle(Clock::time_point until)
{
    for (;;) {
        const auto quietLeft = std::max(lastInput_ + frameGap_, until) - Clock::now();
        if (!inputWithin(std::max<Clock::duration>(quietLeft, Clock::duration::zero()))) {
            return true;
        }
        const Frame frame = receiveFrame();
        if (frame.kind == FrameKind::Gone) {
            lost(frame.error);
            return true;  // the request finds the device gone
        }
        if (frame.kind != FrameKind::Complete) {
            // Noise, or a damaged late reply: nothing to read in it.
            recover();
            continue;
        }
        // A reply sent twice, or the late reply of a timed-out request.
        if (frame.bytes == lastReply_ || settlesOwed(frame.bytes)) {
            continue;
        }
        recover();
        return false;
    }
}

void ModbusLine::recover()
{
    modbus_flush(context_);
    const auto limit = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
    while (Clock::now() < limit && inputWithin(recoveryQuiet_)) {
        modbus_flush(context_);
        lastInput_ = Clock::now();
    }
}

ModbusLine::Exchanged ModbusLine::exchange(const std::vector<std::uint8_t>& request,
                                           const Expected& expected)
{
    Exchanged result;
    if (!settle() || takeOutOfStep()) {
        result.outcome = Outcome::OutOfStep;
        result.error = "the line is out of step: a reply no request explains came before it";
        return result;
    }
    if (!open_) {
        result.outcome = Outcome::Gone;
        result.error = name() + " lost";
        return result;
    }
    const auto sent = Clock::now();
    if (modbus_send_raw_request(context_, request.data(), static_cast<int>(request.size())) < 0) {
        const int error = errno;
        result.error = modbus_strerror(error);
        result.outcome = Outcome::Gone;
        if (deviceGone(error)) {
            lost(error);
        }
        return result;
    }
    // Request and reply on the wire: the request's bytes and its CRC, then the reply's.
    const auto carried = [this, &request](std::size_t replyLength) {
        return characterTime_ * static_cast<int>(request.size() + 2 + replyLength);
    };
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
    for (;;) {
        if (!inputWithin(deadline - Clock::now())) {
            result.outcome = Outcome::TimedOut;
            result.error = modbus_strerror(ETIMEDOUT);
            owed_.push_back(
                Owed{options_.slave, expected.function, expected.byteCount, expected.address,
                     sent + std::chrono::milliseconds(kOwedHorizon * options_.timeoutMs)});
            return result;
        }
        Frame frame = receiveFrame();
        if (frame.kind == FrameKind::Gone) {
            result.outcome = Outcome::Gone;
            result.error = modbus_strerror(frame.error);
            lost(frame.error);
            return result;
        }
        if (frame.kind == FrameKind::OtherSlave && othersOwe()) {
            continue;  // another device's late reply, on a line several devices share
        }
        if (frame.kind != FrameKind::Complete) {
            result.outcome = Outcome::Damaged;
            result.error = frame.kind == FrameKind::OtherSlave ? "reply from another slave"
                                                               : modbus_strerror(frame.error);
            recover();
            return result;
        }
        const std::vector<std::uint8_t>& bytes = frame.bytes;
        if (settlesOwed(bytes)) {
            continue;  // an earlier request's late reply; this one's may still come
        }
        const bool early =
            options_.repliesTakeWireTime && lastInput_ - sent < carried(bytes.size()) * 9 / 10;
        if (!early && bytes.size() == 5 && bytes[1] == (expected.function | kExceptionBit)) {
            result.outcome = Outcome::Exception;
            result.exception = bytes[2];
            result.error = modbus_strerror(MODBUS_ENOBASE + bytes[2]);
            lastReply_ = bytes;
            return result;
        }
        const bool ours = static_cast<int>(bytes.size()) == expected.replyLength &&
                          bytes[1] == expected.function &&
                          (expected.byteCount >= 0 ? bytes[2] == expected.byteCount
                                                   : wordAt(bytes.data() + 2) == expected.address);
        if (!ours || early) {
            result.outcome = Outcome::OutOfStep;
            result.error = std::string("the line is out of step: ") +
                           (early ? "a reply came sooner than the line carries it"
                                  : "a reply to another request came (function " +
                                        std::to_string(bytes[1]) + ")");
            recover();
            return result;
        }
        const auto took = lastInput_ - sent - carried(bytes.size());
        lastReplyMs_ = std::chrono::duration<double, std::milli>(lastInput_ - sent).count();
        lastTurnaroundMs_.reset();
        if (options_.repliesTakeWireTime) {
            // A reply from 0.9 of its wire time on is taken; what it took less than its wire
            // time is the line's rate against ours, not a turnaround.
            lastTurnaroundMs_ =
                std::max(0.0, std::chrono::duration<double, std::milli>(took).count());
        }
        if (expected.byteCount >= 0) {
            // The last 16 reads' turnarounds.
            constexpr std::size_t kRecentReplies = 16;
            if (recentTurnarounds_.size() < kRecentReplies) {
                recentTurnarounds_.push_back(took);
            } else {
                recentTurnarounds_[nextTurnaround_] = took;
            }
            nextTurnaround_ = (nextTurnaround_ + 1) % kRecentReplies;
            lastAnsweredSent_ = sent;
            lastCarriedBy_ = sent + carried(bytes.size());
            const auto past = pastHorizon_.find(
                {options_.slave, ReplyShape{expected.function, expected.byteCount}});
            if (past != pastHorizon_.end()) {
                const bool lately =
                    sent - past->second <
                    std::chrono::milliseconds(kPastHorizonWatch * options_.timeoutMs);
                unconfirmed_ =
                    std::max(unconfirmed_, lately ? Unconfirmed::Lately : Unconfirmed::LongAgo);
            }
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
    if (!usable()) {
        reply.error = name() + " not open";
        return reply;
    }
    const ReplyShape shape = replyShape(table, count);
    std::vector<std::uint8_t> request{static_cast<std::uint8_t>(options_.slave),
                                      static_cast<std::uint8_t>(shape.function)};
    appendWord(request, address);
    appendWord(request, count);
    Expected expected;
    expected.function = shape.function;
    expected.byteCount = shape.byteCount;
    expected.replyLength = 5 + shape.byteCount;
    const Exchanged result = exchange(request, expected);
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
    std::vector<std::uint8_t> request{static_cast<std::uint8_t>(options_.slave), kWriteSingle};
    appendWord(request, address);
    appendWord(request, value);
    return lastWrite_ = writeExchange(request.data(), static_cast<int>(request.size()));
}

WriteReply ModbusLine::writeRegisters(int address, int count, const std::uint16_t* values)
{
    if (count < 1 || count > MODBUS_MAX_WRITE_REGISTERS) {
        lastWrite_ = WriteReply{};
        lastWrite_.error = "cannot write " + std::to_string(count) + " registers in one request";
        return lastWrite_;
    }
    std::vector<std::uint8_t> request{static_cast<std::uint8_t>(options_.slave), kWriteMultiple};
    appendWord(request, address);
    appendWord(request, count);
    request.push_back(static_cast<std::uint8_t>(count * 2));
    for (int i = 0; i < count; ++i) {
        appendWord(request, values[i]);
    }
    return lastWrite_ = writeExchange(request.data(), static_cast<int>(request.size()));
}

// libmodbus's own write calls only say whether the reply matched; the device object judges the
// reply itself, so the request goes out raw (libmodbus frames it and checks the reply's CRC)
// and the reply's words are handed back as they came. The reply must still answer this
// request: the same slave, function and register address.
WriteReply ModbusLine::writeExchange(const std::uint8_t* request, int length)
{
    WriteReply reply;
    ++exchanges_;
    if (!usable()) {
        reply.error = name() + " not open";
        return reply;
    }
    Expected expected;
    expected.function = request[1];
    expected.address = wordAt(request + 2);
    expected.replyLength = 8;
    // The echo of a write that timed out may still come, and would pass for this one's.
    while (std::any_of(owed_.begin(), owed_.end(),
                       [this, &expected](const Owed& owed) {
                           return owed.slave == options_.slave &&
                                  owed.function == expected.function &&
                                  owed.address == expected.address;
                       }) &&
           awaitOwedReply()) {
    }
    const Exchanged result =
        exchange(std::vector<std::uint8_t>(request, request + length), expected);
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
    if (expected.function == kWriteSingle) {
        reply.words[0] = second;  // the echoed value
        reply.words[1] = first;   // the echoed address
    } else {
        reply.words[0] = answer[1];  // the function code, 16
        reply.words[1] = second;     // the register count
    }
    return reply;
}

}  // namespace modbus
