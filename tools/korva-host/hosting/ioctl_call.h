#pragma once
// One control request to the device, as the host makes it: the payload, its length as given,
// and an output buffer of the given capacity. Shared by replay steps and run-time commands.

#include <optional>
#include <string>

#include "host/sp_modbus.h"

namespace korvahost {

struct IoctlRequest {
    int code = 0;
    std::optional<std::string> payload;  // nothing: a null pointer
    std::optional<int> inLen;            // nothing: the payload's length; more: zero bytes added
    int outCap = 0;                      // a negative capacity is passed as it is
};

struct IoctlOutcome {
    int code = 0;
    int result = 0;
    int outLen = 0;
    // The first min(outLen, capacity) bytes of the output buffer.
    std::string out;
};

IoctlOutcome callIoctl(SPModbus& device, const IoctlRequest& request);

// {"step":"ioctl","code":C,"result":R,"outLen":L,"out":HEX}
std::string ioctlLine(const IoctlOutcome& outcome);

}  // namespace korvahost
