#include "modbus/owed_replies.h"

#include <algorithm>

namespace modbus {

namespace {

// Whether a frame is the late reply that `owed` waits for: of its slave, and of its shape.
bool answers(const std::vector<std::uint8_t>& frame, const AwaitedReply& owed)
{
    return frame.size() >= 3 && frame[0] == owed.slave && owed.shapedLike(frame);
}

}  // namespace

void OwedReplies::timedOut(const AwaitedReply& reply, Clock::time_point sent)
{
    owed_.push_back(Owed{reply, sent + kOwedHorizon * replyTimeout_});
}

bool OwedReplies::explains(const std::vector<std::uint8_t>& frame) const
{
    return std::any_of(owed_.begin(), owed_.end(),
                       [&frame](const Owed& owed) { return answers(frame, owed.reply); });
}

void OwedReplies::received(const std::vector<std::uint8_t>& frame)
{
    const auto found = std::find_if(owed_.begin(), owed_.end(), [&frame](const Owed& owed) {
        return answers(frame, owed.reply);
    });
    if (found != owed_.end()) {
        owed_.erase(found);
    }
}

void OwedReplies::prune()
{
    const auto now = Clock::now();
    for (const Owed& owed : owed_) {
        if (owed.until <= now && owed.reply.isRead()) {
            pastHorizon_[{owed.reply.slave, owed.reply.shape()}] = owed.until;
        }
    }
    owed_.erase(std::remove_if(owed_.begin(), owed_.end(),
                               [now](const Owed& owed) { return owed.until <= now; }),
                owed_.end());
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

bool OwedReplies::othersOwe(int slave)
{
    prune();
    return std::any_of(owed_.begin(), owed_.end(),
                       [slave](const Owed& owed) { return owed.reply.slave != slave; });
}

bool OwedReplies::owes(const AwaitedReply& reply) const
{
    return std::any_of(owed_.begin(), owed_.end(), [&reply](const Owed& owed) {
        return owed.reply.slave == reply.slave && owed.reply.function == reply.function &&
               owed.reply.address == reply.address;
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

void OwedReplies::answered(int slave, const ReplyShape& shape, Clock::time_point sent)
{
    const auto past = pastHorizon_.find({slave, shape});
    if (past == pastHorizon_.end()) {
        return;
    }
    const bool lately = sent - past->second < kPastHorizonWatch * replyTimeout_;
    unconfirmed_ = std::max(unconfirmed_, lately ? Unconfirmed::Lately : Unconfirmed::LongAgo);
}

}  // namespace modbus
