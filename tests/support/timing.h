#pragma once
// Timing tests: those that compare a measured time with a bound. A bound is what the behaviour
// costs by design, as a ratio of the reply timeout (or of the wire time), plus room for a loaded
// machine stated as a share of the same; a bound never leaves room for the cost of the fault it
// is there to catch (one more reply timeout, say). What is measured is taken over several
// rounds, and the fastest or the median compared, since load only ever lengthens a round.
//
// Each timing test runs alone (RUN_SERIAL, tests/CMakeLists.txt). In the trees that run slower
// than the native one (a sanitizer's, qemu-arm's) the room is kTimingFactor times wider, and so
// are the waits that stand for "at once".

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#ifndef KORVA_TIMING_FACTOR
#error "KORVA_TIMING_FACTOR is set for every test program by tests/CMakeLists.txt"
#endif

namespace testsupport {

// How much slower this build tree runs what a timing test measures than the native tree does:
// 1 natively. tests/CMakeLists.txt says it for each tree, once.
constexpr double kTimingFactor = KORVA_TIMING_FACTOR;

// Room for a loaded machine in a bound: `native` natively (milliseconds, or a share of what
// the bound is a ratio of), kTimingFactor times that in a slower tree.
constexpr double room(double native)
{
    return native * kTimingFactor;
}

// A wait or a timeout of `ms` milliseconds, kTimingFactor times longer in a slower tree.
constexpr int widenedMs(int ms)
{
    return static_cast<int>(ms * kTimingFactor);
}

// Milliseconds since `start` on the steady clock.
inline double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

inline double fastestOf(const std::vector<double>& samples)
{
    if (samples.empty()) throw std::invalid_argument("no samples");
    return *std::min_element(samples.begin(), samples.end());
}

// The middle sample; of an even number, the higher of the two middle ones.
inline double medianOf(std::vector<double> samples)
{
    if (samples.empty()) throw std::invalid_argument("no samples");
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

}  // namespace testsupport
