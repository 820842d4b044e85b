#pragma once
// Times measured over a run (a device's turnaround, a round), summed up in bounded memory: the
// count and the worst of all of them, and the last kKept, which give the median and the 95th
// percentile of a long run's recent part and of a short run's whole.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace modbus {

class TimeSamples {
public:
    static constexpr std::size_t kKept = 1024;

    void add(double ms);

    std::uint64_t count() const { return count_; }
    double worst() const { return worst_; }
    // Of the kept samples, 0 before the first: the middle one (of an even count, the upper of
    // the two in the middle), and the one 95 % of them lie at or under (the nearest rank).
    double median() const;
    double percentile95() const;

private:
    std::vector<double> kept_;
    double nth(std::size_t index) const;
    std::size_t next_ = 0;
    std::uint64_t count_ = 0;
    double worst_ = 0;
};

}  // namespace modbus
