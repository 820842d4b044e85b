#include "modbus/frame_timing.h"

#include <algorithm>

namespace modbus {

int bitsPerCharacter(char parity)
{
    return parity == 'N' ? 10 : 11;
}

std::chrono::nanoseconds characterTime(int baud, char parity)
{
    return std::chrono::nanoseconds(
        static_cast<long long>(bitsPerCharacter(parity) * 1.0e9 / baud));
}

std::chrono::nanoseconds frameGapAt(int baud, char parity)
{
    if (baud > 19200) {
        return std::chrono::microseconds(1750);
    }
    return characterTime(baud, parity) * 7 / 2;
}

FrameTiming frameTiming(FrameTiming::Clock::duration character, FrameTiming::Clock::duration gap,
                        int timeoutMs, bool repliesTakeWireTime)
{
    FrameTiming timing;
    timing.character = character;
    timing.gap = gap;
    timing.recoveryQuiet = std::max<FrameTiming::Clock::duration>(
        gap,
        std::chrono::microseconds(static_cast<long long>(timeoutMs * 1000 * kRecoveryQuietShare)));
    timing.repliesTakeWireTime = repliesTakeWireTime;
    return timing;
}

}  // namespace modbus
