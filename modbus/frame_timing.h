#pragma once
// What frames take on a line: the time of one character, the silence that ends a frame, the
// quiet that ends a recovery, and how long a request and its reply are on the wire.

#include <chrono>
#include <cstddef>

namespace modbus {

// How long the line must be quiet after a damaged frame, as a share of the reply timeout.
constexpr double kRecoveryQuietShare = 0.1;

// A character is a start bit, 8 data bits, the parity bit if any and a stop bit.
int bitsPerCharacter(char parity);
std::chrono::nanoseconds characterTime(int baud, char parity);
// The silence that ends a frame: 3.5 characters, above 19200 baud the fixed 1.75 ms of RTU.
std::chrono::nanoseconds frameGapAt(int baud, char parity);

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
