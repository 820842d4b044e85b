// korva-host: loads korva_f.so the way the unit's host does and drives its devices. One row per
// command: its name, its entry and its summary, which the overview lists in this order and the
// command's help starts with. Each command's options, help and rules are in its folder under
// commands/; the command line is read and run by cli/command_dispatch.h.

#include <csignal>
#include <iterator>
#include <string>
#include <vector>

#include "tools/korva-host/cli/command_dispatch.h"
#include "tools/korva-host/commands/check/check_command.h"
#include "tools/korva-host/commands/demo/demo_command.h"
#include "tools/korva-host/commands/help/help_command.h"
#include "tools/korva-host/commands/read/read_command.h"
#include "tools/korva-host/commands/replay/replay_command.h"
#include "tools/korva-host/commands/report/report_command.h"
#include "tools/korva-host/commands/run/run_command.h"
#include "tools/korva-host/commands/test/tests_command.h"

namespace {

using namespace korvahost;

const CommandRow kCommands[] = {
    {"replay", replayCommand, "runs a script, or the recorded readings of a device or a site"},
    {"run", runCommand, "polls a Modbus RTU device, a site's devices, or the simulated one"},
    {"read", readCommand, "reads registers of a device, without any settings file"},
    {"check", checkCommand, "says what the plug-in will make of a device's or a site's settings",
     kCheckNotDone},
    {"test", testCommand, "runs a site's alarm regression tests through the plug-in"},
    {"report", reportCommand,
     "writes the commissioning report of a device or a site, one HTML file"},
    {"demo", demoCommand, "runs the bundled example devices against the simulated device"},
    {"help", helpCommand, "lists the commands, or prints one command's help"},
};

}  // namespace

int main(int argc, char** argv)
{
    // A reader of standard output that goes away (korva-host run ... | head -1) is a failed
    // write, reported and ending the run the way out that closes its serial port, not a signal
    // that kills the process and leaves the port as korva-host set it.
    std::signal(SIGPIPE, SIG_IGN);
    const Tool tool{{std::begin(kCommands), std::end(kCommands)}, KORVA_VERSION};
    return runCommandLine(tool, std::vector<std::string>(argv + 1, argv + argc));
}
