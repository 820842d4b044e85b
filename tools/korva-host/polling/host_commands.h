#pragma once
// The commands korva-host run takes on standard input, one a line:
//   write ADDR VALUE          one register (command 206)
//   write ADDR V1,V2,...      several registers from ADDR (command 210)
//   status                    the device's write status (a code it does not settle, 802)
//   json                      the device's JSON data as text (command 801)
//   fault NAME                with --simulate: a fault of simulated_device.h by its name
// and with --site --simulate, the one command of a site (a device named, as no other command
// says which device it is for):
//   fault DEVICE FAULT        a fault of simulator/unit_fault.h: silent, late MS, ...
// Numbers are decimal, 0 to 65535, read as every number korva-host reads; a write's registers
// end at address 65535 at the latest.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/korva-host/simulator/unit_fault.h"

namespace korvahost {

class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HostCommand {
    enum Kind { Write, Status, Json, Fault };
    Kind kind = Status;
    int address = 0;
    std::vector<std::uint16_t> values;
    bool severalRegisters = false;  // V1,V2,... (even with one value and a comma)
    std::string faultName;
};

// Nothing for a blank line. Throws CommandError saying what is wrong.
std::optional<HostCommand> parseHostCommand(const std::string& line);

struct SiteFaultCommand {
    std::string device;
    simulated::UnitFault fault;
};

// "fault DEVICE FAULT"; nothing for a blank line. Throws CommandError saying what is wrong.
std::optional<SiteFaultCommand> parseSiteCommand(const std::string& line);

// The 206 or 210 payload: the address, then the values, each a little-endian 16-bit word as
// the unit's control requests carry them.
std::string writePayload(const HostCommand& command);

}  // namespace korvahost
