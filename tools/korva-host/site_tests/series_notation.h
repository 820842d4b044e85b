#pragma once
// Readings of one signal, round by round, in a compact notation: items separated by blanks,
// each one round or a run of rounds.
//
//   25          one round, reading 25
//   _           one round without a reading
//   25x4        four rounds of 25
//   _x4         four rounds without a reading
//   25+0.5x20   twenty rounds from 25 rising by 0.5 (25, 25.5, ... 34.5); 30-1x5 falls by 1
//
// A run is computed in decimal, so 0.1+0.1x3 gives the same readings as the texts 0.1, 0.2 and
// 0.3 would.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvahost {

// A series that cannot be read; the message quotes the item.
class SeriesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No reading: nothing.
using Series = std::vector<std::optional<double>>;

// A series gives at most this many rounds, a run among them too: more is a slip of the
// keyboard (and memory for nothing).
constexpr long kMaxSeriesRounds = 100000;

Series expandSeries(const std::string& text);

}  // namespace korvahost
