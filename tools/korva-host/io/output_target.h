#pragma once
// Files korva-host writes at the end of a run (--plot, --junit) are checked before the first
// round, so that a target that cannot be written is found at once and not after all rounds.

#include <string>

namespace korvahost {

// Throws std::runtime_error "OPTION: cannot write PATH: REASON" unless the file can be opened
// for writing. Nothing of the file is changed: one made for the test is removed again.
void requireWritable(const std::string& option, const std::string& path);

}  // namespace korvahost
