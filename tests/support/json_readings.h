#pragma once
// The device's JSON data as the holder of its readings reaches it: through the address that
// command 803 hands out.

#include <cstring>
#include <stdexcept>

#include <json/value.h>

#include "device/korva_f.h"
#include "tests/support/stdout_capture.h"

namespace testsupport {

inline Json::Value& readingsOf(korva_f& device)
{
    StdoutCapture quiet;  // the command's log line
    Json::Value* address = nullptr;
    unsigned char out[sizeof address] = {};
    int outLen = 0;
    if (device.DeviceIoControl(korva_control::kJsonAddress, nullptr, 0, out, sizeof out, outLen) !=
            0 ||
        outLen != static_cast<int>(sizeof address)) {
        throw std::runtime_error("command 803 gave no address");
    }
    std::memcpy(&address, out, sizeof address);
    return *address;
}

}  // namespace testsupport
