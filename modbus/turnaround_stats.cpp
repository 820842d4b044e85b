#include "modbus/turnaround_stats.h"

#include <algorithm>

namespace modbus {

namespace {

double milliseconds(TurnaroundStats::Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

void TurnaroundStats::answered(Clock::time_point sent, Clock::time_point replyEnd,
                               Clock::duration carried, bool wireTimed, bool read)
{
    const auto took = replyEnd - sent - carried;
    lastReplyMs_ = milliseconds(replyEnd - sent);
    lastTurnaroundMs_.reset();
    if (wireTimed) {
        // A reply from 0.9 of its wire time on is taken; what it took less than its wire
        // time is the line's rate against ours, not a turnaround.
        lastTurnaroundMs_ = std::max(0.0, milliseconds(took));
    }
    if (!read) {
        return;
    }
    if (recent_.size() < kRecentReads) {
        recent_.push_back(took);
    } else {
        recent_[next_] = took;
    }
    next_ = (next_ + 1) % kRecentReads;
    lastReadSent_ = sent;
    lastReadCarriedBy_ = sent + carried;
}

TurnaroundStats::Clock::duration TurnaroundStats::slowestRecent() const
{
    if (recent_.empty()) {
        return Clock::duration::zero();
    }
    return *std::max_element(recent_.begin(), recent_.end());
}

}  // namespace modbus
