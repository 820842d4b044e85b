// Control commands and the confirmation of register writes from the device's reply.

#include <cstring>
#include <iostream>

#include "device/korva_f.h"

int korva_f::DeviceIoControl(int code, const void* in, int inLen, void* out, int outCap,
                             int& outLen)
{
    std::cout << "korva_f::DeviceIoControl " << code << std::endl;
    switch (code) {
    case kJsonAddress: {
        GenJsonData();
        const int pointerSize = static_cast<int>(sizeof(Json::Value*));
        outLen = pointerSize;
        if (out == nullptr || outCap < pointerSize) {
            return -1;
        }
        Json::Value* address = &jsonData_;
        std::memcpy(out, &address, sizeof address);
        return 0;
    }
    default:
        // TODO(control commands): 206, 210, 310, 320 and 801.
        if (out != nullptr && outCap >= 4) {
            const int status = writeStatus_;
            std::memcpy(out, &status, sizeof status);
            outLen = 4;
        } else {
            outLen = 0;
        }
        return SMDVDevice::DeviceIoControl(code, in, inLen, out, outCap, outLen);
    }
}

int korva_f::process_payload(SPModbus::tab_type, unsigned int)
{
    // TODO(control commands): write confirmation.
    return 1;
}
