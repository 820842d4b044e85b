#pragma once
// What frames take on a line: the time of one character, the silence that ends a frame, the
// quiet that ends a recovery, and how long a request and its reply are on the wire. The line's
// waits, the wire time check prints, a site's line budget and the simulated device's pacing all
// take them from here, so that they agree.

#include <chrono>
#include <cstddef>
#include <string>

namespace modbus {

// How long the line must be quiet after a damaged frame, as a share of the reply timeout.
constexpr double kRecoveryQuietShare = 0.1;

// Above this rate a frame ends after the fixed silence kFixedFrameGap rather than after 3.5
// characters, as RTU has it: timing a few hundred microseconds would load a device with a timer
// interrupt every character. Devices at those rates wait the fixed silence, and so must we.
constexpr int kFixedFrameGapAbove = 19200;
constexpr std::chrono::microseconds kFixedFrameGap{1750};

// How a serial line carries its characters: always 8 data bits, at `baud`, with a parity bit
// unless `parity` is 'N', and 1 or 2 stop bits.
struct SerialFormat {
    int baud = 9600;
    char parity = 'N';  // 'N', 'E' or 'O'
    int stopBits = 1;   // 1 or 2
};

// A character is a start bit, 8 data bits, the parity bit if any and the stop bits.
int bitsPerCharacter(const SerialFormat& format);
std::chrono::nanoseconds characterTime(const SerialFormat& format);
// The silence that ends a frame: 3.5 characters, above kFixedFrameGapAbove the fixed 1.75 ms.
std::chrono::nanoseconds frameGap(const SerialFormat& format);
bool frameGapIsFixed(const SerialFormat& format);
// "8N1", "8E1", "8N2".
std::string formatText(const SerialFormat& format);
// "9600 baud, parity N", and ", 2 stop bits" when there are two: as logs name a line's format.
std::string rateText(const SerialFormat& format);

// From a request's first byte on the line to its reply's last, where the device answers as soon
// as the request's frame has ended: the request, the silence that ends it, the reply.
std::chrono::nanoseconds requestToReplyEnd(std::size_t requestBytes, std::size_t replyBytes,
                                           const SerialFormat& format);
// What one exchange takes of the line: that, and the silence that ends the reply before the
// next request may go out.
std::chrono::nanoseconds exchangeWireTime(std::size_t requestBytes, std::size_t replyBytes,
                                          const SerialFormat& format);

struct FrameTiming {
    using Clock = std::chrono::steady_clock;

    // One character on the line; zero where frames take no wire time (a gateway's network
    // carries no characters at a rate).
    Clock::duration character{};
    // The silence that ends a frame: the least time between a reply's end and the next request.
    Clock::duration gap{};
    // After a damaged frame, input is discarded until the line has been this quiet.
    Clock::duration recoveryQuiet{};
    // Whether replies come no sooner than the line can carry them (LineOptions).
    bool repliesTakeWireTime = false;

    // Request and reply on the wire: the request's bytes and its CRC, then the reply's.
    Clock::duration carried(std::size_t requestLength, std::size_t replyLength) const
    {
        return character * static_cast<int>(requestLength + 2 + replyLength);
    }
};

// The timing of a line whose characters take `character` and whose frames end after `gap`, with
// the reply timeout `timeoutMs`: the recovery's quiet is kRecoveryQuietShare of that timeout,
// and at least the gap.
FrameTiming frameTiming(FrameTiming::Clock::duration character, FrameTiming::Clock::duration gap,
                        int timeoutMs, bool repliesTakeWireTime);

}  // namespace modbus
