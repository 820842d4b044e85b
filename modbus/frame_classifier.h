#pragma once
// What a frame read from the line is, decided once, so that an exchange is a short loop over
// the classes (as libmodbus reads a reply in named steps). Over Modbus TCP a reply is its
// request's only with its request's transaction id, protocol id 0, the unit id asked and a
// length in its header that is the message's; any other is discarded. Over RTU a reply is taken
// only when it is of its request's shape and, on a line whose replies take their wire time, not
// sooner than request and reply can be carried; a complete frame no request explains puts the
// line out of step (modbus_line.h).

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "modbus/frame.h"
#include "modbus/frame_timing.h"
#include "modbus/owed_replies.h"
#include "modbus/request_frames.h"

namespace modbus {

// A frame that came while the reply of a request was waited for.
enum class ReplyClass {
    Gone,          // the serial device went away
    Damaged,       // noise, a bad CRC, a frame cut short, another slave's nobody asked for
    Discarded,     // a TCP frame of another transaction or unit, or with a header of no reply
    LateReply,     // an earlier request's late reply (of this slave or another): read by nobody
    GivenUpReply,  // a reply given up past its horizon, of another shape than the request's
    Exception,     // the device's exception reply to this request
    TooEarly,      // sooner than the line can carry request and reply: another's
    OtherRequest,  // the reply to another request
    Answer,        // this request's reply
};

// A frame that came while no reply was waited for: before a request, while the line waits for
// a reply it is owed, or while it watches for the own reply of a suspect one.
enum class UnaskedClass {
    Gone,          // the serial device went away
    Noise,         // a damaged frame, another slave's nobody owes: nothing to read
    Discarded,     // a TCP frame: no transaction is open
    Repeat,        // the last reply taken, sent twice
    LateReply,     // the late reply of a request that did not get its own
    GivenUpReply,  // a reply given up past its horizon
    Unexplained,   // a complete frame no request explains: the line is out of step
};

class FrameClassifier {
public:
    using Clock = std::chrono::steady_clock;

    FrameClassifier(OwedReplies& owed, const FrameTiming& timing) : owed_(owed), timing_(timing) {}

    // A frame read after `request` was sent at `sent`.
    ReplyClass reply(const Frame& frame, const Request& request, Clock::time_point sent);
    // A frame read while no reply was waited for; `lastReply` is the last reply taken.
    UnaskedClass unasked(const Frame& frame, const std::vector<std::uint8_t>& lastReply);

    // Why a TCP frame is discarded, for the log line that says so.
    static std::string discardedWhy(const Frame& frame, const Request* request);

private:
    ReplyClass transactionReply(const Frame& frame, const Request& request) const;

    OwedReplies& owed_;
    const FrameTiming& timing_;
};

}  // namespace modbus
