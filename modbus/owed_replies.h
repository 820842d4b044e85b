#pragma once
// The ledger of the replies an RTU line is owed.
//
// Request and reply belong together. RTU frames carry no transaction number: a reply is told
// from another only by its slave, function and byte count (for a write, the echoed address).
// A request that timed out, or whose exchange a frame no request explains spoiled, may still be
// answered, late; until that reply has come, or its horizon has passed, its shape is owed: the
// polling sends that slave no request whose reply would have that shape, and a frame of an owed
// shape, whenever it comes, is taken as that late reply and read by nobody. What is owed is
// kept per slave, so that a device that stops answering holds back no request of another.
//
// The horizon is the line's (LineOptions::horizonMs, never under two reply timeouts: 20 reply
// timeouts or 10 s, whichever is longer, unless set), and for a slave that has shown lateness at
// least kHorizonLateness times the latest of its late replies: a device that is always late is
// never misread.
//
// Past its horizon a reply is given up, and may yet come: just after a request of its shape,
// before that request's own reply, it would pass for it, and each own reply then for the next
// request's of the shape. So until it comes, for kSuspectHorizons horizons at most, the shape is
// suspect: a round that takes a reply of it ends by watching for that request's own reply
// (modbus_line.h), and the given-up reply, when it comes outside a window of its shape, is
// taken as such.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "modbus/reply_shape.h"
#include "modbus/request_frames.h"

namespace modbus {

// The default horizon: this many reply timeouts, and never under kHorizonFloorMs.
constexpr int kHorizonTimeouts = 20;
constexpr int kHorizonFloorMs = 10000;
// A slave's horizon is at least this many times the latest reply it has given.
constexpr int kHorizonLateness = 3;
// For how many horizons after it was given up a reply is watched for.
constexpr int kSuspectHorizons = 10;

// The late replies a slave has given: how many, and the latest, after its request.
struct LateAnswers {
    int count = 0;
    std::chrono::steady_clock::duration worst{};
};

class OwedReplies {
public:
    using Clock = std::chrono::steady_clock;

    explicit OwedReplies(Clock::duration horizon) : horizon_(horizon) {}

    // The request sent at `sent` was not answered by its own reply: it is owed until its
    // slave's horizon.
    void timedOut(const Request& request, Clock::time_point sent);
    // Whether a complete frame is the late reply of an owed request.
    bool explains(const std::vector<std::uint8_t>& frame) const;
    // Takes the frame, which came at `at`, as that late reply: its request is owed no more,
    // and its lateness is the slave's. Returns which request it answered.
    std::optional<RequestKey> received(const std::vector<std::uint8_t>& frame,
                                       Clock::time_point at);

    // The reply shapes of `slave`'s reads that may still be answered.
    ReplyShapes shapesOwedBy(int slave);
    // Whether `slave` owes a reply of any kind.
    bool owesAny(int slave);
    // Whether the reply of this very request (a write's echo: its slave, function and address,
    // and a single register write's value) is owed.
    bool owes(const AwaitedReply& reply);
    // The first horizon of what `slave` owes; nothing when it owes nothing.
    std::optional<Clock::time_point> firstHorizon(int slave);

    // Whether a reply of this shape that `slave` gave up past its horizon may still come.
    bool suspect(int slave, const ReplyShape& shape);
    // Whether a complete frame has the shape of such a reply; taking it, that reply has come,
    // and at least as late as from the latest of them.
    bool givenUpCame(const std::vector<std::uint8_t>& frame);

    Clock::duration horizonOf(int slave) const;
    LateAnswers lateAnswers(int slave) const;
    // A reply of `slave` came `lateness` after its request, too late to be taken (over TCP, by
    // its transaction id).
    void cameLate(int slave, Clock::duration lateness);

private:
    struct Owed {
        AwaitedReply reply;
        RequestKey request;
        Clock::time_point sent;
        Clock::time_point until;
    };
    // Replies of a slave's shape given up past their horizon: how many, and until when they
    // are watched for.
    struct GivenUp {
        int count = 0;
        Clock::time_point until;
        Clock::time_point sent;  // of the latest of them
    };

    // Takes what has passed its horizon out of the ledger; a read's shape is given up.
    void prune();

    Clock::duration horizon_;
    std::vector<Owed> owed_;
    std::map<std::pair<int, ReplyShape>, GivenUp> givenUp_;
    std::map<int, LateAnswers> late_;
};

}  // namespace modbus
