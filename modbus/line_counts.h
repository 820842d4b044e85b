#pragma once
// What a line saw, counted per request as it goes out (its slave, function, first address and
// count): how often it was sent, answered, refused with an exception reply, not answered in
// time, answered late, spoiled by a damaged frame (by kind) or by a frame no request explains,
// and how long its replies took. Frames that came while no request waited for a reply are
// counted for the line. A commissioning visit reads line faults from these: bad termination or
// biasing on RS-485 shows as damaged frames and timeouts long before it shows as missing data.

#include <array>
#include <cstddef>
#include <map>

#include "modbus/request_frames.h"
#include "modbus/time_samples.h"

namespace modbus {

// Why a frame that came for a request was damaged.
enum class Damage {
    BadCrc,       // whole, but its CRC does not hold
    CutShort,     // it stopped before its length was read
    Garbled,      // bytes of no frame libmodbus can read
    OtherSlave,   // a whole frame of another slave, which no request of ours was owed
    NotAnAnswer,  // a whole frame of this slave, of no shape the request's reply can have
    BadHeader,    // Modbus TCP: a header no reply of ours can have
};
constexpr std::size_t kDamageKinds = 6;

// "bad CRC", "cut short", ...: the words the report and the line's file use.
const char* damageName(Damage damage);

struct RequestCounts {
    long sent = 0;
    long answered = 0;    // its own reply came, an exception reply included
    long exceptions = 0;  // of those, exception replies
    long timeouts = 0;    // no reply within timeoutMs
    long late = 0;        // its reply came after timeoutMs, and was read by nobody
    long outOfStep = 0;   // a frame no request explains came instead of its reply
    std::array<long, kDamageKinds> damaged{};
    // The device's turnaround, from the request's end to its reply's start, where the line knows
    // the wire time of its frames (turnaroundKnown); else from sending the request to its
    // reply's last byte. Of its own replies only.
    TimeSamples replyMs;
    bool turnaroundKnown = false;

    long damagedTotal() const;
};

// Frames that came while no request waited for a reply.
struct UnaskedCounts {
    long noise = 0;        // damaged frames, other slaves' frames nobody owes
    long unexplained = 0;  // whole frames no request explains: the line went out of step
};

class LineCounts {
public:
    RequestCounts& of(const RequestKey& key) { return requests_[key]; }
    const std::map<RequestKey, RequestCounts>& requests() const { return requests_; }
    UnaskedCounts& unasked() { return unasked_; }
    const UnaskedCounts& unasked() const { return unasked_; }

private:
    std::map<RequestKey, RequestCounts> requests_;
    UnaskedCounts unasked_;
};

}  // namespace modbus
