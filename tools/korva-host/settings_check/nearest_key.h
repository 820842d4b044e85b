#pragma once
// The known key a mistyped one most likely meant.

#include <optional>
#include <set>
#include <string>

namespace korvahost::check {

// The known key closest to `name` by edits of single characters (case ignored), when it is close
// enough to be a slip of spelling: at most two edits, or a quarter of the name for long names,
// and fewer edits than the name has characters. Nothing for a name like no known key.
std::optional<std::string> nearestKey(const std::string& name, const std::set<std::string>& known);

// "; did you mean \"KEY\"?" for the nearest key, or nothing.
std::string didYouMean(const std::string& name, const std::set<std::string>& known);

}  // namespace korvahost::check
