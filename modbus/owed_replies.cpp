/*
 * Keeps the ledger of replies that timed-out requests may still bring. timedOut adds an entry,
 * received removes the one a late frame answers, and prune drops those past their horizon, turning
 * reads among them into suspect shapes that givenUpCame can still settle. Each late reply updates
 * its slave's worst lateness, which can lengthen the horizon of later entries. The queries about
 * owed or suspect replies prune first, while explains and received take the entries as they stand.
 */
#include "modbus/owed_replies.h"

#include <algorithm>

namespace modbus {

namespace {

// Whether a frame is the late reply that `owed` waits for: of its slave, and of its shape (a
// single register write's echo: of its value too).
bool answers(const std::vector<std::uint8_t>& frame, const AwaitedReply& owed)
{
    // The size test must come first, as it guarantees the bytes read after it.
    return frame.size() >= 3 && frame[0] == owed.slave && owed.echoedBy(frame);
}

}  // namespace

void OwedReplies::timedOut(const Request& request, Clock::time_point sent)
{
    const AwaitedReply& reply = request.awaited;
    // The horizon runs from the sending, not from the timeout, and stays fixed even if the slave
    // later proves slower. A request that times out twice is entered twice.
    owed_.push_back(Owed{reply, request.key(), sent, sent + horizonOf(reply.slave)});
}

bool OwedReplies::explains(const std::vector<std::uint8_t>& frame) const
{
    return std::any_of(owed_.begin(), owed_.end(),
                       [&frame](const Owed& owed) { return answers(frame, owed.reply); });
}

std::optional<RequestKey> OwedReplies::received(const std::vector<std::uint8_t>& frame,
                                                Clock::time_point at)
{
    // One frame settles one entry, the earliest recorded when several match.
    const auto found = std::find_if(owed_.begin(), owed_.end(), [&frame](const Owed& owed) {
        return answers(frame, owed.reply);
    });
    if (found == owed_.end()) {
        return std::nullopt;
    }
    LateAnswers& late = late_[found->reply.slave];
    ++late.count;
    late.worst = std::max(late.worst, at - found->sent);
    // Copied before the erase, which invalidates `found`.
    const RequestKey request = found->request;
    owed_.erase(found);
    return request;
}

void OwedReplies::prune()
{
    const auto now = Clock::now();
    for (const Owed& owed : owed_) {
        // A write past its horizon is dropped without trace; only reads leave a suspect shape.
        if (owed.until <= now && owed.reply.isRead()) {
            GivenUp& given = givenUp_[{owed.reply.slave, owed.reply.shape()}];
            ++given.count;
            // The suspicion starts where the owing ended and lasts kSuspectHorizons further
            // horizons; several given-up reads of one shape share the latest end.
            given.until =
                std::max(given.until, owed.until + kSuspectHorizons * horizonOf(owed.reply.slave));
            given.sent = std::max(given.sent, owed.sent);
        }
    }
    // Uses the same `now` as the loop above, so no read is dropped without having been counted
    // there.
    owed_.erase(std::remove_if(owed_.begin(), owed_.end(),
                               [now](const Owed& owed) { return owed.until <= now; }),
                owed_.end());
    for (auto it = givenUp_.begin(); it != givenUp_.end();) {
        it = it->second.until <= now ? givenUp_.erase(it) : std::next(it);
    }
}

ReplyShapes OwedReplies::shapesOwedBy(int slave)
{
    prune();
    ReplyShapes shapes;
    for (const Owed& owed : owed_) {
        if (owed.reply.slave == slave && owed.reply.isRead()) {
            shapes.insert(owed.reply.shape());
        }
    }
    return shapes;
}

bool OwedReplies::owesAny(int slave)
{
    prune();
    return std::any_of(owed_.begin(), owed_.end(),
                       [slave](const Owed& owed) { return owed.reply.slave == slave; });
}

bool OwedReplies::owes(const AwaitedReply& reply)
{
    prune();
    return std::any_of(owed_.begin(), owed_.end(), [&reply](const Owed& owed) {
        // Compares the request itself, not just its shape, so a read of equal length at another
        // address does not count.
        return owed.reply.slave == reply.slave && owed.reply.function == reply.function &&
               owed.reply.address == reply.address && owed.reply.value == reply.value;
    });
}

std::optional<OwedReplies::Clock::time_point> OwedReplies::firstHorizon(int slave)
{
    prune();
    std::optional<Clock::time_point> first;
    for (const Owed& owed : owed_) {
        if (owed.reply.slave == slave) {
            first = first ? std::min(*first, owed.until) : owed.until;
        }
    }
    return first;
}

bool OwedReplies::suspect(int slave, const ReplyShape& shape)
{
    prune();
    return givenUp_.count({slave, shape}) != 0;
}

bool OwedReplies::givenUpCame(const std::vector<std::uint8_t>& frame)
{
    prune();
    if (frame.size() < 3) {
        return false;
    }
    const auto found = givenUp_.find({frame[0], ReplyShape{frame[1], frame[2]}});
    if (found == givenUp_.end()) {
        return false;
    }
    LateAnswers& late = late_[frame[0]];
    ++late.count;
    // The shape keeps only its latest sending time, so with several given up this is the least the
    // lateness can be.
    late.worst = std::max(late.worst, Clock::now() - found->second.sent);
    // Once as many replies came as were given up, the shape is no longer suspect.
    if (--found->second.count == 0) {
        givenUp_.erase(found);
    }
    return true;
}

OwedReplies::Clock::duration OwedReplies::horizonOf(int slave) const
{
    const auto late = late_.find(slave);
    // A slave's lateness can only lengthen the configured horizon, never shorten it.
    return late == late_.end() ? horizon_
                               : std::max(horizon_, kHorizonLateness * late->second.worst);
}

void OwedReplies::cameLate(int slave, Clock::duration lateness)
{
    // Records lateness only: no owed entry or suspect shape is settled here.
    LateAnswers& late = late_[slave];
    ++late.count;
    late.worst = std::max(late.worst, lateness);
}

LateAnswers OwedReplies::lateAnswers(int slave) const
{
    const auto late = late_.find(slave);
    return late == late_.end() ? LateAnswers{} : late->second;
}

}  // namespace modbus
