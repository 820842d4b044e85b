#pragma once
// How long a device takes to answer: the last answered request's turnaround and reply time, and
// the turnarounds of the last reads, which bound how long a round that took a reply of a
// suspect shape watches for that request's own reply (modbus_line.h).

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace modbus {

class TurnaroundStats {
public:
    using Clock = std::chrono::steady_clock;

    // A request sent at `sent` was answered, its reply's last byte read at `replyEnd`; the line
    // carries both in `carried`, and `wireTimed` says whether its replies take that time. A read
    // joins the recent reads.
    void answered(Clock::time_point sent, Clock::time_point replyEnd, Clock::duration carried,
                  bool wireTimed, bool read);

    // How long the device took to answer the last answered request: from the request's end on
    // the line to its reply's start (the time from sending the request to the reply's last
    // byte, less the time the line carries both), in milliseconds, never below zero. Unknown
    // (empty) where frames take no wire time (a pseudo-terminal not known to be paced, a
    // gateway): what the line carries would be an invented figure there.
    std::optional<double> lastTurnaroundMs() const { return lastTurnaroundMs_; }
    // From sending the last answered request to its reply's last byte, in milliseconds.
    double lastReplyMs() const { return lastReplyMs_; }

    // The last answered read: when it was sent, and when its request and reply could have been
    // carried. With the slowest recent turnaround, how long its own reply could still take, had
    // the one taken been another's.
    Clock::time_point lastReadSent() const { return lastReadSent_; }
    Clock::time_point lastReadCarriedBy() const { return lastReadCarriedBy_; }
    // The slowest of the last kRecentReads reads' turnarounds (zero before the first).
    Clock::duration slowestRecent() const;

    static constexpr std::size_t kRecentReads = 16;

private:
    std::vector<Clock::duration> recent_;
    std::size_t next_ = 0;
    Clock::time_point lastReadSent_;
    Clock::time_point lastReadCarriedBy_;
    std::optional<double> lastTurnaroundMs_;
    double lastReplyMs_ = 0;
};

}  // namespace modbus
