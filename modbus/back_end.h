#pragma once
// One of libmodbus's back ends under a line: serial RTU (rtu_back_end.h) or TCP
// (tcp_back_end.h). The link (link.h) opens, times and reads every line the same way; what
// differs between them is here: how libmodbus's context is made and checked once connected,
// what a character takes on the line, and how a message read becomes the RTU-shaped frame the
// rest of the line reads.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modbus/frame.h"
#include "modbus/frame_timing.h"
#include "modbus/line_options.h"

// libmodbus's own name for its context; declared here so this header needs not include it.
typedef struct _modbus modbus_t;  // NOLINT(bugprone-reserved-identifier)

namespace modbus {

class BackEnd {
public:
    virtual ~BackEnd() = default;

    // "serial device /dev/ttyUSB0" or "gateway 10.0.0.5:502", as messages name the line.
    virtual std::string name() const = 0;
    // libmodbus's context for the line, not yet connected; nullptr, errno saying why, when it
    // cannot be made.
    virtual modbus_t* newContext() const = 0;
    // Right after connecting: throws ModbusLineError when the line is not as it was asked to be.
    virtual void checkConnected(modbus_t* context) const = 0;
    // Why connecting failed with `error` (errno): libmodbus's text for it, unless the back end
    // can say more.
    virtual std::string whyNotConnected(int error) const;
    virtual FrameTiming timing() const = 0;
    // Sends a request (slave, function and data); `transaction` is its own id where the back
    // end carries one (TCP). 0 when it went out, otherwise errno.
    virtual int send(modbus_t* context, const std::vector<std::uint8_t>& request,
                     std::uint16_t transaction) const = 0;
    // A message modbus_receive_confirmation read, `length` > 0 bytes, as a frame.
    virtual Frame frameOf(const std::uint8_t* message, int length) const = 0;
    // What modbus_receive_confirmation read when it said 0: a frame of a slave other than the
    // context's, whose CRC libmodbus did not check. Complete, its CRC checked, when it is one.
    virtual Frame otherSlaveFrame(const std::uint8_t* message) const = 0;
};

// The back end the options ask for: TCP for a gateway, else serial RTU. Throws ModbusLineError
// for a rate a serial line cannot be set to.
std::unique_ptr<BackEnd> backEndFor(const LineOptions& options);

}  // namespace modbus
