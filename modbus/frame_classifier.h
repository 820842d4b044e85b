#pragma once
// What a frame read from the line is, decided once, so that an exchange is a short loop over
// the classes (as libmodbus reads a reply in named steps). A reply is taken only when it is of
// its request's shape and, on a line whose replies take their wire time, not sooner than
// request and reply can be carried; a complete frame no request explains puts the line out of
// step (modbus_line.h).

#include <chrono>
#include <cstdint>
#include <vector>

#include "modbus/frame.h"
#include "modbus/frame_timing.h"
#include "modbus/owed_replies.h"
#include "modbus/request_frames.h"

namespace modbus {

// A frame that came while the reply of a request was waited for.
enum class ReplyClass {
    Gone,             // the serial device went away
    Damaged,          // noise, a bad CRC, a frame cut short
    OtherSlave,       // another slave's, while no other slave owes a reply
    OthersLateReply,  // another slave's late reply, on a line several devices share
    LateReply,        // an earlier request's late reply: this one's may still come
    Exception,        // the device's exception reply to this request
    TooEarly,         // sooner than the line can carry request and reply: another's
    OtherRequest,     // the reply to another request
    Answer,           // this request's reply
};

// A frame that came while no reply was waited for: before a request, while the line waits for
// a reply it is owed, or while it confirms that it is in step.
enum class UnaskedClass {
    Gone,         // the serial device went away
    Noise,        // a damaged frame, another slave's, a damaged late reply: nothing to read
    Repeat,       // the last reply taken, sent twice
    LateReply,    // the late reply of a timed-out request
    Unexplained,  // a complete frame no request explains: the line is out of step
};

class FrameClassifier {
public:
    using Clock = std::chrono::steady_clock;

    FrameClassifier(OwedReplies& owed, const FrameTiming& timing) : owed_(owed), timing_(timing) {}

    // A frame read after `request` was sent at `sent`.
    ReplyClass reply(const Frame& frame, const Request& request, Clock::time_point sent);
    // A frame read while no reply was waited for; `lastReply` is the last reply taken.
    UnaskedClass unasked(const Frame& frame, const std::vector<std::uint8_t>& lastReply) const;

private:
    OwedReplies& owed_;
    const FrameTiming& timing_;
};

}  // namespace modbus
