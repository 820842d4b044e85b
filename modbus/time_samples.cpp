#include "modbus/time_samples.h"

#include <algorithm>

namespace modbus {

void TimeSamples::add(double ms)
{
    if (kept_.size() < kKept) {
        kept_.push_back(static_cast<float>(ms));
    } else {
        kept_[next_] = static_cast<float>(ms);
        next_ = (next_ + 1) % kKept;
    }
    worst_ = count_ == 0 ? ms : std::max(worst_, ms);
    ++count_;
}

double TimeSamples::percentile(int percent) const
{
    if (kept_.empty()) return 0;
    // The nearest rank: the smallest sample that at least `percent` % of them do not exceed.
    const std::size_t rank = (kept_.size() * static_cast<std::size_t>(percent) + 99) / 100;
    std::vector<float> sorted = kept_;
    const auto at =
        sorted.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(rank, 1) - 1);
    std::nth_element(sorted.begin(), at, sorted.end());
    return *at;
}

}  // namespace modbus
