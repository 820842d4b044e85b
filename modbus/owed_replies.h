#pragma once
// The ledger of the replies a line is owed.
//
// Request and reply belong together. RTU frames carry no transaction number: a reply is told
// from another only by its slave, function and byte count (for a write, the echoed address).
// A request that timed out may still be answered, late; until that reply has come, or
// kOwedHorizon reply timeouts have passed, its shape is owed: the line's owes() says so, and the
// polling sends no request whose reply would have that shape. A frame of an owed shape,
// whenever it comes, is taken as that late reply and read by nobody. What is owed is kept per
// slave, so that a device that stops answering holds back no request of another.
//
// Past its horizon a late reply is no longer owed, and may come just after a request of its
// shape, before that request's own reply: it would pass for it, and the own reply would then
// pass for the next request's of that shape, one step behind. So once a shape has passed its
// horizon unanswered, a round that took a reply of that shape ends in the line's
// confirmInStep(): it waits for the own reply of the last one taken, a whole reply timeout for
// kPastHorizonWatch reply timeouts after the horizon, later as long as the device has lately
// taken to answer (turnaround_stats.h); any frame then means the round's replies may not be
// their requests'.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "modbus/reply_shape.h"
#include "modbus/request_frames.h"

namespace modbus {

// Until when the reply of a timed-out request may still come, in reply timeouts.
constexpr int kOwedHorizon = 5;
// For how long after its horizon a late reply is looked for a whole reply timeout, in reply
// timeouts; after that, for as long as the device has lately taken to answer.
constexpr int kPastHorizonWatch = 100;

class OwedReplies {
public:
    using Clock = std::chrono::steady_clock;
    // Whether the round took a reply of a shape past its horizon: lately, or long ago.
    enum class Unconfirmed { No, LongAgo, Lately };

    explicit OwedReplies(Clock::duration replyTimeout) : replyTimeout_(replyTimeout) {}

    // The request sent at `sent` timed out: its reply is owed until its horizon.
    void timedOut(const AwaitedReply& reply, Clock::time_point sent);
    // Whether a complete frame is the late reply of an owed request.
    bool explains(const std::vector<std::uint8_t>& frame) const;
    // Takes the frame as that late reply: its request is owed no more.
    void received(const std::vector<std::uint8_t>& frame);

    // The reply shapes of `slave`'s timed-out reads that may still be answered.
    ReplyShapes shapesOwedBy(int slave);
    // Whether a slave other than `slave` owes a reply.
    bool othersOwe(int slave);
    // Whether the reply of this very request (a write's echo: its slave, function and address)
    // is owed.
    bool owes(const AwaitedReply& reply) const;
    // The first horizon of what `slave` owes; nothing when it owes nothing.
    std::optional<Clock::time_point> firstHorizon(int slave);
    // Takes what has passed its horizon out of the ledger; a read's shape is remembered as past
    // its horizon.
    void prune();

    // A read of `slave` answered, sent at `sent`: the reply of an earlier request of its shape
    // past its horizon may have passed for it, and the round must be confirmed in step.
    void answered(int slave, const ReplyShape& shape, Clock::time_point sent);
    Unconfirmed unconfirmed() const { return unconfirmed_; }
    // The round's in-step confirmation is under way: nothing is left to confirm.
    void confirming() { unconfirmed_ = Unconfirmed::No; }

private:
    struct Owed {
        AwaitedReply reply;
        Clock::time_point until;
    };

    Clock::duration replyTimeout_;
    std::vector<Owed> owed_;
    // Slaves and read shapes whose late reply may come at any time, and when their horizon
    // passed.
    std::map<std::pair<int, ReplyShape>, Clock::time_point> pastHorizon_;
    Unconfirmed unconfirmed_ = Unconfirmed::No;
};

}  // namespace modbus
