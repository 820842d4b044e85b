#pragma once
// The line a device is polled on, and the one way its line options are made: what the line
// gives (a site file's line, or run's --serial, --tcp, --baud, --parity, --stop-bits and
// --slave), and for what it leaves out, the device's own "modbusSetting".

#include <optional>
#include <string>

#include "modbus/line_options.h"
#include "modbus/modbus_settings.h"

namespace korvahost {

struct DeviceLine {
    std::string serial;  // the serial device; empty for a gateway
    std::string tcp;     // "HOST:PORT" of a Modbus TCP gateway
    // Nothing: the settings' own.
    std::optional<int> baud;
    std::optional<char> parity;
    std::optional<int> stopBits;
    std::optional<int> slave;
    std::optional<int> timeoutMs;
    // The peer paces its replies to the line's rate, though on a pseudo-terminal (the simulated
    // device unless --unpaced).
    bool pacedPeer = false;
};

// A pseudo-terminal carries a reply at once: only a serial device, or a paced peer, lets a
// reply too early for its request be known as another's.
modbus::LineOptions lineOptionsFor(const modbus::ModbusSettings& modbus, const DeviceLine& line);

}  // namespace korvahost
