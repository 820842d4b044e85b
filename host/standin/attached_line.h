#pragma once
// The line a device's register writes go out on. With a line attached, SPModbus's
// modbus_write_register and modbus_write_registers send the write on it and hand the reply to
// the device's process_payload; without one, writes are only reported, as before.

#include "host/sp_modbus.h"
#include "modbus/modbus_line.h"

namespace standin {

// From now on the device's register writes go out on this line; nullptr detaches. The line
// must stay alive while it is attached.
void attachModbusLine(SPModbus& device, modbus::ModbusLine* line);

}  // namespace standin
