/*
 * Declares the command line of replay and refuses combinations that do not name exactly one of its
 * three ways: a script, one device's recorded readings or a recorded site. replaySyntax ties each
 * option to a field of the caller's ReplayOptions, takes the script as the one free argument and
 * hands over checkFit as the closing check. checkFit judges by which fields are filled, so it
 * means something only once the whole line is read. The options and both lambdas refer to the
 * caller's objects, which must therefore outlive the returned syntax.
 */
#include "tools/korva-host/commands/replay/replay_options.h"

#include "tools/korva-host/cli/shared_options.h"

namespace korvahost {

namespace {

// The usage and the text under it state by hand the rules that checkSiteReplay and checkFit
// enforce, so a change to either belongs in both.
constexpr CommandHelp kHelp{
    R"(usage: korva-host replay SCRIPT [--workdir DIR] [--clock TIME] [--plot FILE.svg|FILE.png]
                         [--plugin PATH]
       korva-host replay --settings FILE --readings FILE.csv [--data-id N]
                         [--quiet] [--verbose] [--trace]
                         [--workdir DIR] [--clock TIME] [--plot FILE.svg|FILE.png]
                         [--plugin PATH]
       korva-host replay --site FILE --record DIR [--quiet] [--verbose]
                         [--clock TIME] [--plugin PATH]
)",
    R"(A script (a file, or - for standard input) runs against one device, and what
happens is printed as JSON Lines. A script is one JSON object with exactly one
key per line (host, init, readings, round, ioctl, reply, get_value, cache,
refresh, on_error, clock, show); blank lines and lines starting with # are
skipped.

With --settings and --readings it gives the device the settings once, then
completes one round per CSV row and prints the readable log of run. The header
names the reading keys; an optional first column time (YYYY-MM-DD HH:MM:SS)
sets the clock for its round; an empty cell is no reading of that key. Before
the first round it prints the errors and warnings of check on the settings;
with an error it stops there.

With --site and --record it replays each device of the site file so, from its
own recording DIR/NAME.csv as run --record writes it, one after another, each
device's log as --quiet and --verbose make it.
)",
    nullptr,
    R"(Exit status: 0 done, 1 could not be done, 2 a bad command line, a malformed
script line or a bad row or column of the readings.
)"};

// replay --site --record: each device's settings, data id, folder and recording come from the
// site file and the folder.
void checkSiteReplay(const ReplayOptions& options)
{
    // checkFit comes here when either of the two is set, so --site without --record ends here and
    // is not taken for a replay without a script.
    if (options.sitePath.empty() || options.recordDir.empty()) {
        throw UsageError("replay of a recorded site needs both --site FILE and --record DIR");
    }
    const RecordedReplay& recorded = options.recorded;
    // A field counts as given when it differs from its default, so an explicit --workdir . passes
    // like none at all. --quiet and --verbose are left out of the test because replaySite copies
    // them to each device.
    if (!options.scriptPath.empty() || !recorded.readingsPath.empty() ||
        !recorded.settingsPath.empty() || recorded.dataId || recorded.workdir != "." ||
        recorded.trace || !recorded.plotPath.empty()) {
        throw UsageError(
            "replay --site takes each device's settings, data id, folder and recording from "
            "the site file and --record: a script, --settings, --readings, --data-id, "
            "--workdir, --trace and --plot do not go with it");
    }
}

// The order of the tests decides which message a line with several mistakes gets. The site comes
// first and returns, because the later rules would ask a site replay for a script.
void checkFit(const ReplayOptions& options)
{
    if (!options.sitePath.empty() || !options.recordDir.empty()) {
        checkSiteReplay(options);
        return;
    }
    const RecordedReplay& recorded = options.recorded;
    // One of the pair is enough to mean recorded readings. With --settings a.json alone this is
    // true, so the user is told that --readings is lacking, not that a script is.
    const bool readings = !recorded.readingsPath.empty() || !recorded.settingsPath.empty();
    if (readings && !options.scriptPath.empty()) {
        throw UsageError("replay takes a script or --settings FILE --readings FILE.csv, not both");
    }
    if (readings && (recorded.readingsPath.empty() || recorded.settingsPath.empty())) {
        throw UsageError(
            "replay of recorded readings needs both --settings FILE and "
            "--readings FILE.csv");
    }
    // The "-" of standard input is a non-empty path and passes here; replayScript gives it its
    // meaning.
    if (!readings && options.scriptPath.empty()) {
        throw UsageError("replay needs a script: a file, or - for standard input");
    }
    // From here on --trace implies recorded readings, which the last test relies on.
    if (recorded.trace && !readings) {
        throw UsageError(
            "a replayed script prints the trace already; --trace goes with "
            "--readings");
    }
    if ((recorded.quiet || recorded.verbose) && !readings) {
        throw UsageError(
            "a replayed script prints the trace, every step of it: --quiet and --verbose go "
            "with --readings or --site");
    }
    // replayReadings looks at trace before the other two and makes no readable log with it, so
    // without this test they would be dropped without a word. --quiet and --verbose together are
    // accepted: one thins out the log, the other adds the plug-in's own lines to it.
    if ((recorded.quiet || recorded.verbose) && recorded.trace) {
        throw UsageError("--quiet and --verbose shape the readable log, not --trace");
    }
}

}  // namespace

CommandSyntax replaySyntax(ReplayOptions& options, CommandCall& call)
{
    RecordedReplay& recorded = options.recorded;
    return {kHelp,
            {
                settingsOption(recorded.settingsPath),
                siteOption(options.sitePath,
                           "a site file: each device from its recording in the\n"
                           "--record folder (instead of --settings and --readings)"),
                readingsOption(recorded.readingsPath),
                workdirOption(recorded.workdir),
                dataIdOption(recorded.dataId),
                quietOption(recorded.quiet),
                verboseOption(recorded.verbose),
                recordOption(options.recordDir,
                             "with --site: the folder of the site's recordings,\n"
                             "DIR/NAME.csv per device, as run --record writes them"),
                traceOption(recorded.trace),
                call.clockOption(),
                plotOption(recorded.plotPath),
                call.pluginOption(),
            },
            [&options](const std::string& arg) {
                // Only one script can be named; a second free argument is refused instead of
                // replacing the first.
                if (!options.scriptPath.empty()) throw unexpectedArgument(arg);
                options.scriptPath = arg;
            },
            [&options] { checkFit(options); }};
}

}  // namespace korvahost
