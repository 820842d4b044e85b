/*
 * Answers from the device numbers that stat reports, without opening the device; a path stat fails
 * on counts as no pseudo-terminal.
 */
#include "modbus/pseudo_terminal.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace modbus {

bool isPseudoTerminal(const std::string& path)
{
    struct stat status {};
    // Unix 98 pseudo-terminal slaves: majors 136 to 143.
    return stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode) &&
           major(status.st_rdev) >= 136 && major(status.st_rdev) <= 143;
}

}  // namespace modbus
