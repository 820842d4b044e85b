#pragma once
// Readings of one signal, round by round, in a compact notation: items separated by blanks,
// each one round or a run of rounds.
//
//   25          one round, reading 25 (also 1e10, 2.5E-3: a number in exponent form)
//   _           one round without a reading
//   true false  a boolean reading, as a contact is read
//   "2abc"      a text reading (in double quotes; it may hold blanks, not a quote)
//   nan         a failed read: the host takes the key out of its data and does not complete
//               the round (inf and -inf too)
//   25x4        four rounds of 25; _x4, truex4, "on"x2, nanx3 likewise
//   25+0.5x20   twenty rounds from 25 rising by 0.5 (25, 25.5, ... 34.5); 30-1x5 falls by 1
//
// A run is computed in decimal, so 0.1+0.1x3 gives the same readings as the texts 0.1, 0.2 and
// 0.3 would.

#include <stdexcept>
#include <string>
#include <vector>

#include <json/value.h>

namespace korvahost {

// A series that cannot be read; the message quotes the item.
class SeriesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Per round the reading as the host stores it in the device's JSON data: a number, a boolean
// or a text; null for no reading; a NaN or an infinity for a failed read.
using Series = std::vector<Json::Value>;

// A series gives at most this many rounds, a run among them too: more is a slip of the
// keyboard (and memory for nothing).
constexpr long kMaxSeriesRounds = 100000;

Series expandSeries(const std::string& text);

}  // namespace korvahost
