#include "tools/korva-host/polling/device_line.h"

#include "modbus/pseudo_terminal.h"
#include "tools/korva-host/polling/command_input.h"

namespace korvahost {

modbus::LineOptions lineOptionsFor(const modbus::ModbusSettings& modbus, const DeviceLine& line)
{
    modbus::LineOptions options;
    options.device = line.serial;
    options.tcp = line.tcp;
    options.baud = line.baud.value_or(modbus.baud);
    options.parity = line.parity.value_or(modbus.parity);
    options.stopBits = line.stopBits.value_or(modbus.stopBits);
    options.slave = line.slave.value_or(modbus.slave);
    options.timeoutMs = line.timeoutMs.value_or(modbus.timeoutMs);
    options.horizonMs = modbus.horizonMs;
    // Ctrl-C ends a run within a second, whatever the line is waiting for.
    options.stopRequested = stopRequested;
    options.repliesTakeWireTime =
        line.tcp.empty() && (line.pacedPeer || !modbus::isPseudoTerminal(line.serial));
    return options;
}

}  // namespace korvahost
