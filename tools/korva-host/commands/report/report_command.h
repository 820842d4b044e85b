#pragma once
// korva-host report: the commissioning report of one device, or of every device of a site, one
// self-contained HTML file (no network, no other file: the styles and the SVG drawings are
// inside it) that an integrator hands over and signs. Its parts come from the code that does
// that job for check, replay, run --record and test.

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

// Writes the report and prints "report written: PATH". Returns 0 when every test passed, 1
// when one failed, was not run or its file cannot be read (the report is written all the same),
// 2 for a test file written for other settings (nothing is written); throws std::runtime_error
// for a file that cannot be read or written.
int reportCommand(CommandCall& call);

}  // namespace korvahost
