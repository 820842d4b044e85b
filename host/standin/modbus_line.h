#pragma once
// A Modbus RTU line to one field device, through libmodbus: reads of register blocks and
// register writes whose reply is kept word for word, so the device object can judge it.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "host/standin/modbus_settings.h"

typedef struct _modbus modbus_t;

namespace standin {

struct LineOptions {
    std::string device;  // the serial device, e.g. /dev/ttyUSB0
    int baud = 9600;
    char parity = 'N';
    int slave = 1;
    int timeoutMs = 500;  // for each reply
};

// The line cannot be opened; the message names the device and the reason.
class ModbusLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How one write exchange went.
struct WriteReply {
    bool answered = false;  // a reply of the written function came back
    std::string error;      // otherwise, why not (timeout, exception reply, ...)
    // The reply's words: for function 06 the echoed value, then the address; for function 16
    // the function code, then the register count.
    std::uint16_t words[2] = {0, 0};
};

class ModbusLine {
public:
    // Opens and configures the serial device (8 data bits, 1 stop bit). Throws ModbusLineError.
    explicit ModbusLine(const LineOptions& options);
    ~ModbusLine();
    ModbusLine(const ModbusLine&) = delete;
    ModbusLine& operator=(const ModbusLine&) = delete;

    const LineOptions& options() const { return options_; }

    // Reads `count` registers from `address` into `words`. Returns an empty text on success,
    // otherwise the reason (libmodbus's message).
    std::string read(RegisterTable table, int address, int count, std::uint16_t* words);

    // Function 06 and function 16. The reply is also kept as lastWrite().
    WriteReply writeRegister(int address, int value);
    WriteReply writeRegisters(int address, int count, const std::uint16_t* values);
    const WriteReply& lastWrite() const { return lastWrite_; }
    // How many write exchanges have been tried on the line.
    int exchanges() const { return exchanges_; }

private:
    WriteReply exchange(const std::uint8_t* request, int length);

    LineOptions options_;
    modbus_t* context_ = nullptr;
    WriteReply lastWrite_;
    int exchanges_ = 0;
};

}  // namespace standin
