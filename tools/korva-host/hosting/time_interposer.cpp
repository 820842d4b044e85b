// The C library's time(), replaced in korva-host so that --clock can stop the clock for the
// plug-in too: the plug-in leaves time() unresolved and the dynamic loader binds it to this
// program's exported definition, ahead of the C library's.

#include <ctime>

#include "tools/korva-host/hosting/host_clock.h"

extern "C" std::time_t time(std::time_t* out) noexcept
{
    std::time_t now;
    if (const auto fixed = korvahost::fixedClock()) {
        now = *fixed;
    } else {
        timespec real{};
        clock_gettime(CLOCK_REALTIME, &real);
        now = real.tv_sec;
    }
    if (out != nullptr) {
        *out = now;
    }
    return now;
}
