#pragma once
// The baud rates a serial line can be set to. libmodbus maps only these to the terminal's
// speed constants; any other rate it silently replaces by 9600, so the host refuses it instead.

#include <string>

namespace modbus {

bool isLineBaudRate(int baud);
// "110, 300, 600, ..., 4000000", for messages.
std::string lineBaudRatesText();
// Whether the open terminal `fd` runs at `baud`, as tcgetattr reads it back.
bool lineRunsAt(int fd, int baud);
// Whether it sends `stopBits` stop bits (1 or 2), as tcgetattr reads it back.
bool lineHasStopBits(int fd, int stopBits);

}  // namespace modbus
