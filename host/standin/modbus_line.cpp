#include "host/standin/modbus_line.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <modbus.h>

#include "host/standin/line_speed.h"

namespace standin {

namespace {

constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kWriteMultiple = 0x10;
constexpr std::uint8_t kExceptionBit = 0x80;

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

// A timeout or a frame libmodbus refused: bytes of it, or of a late reply, may still come.
bool lineUnsettled(int error)
{
    return error == ETIMEDOUT || error == EMBBADCRC || error == EMBBADDATA || error == EMBBADEXC ||
           error == EMBUNKEXC || error == EMBMDATA || error == EMBBADSLAVE;
}

// 3.5 characters of 11 bits at most, rounded up; never below 2 ms, which covers the
// scheduling of a pseudo-terminal's peer and the 1.75 ms the standard fixes above 19200 baud.
int frameGapMs(int baud)
{
    return std::max(2, static_cast<int>(std::ceil(3.5 * 11 * 1000.0 / baud)));
}

}  // namespace

ModbusLine::ModbusLine(const LineOptions& options) : options_(options)
{
    if (!isLineBaudRate(options.baud)) {
        throw ModbusLineError("cannot use serial device " + options.device + " at " +
                              std::to_string(options.baud) + " baud: the line can be set to " +
                              lineBaudRatesText());
    }
    frameGapMs_ = frameGapMs(options.baud);
    context_ = modbus_new_rtu(options.device.c_str(), options.baud, options.parity, 8, 1);
    if (context_ == nullptr) {
        throw ModbusLineError("cannot use serial device " + options.device + ": " +
                              modbus_strerror(errno));
    }
    const auto seconds = static_cast<std::uint32_t>(options.timeoutMs / 1000);
    const auto micros = static_cast<std::uint32_t>(options.timeoutMs % 1000 * 1000);
    modbus_set_slave(context_, options.slave);
    modbus_set_response_timeout(context_, seconds, micros);
    // A reply cut short is given up after the reply timeout too, not libmodbus's 500 ms.
    modbus_set_byte_timeout(context_, seconds, micros);
    // The link recovery of libmodbus is left off: it resends a request until the write
    // succeeds, which never ends while the device is unplugged. The protocol recovery flushes
    // after a damaged frame, and waits out a reply from another slave or of another function.
    modbus_set_error_recovery(context_, MODBUS_ERROR_RECOVERY_PROTOCOL);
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
        throw ModbusLineError("cannot open serial device " + options_.device + ": " +
                              modbus_strerror(errno));
    }
    if (!lineRunsAt(modbus_get_socket(context_), options_.baud)) {
        modbus_close(context_);
        throw ModbusLineError("cannot set serial device " + options_.device + " to " +
                              std::to_string(options_.baud) + " baud");
    }
    open_ = true;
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
    notices_.push_back("serial device " + options_.device + " is back: polling resumes");
    return true;
}

std::vector<std::string> ModbusLine::takeNotices()
{
    std::vector<std::string> taken;
    taken.swap(notices_);
    return taken;
}

std::string ModbusLine::failed(int error)
{
    const std::string reason = modbus_strerror(error);
    if (deviceGone(error)) {
        modbus_close(context_);
        open_ = false;
        lastOpenTry_ = Clock::now();
        notices_.push_back("serial device " + options_.device + " lost (" + reason +
                           "): trying to reopen it every " +
                           std::to_string(options_.reopenIntervalMs) + " ms");
    } else if (lineUnsettled(error)) {
        discardUntilQuiet(options_.timeoutMs, 3 * options_.timeoutMs);
    }
    return reason;
}

// modbus_flush discards only what has arrived; what is still on its way is waited for.
void ModbusLine::discardUntilQuiet(int quietMs, int limitMs)
{
    const int fd = modbus_get_socket(context_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    modbus_flush(context_);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return;
        }
        pollfd watched{fd, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(std::min<long long>(quietMs, left)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Quiet, or a line that reports only its hang-up: nothing more to discard.
        if (ready <= 0 || (watched.revents & POLLIN) == 0) {
            return;
        }
        modbus_flush(context_);
    }
}

ReadReply ModbusLine::read(RegisterTable table, int address, int count, std::uint16_t* words)
{
    ReadReply reply;
    if (!usable()) {
        reply.error = "serial device " + options_.device + " not open";
        return reply;
    }
    // A late or doubled reply to an earlier request must not be taken for this one's.
    discardUntilQuiet(frameGapMs_, options_.timeoutMs);
    const int read = table == RegisterTable::Holding
                         ? modbus_read_registers(context_, address, count, words)
                         : modbus_read_input_registers(context_, address, count, words);
    // libmodbus hands back exactly the registers asked for, or -1: a reply of another count
    // it refuses itself (EMBBADDATA).
    if (read == count) {
        return reply;
    }
    const int error = errno;
    if (error > MODBUS_ENOBASE && error < EMBBADCRC) {
        reply.exception = error - MODBUS_ENOBASE;
    }
    reply.error = failed(error);
    return reply;
}

WriteReply ModbusLine::writeRegister(int address, int value)
{
    std::vector<std::uint8_t> request{static_cast<std::uint8_t>(options_.slave), kWriteSingle};
    appendWord(request, address);
    appendWord(request, value);
    return lastWrite_ = exchange(request.data(), static_cast<int>(request.size()));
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
    return lastWrite_ = exchange(request.data(), static_cast<int>(request.size()));
}

// libmodbus's own write calls only say whether the reply matched; the device object judges the
// reply itself, so the request goes out raw (libmodbus still frames it and checks the reply's
// CRC) and the reply's words are handed back as they came. The reply must still answer this
// request: the same slave, function and register address.
WriteReply ModbusLine::exchange(const std::uint8_t* request, int length)
{
    WriteReply reply;
    ++exchanges_;
    if (!usable()) {
        reply.error = "serial device " + options_.device + " not open";
        return reply;
    }
    const std::uint8_t function = request[1];
    discardUntilQuiet(frameGapMs_, options_.timeoutMs);
    std::uint8_t answer[MODBUS_RTU_MAX_ADU_LENGTH];
    if (modbus_send_raw_request(context_, request, length) < 0) {
        reply.error = failed(errno);
        return reply;
    }
    const int received = modbus_receive_confirmation(context_, answer);
    if (received < 0) {
        reply.error = failed(errno);
    } else if (received == 0 || answer[0] != request[0]) {
        reply.error = "reply from another slave";
        discardUntilQuiet(options_.timeoutMs, 3 * options_.timeoutMs);
    } else if (answer[1] == (function | kExceptionBit)) {
        reply.exception = answer[2];
        reply.error =
            std::string("exception reply: ") + modbus_strerror(MODBUS_ENOBASE + answer[2]);
    } else if (answer[1] != function || received < 8 || wordAt(answer + 2) != wordAt(request + 2)) {
        reply.error = "reply to another request (function " + std::to_string(answer[1]) +
                      ", register " + std::to_string(wordAt(answer + 2)) + ")";
        discardUntilQuiet(options_.timeoutMs, 3 * options_.timeoutMs);
    } else {
        const std::uint16_t first = wordAt(answer + 2);
        const std::uint16_t second = wordAt(answer + 4);
        reply.answered = true;
        if (function == kWriteSingle) {
            reply.words[0] = second;  // the echoed value
            reply.words[1] = first;   // the echoed address
        } else {
            reply.words[0] = answer[1];  // the function code, 16
            reply.words[1] = second;     // the register count
        }
    }
    return reply;
}

}  // namespace standin
