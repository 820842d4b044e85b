#pragma once
// How a reading of a simulated device moves round by round: a profile a site file gives a key
// ("simulate: {profiles: {temp1: ramp 20 35 10}}"), or the default pattern of a key that has
// none (default_pattern.h). Rounds count from 1, the simulated device's first round.
//
//   constant V                  V in every round
//   ramp FROM TO ROUNDS         FROM in round 1 up (or down) to TO in round ROUNDS, then again
//   step BEFORE AFTER ROUND     BEFORE until round ROUND, AFTER from it on
//   sine MEAN AMPLITUDE PERIOD  MEAN + AMPLITUDE x sin(2 pi (round - 1) / PERIOD)
//   noise MEAN AMPLITUDE SEED   MEAN + a value drawn from -AMPLITUDE to AMPLITUDE, the same for a
//                               round and a seed on every run
//
// A value is a number, or true or false (1 and 0) for a coil, a discrete input or a bit.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace simulated {

struct ReadingProfile {
    enum class Kind { Constant, Ramp, Step, Sine, Noise, Pulse };
    Kind kind = Kind::Constant;
    double first = 0;   // V, FROM, BEFORE, MEAN
    double second = 0;  // TO, AFTER, AMPLITUDE
    int rounds = 1;     // ROUNDS, ROUND, PERIOD; Pulse: the period
    std::uint64_t seed = 0;
    // Pulse, the default pattern of a bit (not written in a site file): 1 in rounds `from` to
    // `to` of every `rounds`, else 0.
    int from = 0;
    int to = 0;

    double valueAt(int round) const;
};

// A profile as written above. Throws std::invalid_argument in words that follow the quoted text.
ReadingProfile readingProfileFrom(const std::string& text);
// "constant V, ramp FROM TO ROUNDS, step BEFORE AFTER ROUND, sine MEAN AMPLITUDE PERIOD or noise
// MEAN AMPLITUDE SEED", for messages.
const char* readingProfileForms();

}  // namespace simulated
