#pragma once
// korva-host test FILE...: runs the tests of each test file through the plug-in
// (suite/file_run.h) and prints one line per test, PASS or FAIL; under a failure, each round
// that differs with the expected and the actual events, in the words of the readable log, and
// why: the part that differs, the round's readings, the alarms involved with the settings that
// make them.
//
// Each file is read and run on its own: a file that cannot be read is a failed file (named with
// the line and column), and the others still run. --run (ECMAScript, searched in the test's
// name) selects the tests to run. Returns 0 when every test passes, 1 when any fails or cannot
// run, a file cannot be read, or no test is selected. With --junit the JUnit XML report is
// written too. With --plot (.svg or .png), the one selected test's alarm timeline is drawn
// there; more or fewer selected tests are refused (exit status 2) before any runs.

#include "tools/korva-host/cli/command_call.h"

namespace korvahost {

int testCommand(CommandCall& call);

}  // namespace korvahost
