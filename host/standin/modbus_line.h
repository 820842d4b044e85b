#pragma once
// A Modbus RTU line to one field device, through libmodbus: reads of register blocks and
// register writes whose reply is kept word for word, so the device object can judge it.
//
// Request and reply belong together. RTU frames carry no transaction number, so a reply that
// comes after its request timed out would be taken for the next request's reply if it has the
// same shape. The line therefore discards whatever is pending before every request (and waits
// for a quiet line first), and after every timeout or damaged frame it discards input until the
// line has been quiet for a whole reply timeout. A reply is taken only when libmodbus finds it
// to answer the request just sent: slave id, function code, byte count (and CRC).
//
// When the serial device goes away (an I/O error, an unplugged USB adapter), the line closes it
// and tries to reopen it on later requests, at most once every reopenIntervalMs (a second
// unless set); takeNotices() says so once.

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/standin/modbus_settings.h"

typedef struct _modbus modbus_t;

namespace standin {

struct LineOptions {
    std::string device;  // the serial device, e.g. /dev/ttyUSB0
    int baud = 9600;
    char parity = 'N';
    int slave = 1;
    int timeoutMs = 500;          // for each reply
    int reopenIntervalMs = 1000;  // how often a lost serial device is tried again
};

// The line cannot be opened or set up; the message names the device and the reason.
class ModbusLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How one read exchange went.
struct ReadReply {
    std::string error;  // empty: the words are the reply's; otherwise why not
    int exception = 0;  // the code of an exception reply (2: illegal data address), or 0
    bool answered() const { return error.empty(); }
};

// How one write exchange went.
struct WriteReply {
    bool answered = false;  // a reply of the written function came back
    std::string error;      // otherwise, why not (timeout, exception reply, ...)
    int exception = 0;      // the code of an exception reply: the device refused the write
    // The reply's words: for function 06 the echoed value, then the address; for function 16
    // the function code, then the register count.
    std::uint16_t words[2] = {0, 0};
};

class ModbusLine {
public:
    // Opens and configures the serial device (8 data bits, 1 stop bit). Throws ModbusLineError,
    // also for a baud rate the line cannot be set to.
    explicit ModbusLine(const LineOptions& options);
    ~ModbusLine();
    ModbusLine(const ModbusLine&) = delete;
    ModbusLine& operator=(const ModbusLine&) = delete;

    const LineOptions& options() const { return options_; }

    // Reads `count` registers from `address` into `words`.
    ReadReply read(RegisterTable table, int address, int count, std::uint16_t* words);

    // Function 06 and function 16. The reply is also kept as lastWrite().
    WriteReply writeRegister(int address, int value);
    WriteReply writeRegisters(int address, int count, const std::uint16_t* values);
    const WriteReply& lastWrite() const { return lastWrite_; }
    // How many write exchanges have been tried on the line.
    int exchanges() const { return exchanges_; }

    // What happened to the serial device since the last call (lost, reopened), once each.
    std::vector<std::string> takeNotices();

private:
    using Clock = std::chrono::steady_clock;

    void open();
    // False while the device is lost and not yet back.
    bool usable();
    // After a failed exchange: a lost device is closed; a timeout or a damaged frame leaves
    // the line to quiet down. Returns the reason as text.
    std::string failed(int error);
    void discardUntilQuiet(int quietMs, int limitMs);
    WriteReply exchange(const std::uint8_t* request, int length);

    LineOptions options_;
    modbus_t* context_ = nullptr;
    bool open_ = false;
    Clock::time_point lastOpenTry_;
    int frameGapMs_ = 2;  // 3.5 characters at the line's rate, at least 2 ms
    std::vector<std::string> notices_;
    WriteReply lastWrite_;
    int exchanges_ = 0;
};

}  // namespace standin
