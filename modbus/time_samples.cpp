/*
 * Keeps running totals and a ring of recent samples, from which the median and percentile are
 * worked out on request.
 */
#include "modbus/time_samples.h"

#include <algorithm>

namespace modbus {

void TimeSamples::add(double ms)
{
    if (kept_.size() < kKept) {
        kept_.push_back(ms);
    } else {
        // Once the ring is full, next_ marks the oldest sample.
        kept_[next_] = ms;
        next_ = (next_ + 1) % kKept;
    }
    worst_ = count_ == 0 ? ms : std::max(worst_, ms);
    ++count_;
}

double TimeSamples::nth(std::size_t index) const
{
    // nth_element reorders its range, and kept_ must stay in ring order.
    std::vector<double> sorted = kept_;
    const auto at = sorted.begin() + static_cast<std::ptrdiff_t>(index);
    std::nth_element(sorted.begin(), at, sorted.end());
    return *at;
}

double TimeSamples::median() const
{
    return kept_.empty() ? 0 : nth(kept_.size() / 2);
}

double TimeSamples::percentile95() const
{
    if (kept_.empty()) return 0;
    // Twenty samples give rank 19, so index 18.
    const std::size_t rank = (kept_.size() * 95 + 99) / 100;  // the nearest rank, from 1
    return nth(rank - 1);
}

}  // namespace modbus
