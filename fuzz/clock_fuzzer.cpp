// The local times of --clock, the clock step and a recording's time column: any text. A time
// taken is one the local clock shows from the epoch on, and reads back as the same text; any
// other text is refused with std::invalid_argument. The time zone has summer time, whose
// skipped hour must be refused.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_device.h"
#include "tools/korva-host/hosting/host_clock.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::time_t when = 0;
    try {
        when = korvahost::localTimeFrom(text);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    std::tm parts{};
    char back[32];
    if (when < 0 || localtime_r(&when, &parts) == nullptr ||
        std::strftime(back, sizeof back, "%Y-%m-%d %H:%M:%S", &parts) == 0 || text != back) {
        korvafuzz::Fault("\"" + text + "\" was taken as " + std::to_string(when));
    }
    return 0;
}
