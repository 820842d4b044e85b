#include "host/standin/modbus_line.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <modbus.h>

namespace standin {

namespace {

constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kWriteMultiple = 0x10;
constexpr std::uint8_t kExceptionBit = 0x80;

std::string lastModbusError()
{
    return modbus_strerror(errno);
}

void appendWord(std::vector<std::uint8_t>& bytes, int word)
{
    bytes.push_back(static_cast<std::uint8_t>((word >> 8) & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xff));
}

}  // namespace

ModbusLine::ModbusLine(const LineOptions& options) : options_(options)
{
    context_ = modbus_new_rtu(options.device.c_str(), options.baud, options.parity, 8, 1);
    if (context_ == nullptr) {
        throw ModbusLineError("cannot use serial device " + options.device + ": " +
                              lastModbusError());
    }
    const auto seconds = static_cast<std::uint32_t>(options.timeoutMs / 1000);
    const auto micros = static_cast<std::uint32_t>(options.timeoutMs % 1000 * 1000);
    if (modbus_set_slave(context_, options.slave) != 0 ||
        modbus_set_response_timeout(context_, seconds, micros) != 0 ||
        modbus_connect(context_) != 0) {
        const std::string reason = lastModbusError();
        modbus_free(context_);
        throw ModbusLineError("cannot open serial device " + options.device + ": " + reason);
    }
}

ModbusLine::~ModbusLine()
{
    modbus_close(context_);
    modbus_free(context_);
}

std::string ModbusLine::read(RegisterTable table, int address, int count, std::uint16_t* words)
{
    const int read = table == RegisterTable::Holding
                         ? modbus_read_registers(context_, address, count, words)
                         : modbus_read_input_registers(context_, address, count, words);
    if (read == count) {
        return "";
    }
    return read < 0 ? lastModbusError() : "short reply";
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
// CRC) and the reply's words are handed back as they came.
WriteReply ModbusLine::exchange(const std::uint8_t* request, int length)
{
    WriteReply reply;
    ++exchanges_;
    const std::uint8_t function = request[1];
    // A late reply to an earlier request must not be taken for this one's.
    modbus_flush(context_);
    std::uint8_t answer[MODBUS_RTU_MAX_ADU_LENGTH];
    if (modbus_send_raw_request(context_, request, length) < 0) {
        reply.error = lastModbusError();
        return reply;
    }
    const int received = modbus_receive_confirmation(context_, answer);
    if (received < 0) {
        reply.error = lastModbusError();
    } else if (received == 0) {
        reply.error = "reply from another slave";
    } else if (answer[1] == (function | kExceptionBit)) {
        reply.error =
            std::string("exception reply: ") + modbus_strerror(MODBUS_ENOBASE + answer[2]);
    } else if (answer[1] != function || received < 8) {
        reply.error = "unexpected reply (function " + std::to_string(answer[1]) + ")";
    } else {
        const std::uint16_t first = static_cast<std::uint16_t>(answer[2] << 8 | answer[3]);
        const std::uint16_t second = static_cast<std::uint16_t>(answer[4] << 8 | answer[5]);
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
