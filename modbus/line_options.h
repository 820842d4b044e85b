#pragma once
// How a Modbus line is set up: the serial device or the TCP gateway, its rate, parity and stop
// bits, the slave the requests go to and how long a reply may take.

#include <stdexcept>
#include <string>

#include "modbus/frame_timing.h"

namespace modbus {

struct LineOptions {
    std::string device;  // the serial device, e.g. /dev/ttyUSB0
    // A Modbus TCP gateway instead, "HOST:PORT": libmodbus's TCP back end, with the same reply
    // timeout, fault handling and owed replies; baud and parity are the gateway's own business.
    std::string tcp;
    int baud = 9600;
    char parity = 'N';
    int stopBits = 1;  // 1 or 2; always 8 data bits
    int slave = 1;
    int timeoutMs = 500;          // for each reply
    int reopenIntervalMs = 1000;  // how often a lost serial device is tried again
    // A line that cannot be opened at the start is taken as lost (tried again every
    // reopenIntervalMs, its reads failing meanwhile) instead of refused: a site's other lines
    // poll on.
    bool openLater = false;
    // Whether replies come no sooner than the line can carry them, so that a reply too early
    // for its request is known to be another's. True for a serial device; a pseudo-terminal
    // carries bytes at once unless its peer paces itself (the simulated device does).
    bool repliesTakeWireTime = false;
    // For how long a timed-out request's late reply is still waited for, in milliseconds: 0 for
    // the default, 20 x timeoutMs or 10 s, whichever is longer (owed_replies.h).
    int horizonMs = 0;
    // Asked while the line waits for input: once it says true, every wait ends within
    // kStopCheckMs and the exchange fails, so that a stop never waits for a reply timeout.
    bool (*stopRequested)() = nullptr;

    SerialFormat format() const { return {baud, parity, stopBits}; }
};

// How often a waiting line asks stopRequested.
constexpr int kStopCheckMs = 50;

// The line cannot be opened or set up; the message names the device and the reason.
class ModbusLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace modbus
