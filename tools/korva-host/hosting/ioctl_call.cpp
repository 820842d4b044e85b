#include "tools/korva-host/hosting/ioctl_call.h"

#include <algorithm>

#include "host/standin/host_call.h"

namespace korvahost {

IoctlOutcome callIoctl(SPModbus& device, const IoctlRequest& request)
{
    const int inLen = request.inLen
                          ? *request.inLen
                          : (request.payload ? static_cast<int>(request.payload->size()) : 0);
    // The device reads inLen bytes from the payload: a longer inLen than the payload is given
    // zero bytes to read rather than whatever follows the payload in memory.
    std::string payload = request.payload.value_or("");
    if (inLen > static_cast<int>(payload.size())) {
        payload.resize(static_cast<std::size_t>(inLen), '\0');
    }
    const char* in = request.payload ? payload.data() : nullptr;
    // A std::string's buffer is never null, even at capacity 0.
    std::string out(static_cast<std::size_t>(std::max(request.outCap, 0)), '\0');
    IoctlOutcome outcome;
    outcome.code = request.code;
    outcome.result =
        device.DeviceIoControl(request.code, in, inLen, out.data(), request.outCap, outcome.outLen);
    const int shown = std::clamp(outcome.outLen, 0, static_cast<int>(out.size()));
    outcome.out = out.substr(0, static_cast<std::size_t>(shown));
    return outcome;
}

std::string ioctlLine(const IoctlOutcome& outcome)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(outcome.out.data());
    return "{\"step\":\"ioctl\",\"code\":" + std::to_string(outcome.code) +
           ",\"result\":" + std::to_string(outcome.result) +
           ",\"outLen\":" + std::to_string(outcome.outLen) + ",\"out\":\"" +
           standin::hexText(bytes, outcome.out.size()) + "\"}";
}

}  // namespace korvahost
