/*
 * Computes wire times from a serial format. All of them build on characterTime and frameGap, so a
 * change to either moves every wait and estimate derived from them.
 */
#include "modbus/frame_timing.h"

#include <algorithm>

namespace modbus {

int bitsPerCharacter(const SerialFormat& format)
{
    return 1 + 8 + (format.parity == 'N' ? 0 : 1) + format.stopBits;
}

std::chrono::nanoseconds characterTime(const SerialFormat& format)
{
    // Rounded down to whole nanoseconds: 10 bits at 9600 baud give 1041666 ns. The baud rate must
    // not be zero.
    return std::chrono::nanoseconds(
        static_cast<long long>(bitsPerCharacter(format) * 1.0e9 / format.baud));
}

bool frameGapIsFixed(const SerialFormat& format)
{
    return format.baud > kFixedFrameGapAbove;
}

std::chrono::nanoseconds frameGap(const SerialFormat& format)
{
    if (frameGapIsFixed(format)) {
        return kFixedFrameGap;
    }
    // 3.5 characters in integer arithmetic, multiplied before halving: about 3.65 ms at 9600 baud
    // 8N1. A rate of exactly 19200 still comes here.
    return characterTime(format) * 7 / 2;
}

std::string formatText(const SerialFormat& format)
{
    return "8" + std::string(1, format.parity) + std::to_string(format.stopBits);
}

std::string rateText(const SerialFormat& format)
{
    return std::to_string(format.baud) + " baud, parity " + format.parity +
           (format.stopBits == 2 ? ", 2 stop bits" : "");
}

std::chrono::nanoseconds requestToReplyEnd(std::size_t requestBytes, std::size_t replyBytes,
                                           const SerialFormat& format)
{
    // Nothing is added for a CRC, unlike FrameTiming::carried, which adds two bytes to the
    // request.
    return characterTime(format) * static_cast<long long>(requestBytes + replyBytes) +
           frameGap(format);
}

std::chrono::nanoseconds exchangeWireTime(std::size_t requestBytes, std::size_t replyBytes,
                                          const SerialFormat& format)
{
    return requestToReplyEnd(requestBytes, replyBytes, format) + frameGap(format);
}

FrameTiming frameTiming(FrameTiming::Clock::duration character, FrameTiming::Clock::duration gap,
                        int timeoutMs, bool repliesTakeWireTime)
{
    FrameTiming timing;
    timing.character = character;
    timing.gap = gap;
    // With a 3.65 ms gap, a 500 ms timeout gives 50 ms of quiet, while a 20 ms timeout would give
    // 2 ms and is raised to the gap.
    timing.recoveryQuiet = std::max<FrameTiming::Clock::duration>(
        gap,
        std::chrono::microseconds(static_cast<long long>(timeoutMs * 1000 * kRecoveryQuietShare)));
    timing.repliesTakeWireTime = repliesTakeWireTime;
    return timing;
}

}  // namespace modbus
