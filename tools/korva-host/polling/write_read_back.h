#pragma once
// A write whose echo did not confirm it, read back once: a timeout, a damaged frame or an
// echo that differs says nothing certain about what the device did, and the device may well
// have applied the write. What its registers hold now does.

#include <cstddef>

#include "modbus/modbus_line.h"
#include "tools/korva-host/log/run_presenter.h"

namespace korvahost {

// Reads `count` holding registers from `address` over the line.
ReadBack readBack(modbus::ModbusLine& line, int address, std::size_t count);

// How a write went, as the readable log says it.
enum class WriteVerdict {
    Confirmed,     // a valid echo, and the device's write status says so
    NotConfirmed,  // no valid echo: the device may have applied it
    Failed,        // the device answered with an exception: it did not
};
WriteVerdict writeVerdict(const WriteResult& result);

// "write confirmed", "write not confirmed: Connection timed out", "write not confirmed: the echo
// names register 10 = 6", "write failed: exception reply: ...".
std::string writeText(const WriteResult& result);

// "read back: register 10 = 265: the value was applied", "... = 0: not the value written (265)",
// "read back of registers 10-12 failed: ..."; empty without a read-back.
std::string readBackText(const WriteResult& result);

}  // namespace korvahost
