/*
 * Describes the command line of demo: its help, the --site flag and the shared plug-in option. The
 * flag is bound to the caller's DemoOptions, which must live until the command line has been read.
 */
#include "tools/korva-host/commands/demo/demo_options.h"

namespace korvahost {

namespace {

// The numbers in this text are not taken from the code: the 20 rounds, the write after round 10
// and the late replies in rounds 8 to 10 repeat values in demo_command.cpp and site_demo.cpp, and
// have to be changed along with them.
constexpr CommandHelp kHelp{
    R"(usage: korva-host demo [--site] [--plugin PATH]
)",
    R"(It runs 20 rounds per device, in about 8 seconds: mode5 (threshold levels on the
temperature and the humidity, three and two; a register write after round 10)
and mode1 (threshold checks and analog reports from its signal-map file). The
examples are examples/ beside the program, else the installed ones
(/usr/share/korva_f/examples).

With --site it runs the example site's two lines instead (site/site.yaml: three
devices, one of working mode 1), each against a simulated bus on which each
device answers its own unit id from its own register map, each line in its own
thread: 20 rounds, in about 6 seconds, the meter's replies late in rounds 8 to
10. Its last lines say what happened to each device.
)",
    nullptr,
    R"(Exit status: 0 done; 1 if no alarm was raised and cleared, no analog report
made or the write not confirmed (with --site: if a device did not complete
every round, or raised and cleared no alarm, or made no analog report).
)"};

}  // namespace

// No taker for bare arguments and no closing check are passed, as the two options can be combined
// freely.
CommandSyntax demoSyntax(DemoOptions& options, CommandCall& call)
{
    return {kHelp,
            {
                flag("--site", options.site,
                     "the example site's two lines, each against a simulated\n"
                     "bus, with a fault on cue"),
                call.pluginOption(),
            }};
}

}  // namespace korvahost
