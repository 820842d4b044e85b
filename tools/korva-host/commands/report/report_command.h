#pragma once
// korva-host report: the commissioning report of one device, one self-contained HTML file (no
// network, no other file: the styles and the SVG drawing are inside it) that an integrator
// hands over. It holds the device's settings as the plug-in reads them, check's findings, the
// request plan of one round with its wire time, the alarm timeline of a recording with its
// events, and the results of the site's tests; each part comes from the code that does that
// job for check, replay and test.

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

// Writes the report and prints "report written: PATH". Returns 0; throws std::runtime_error
// for a file that cannot be read or written (a test file that cannot be read is named with its
// line and column).
int reportCommand(CommandCall& call);

}  // namespace korvahost
