#pragma once
// Whether a serial device is a pseudo-terminal: one carries a reply at once, so its replies take
// no wire time unless its peer paces itself.

#include <string>

namespace modbus {

// Whether the device at `path` (a symbolic link followed) is a pseudo-terminal's slave side.
bool isPseudoTerminal(const std::string& path);

}  // namespace modbus
