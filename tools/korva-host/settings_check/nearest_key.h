#pragma once
// The known key a mistyped one most likely meant.

#include <optional>
#include <set>
#include <string>

namespace korvahost::check {

// The known key clearly nearest to `name`, case ignored. A key is near when it is a slip of
// spelling, at most two edits of single characters away (a quarter of the name for long names)
// and fewer edits than the name has characters, or when one of the two holds the other's
// letters in order and those are at least half of it and three or more: "timout" for
// "timeoutMs", "baudrate" for "baud". Of the near keys the one fewest edits away is the answer;
// nothing when two are as near, or none is.
std::optional<std::string> nearestKey(const std::string& name, const std::set<std::string>& known);

// "; did you mean \"KEY\"?" for the nearest key, or nothing.
std::string didYouMean(const std::string& name, const std::set<std::string>& known);

}  // namespace korvahost::check
