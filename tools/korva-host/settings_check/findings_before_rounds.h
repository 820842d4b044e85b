#pragma once
// What run and replay say of the settings before their first round: the errors and warnings
// `check` finds, in its words, so that nothing check would flag passes in silence.

#include <ostream>
#include <string>

#include "tools/korva-host/settings_check/settings_check.h"

namespace korvahost {

// Checks the settings file as `check` does, prints its errors and warnings to `out` (one
// "error|warning: PLACE: TEXT" line each, notes left out) and returns what it found. Throws
// std::runtime_error naming the file when there is an error: the device would fail on these
// settings or could not do its job with them (in working mode 1 without a signal map, for one).
SettingsCheck checkBeforeRounds(const std::string& settingsPath, const CheckContext& context,
                                std::ostream& out);

}  // namespace korvahost
