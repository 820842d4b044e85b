#pragma once
// korva-host read's command line: the line to read on, the registers to read and how to show
// them, without any settings file.

#include <optional>
#include <string>

#include "modbus/modbus_settings.h"
#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

// The registers to read.
struct RegisterReadOptions {
    modbus::RegisterTable table = modbus::RegisterTable::Holding;
    int address = 0;
    int count = 1;  // values, each of the type's one or two registers
    modbus::RegisterType type = modbus::RegisterType::U16;
    modbus::WordOrder wordOrder = modbus::WordOrder::Big;
    double scale = 1.0;
};

struct ReadOptions {
    std::string serialDevice;  // empty with --simulate
    bool simulate = false;
    std::optional<int> baud;  // these four: the line's defaults unless given
    std::optional<char> parity;
    std::optional<int> stopBits;
    std::optional<int> slave;
    std::optional<int> rounds;  // polls; nothing: until interrupted
    int intervalMs = 1000;
    bool frames = false;  // each request and reply as time-stamped hex
    RegisterReadOptions registers;
};

CommandSyntax readSyntax(ReadOptions& options, CommandCall& call);

}  // namespace korvahost
