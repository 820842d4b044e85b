#pragma once
// korva-host read's command line: the line to read on, the registers to read and how to show
// them, without any settings file.

#include <optional>
#include <string>

#include "modbus/modbus_settings.h"
#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

// The registers (or bits) to read.
struct RegisterReadOptions {
    modbus::RegisterTable table = modbus::RegisterTable::Holding;
    int address = 0;
    int count = 1;  // values, each of the type's one, two or four registers, or one bit
    // These four: nothing when not given.
    std::optional<modbus::RegisterType> type;
    std::optional<int> bit;
    std::optional<modbus::WordOrder> wordOrder;
    std::optional<std::string> byteOrder;
    double scale = 1.0;
    // What they make of each value by the rules of a register entry (modbus/entry_layout.h):
    // its table, type, bit and byte order, set once the command line is read.
    modbus::RegisterEntry layout;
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
