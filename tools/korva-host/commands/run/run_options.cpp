/*
 * Describes the command line of run: its help texts, its option rows and the rules on which
 * options go together. runSyntax binds each row to a field of RunOptions or PollingOptions, so
 * that reading the command line fills those structures directly. Its last member is a check for
 * the filled options: it applies either the rules for one device or those for a site, depending on
 * whether a site path was given, and then the rules on how the run is shown. A broken rule is
 * thrown as a UsageError that names the options concerned.
 */
#include "tools/korva-host/commands/run/run_options.h"

#include <stdexcept>

#include "tools/korva-host/cli/shared_options.h"
#include "tools/korva-host/settings/site_file.h"

namespace korvahost {

namespace {

// Four texts in the order of CommandHelp's members: usage, description, commands and exit status.
// They repeat facts that the code holds elsewhere and must change with it: status 3 is
// kNoRoundCompleted, the options refused with --site are tested in checkSiteRun, and the choice of
// one of --serial, --tcp and --simulate is enforced in checkDeviceRun.
constexpr CommandHelp kHelp{
    R"(usage: korva-host run --settings FILE (--serial DEVICE | --tcp HOST[:PORT] |
                      --simulate) [options]
       korva-host run --site FILE [--simulate] [--rounds N] [--interval MS]
                      [options]
)",
    R"(It polls through the stand-in SPModbus, which reads the register map from the
settings' "modbusSetting", and completes one round per poll. In working mode 1
the plug-in looks for its signal-map file under ./ini/ of the current
directory: run korva-host from the site's folder, or name it with --workdir.
Before the first round it prints the errors and warnings of check on the
settings; with an error it stops there.

With --site it polls every device of the site file as the unit does: one
device of the plug-in each, given its settings in its own folder; each line in
its own thread, its devices in turn, so that a silent device costs its own
reply timeouts only and never delays another line; a line that cannot be
opened at the start is tried again every second, as a lost line is, while the
others poll. Each line of the log and each trace record names its device; the
summary is given per device. What check --site finds above a note is printed
first; with an error no round is run. The site's "interval" is used unless
--interval is given. With --frames each frame names its device and line;
--history and --plot name a folder, which gets DIR/NAME.history and
DIR/NAME.svg of each device.

With --site and --simulate each line is a simulated bus at its rate, parity
and stop bits, on which each device answers its own unit id from its own
register map: its readings from the device's "simulate:" in the site file (a
recording, profiles), else patterns that cross its alarm levels; its faults
from there too, and from "fault DEVICE FAULT" on standard input, which is not
read otherwise with --site.
)",
    R"(Commands on standard input, run between rounds:
  write ADDR VALUE       writes one register (command 206)
  write ADDR V1,V2,...   writes neighbouring registers (command 210)
  status                 the write status (command 802)
  json                   the device's JSON data (command 801)
  fault NAME             with --simulate: none, silent, exception, wrong-echo,
                         late-reply, reply-twice, no-echo
  fault DEVICE FAULT     with --site --simulate, the one command: none, silent,
                         late MS, exception CODE, garbage, truncate, babble

Addresses and values are decimal. Between two rounds the commands run while
the interval lasts, and at least 8; the others wait for the next gaps, and the
log says how many wait. A write
with no valid echo is "not confirmed" (the device may have applied it), and
its registers are read back once to say what the device holds.
)",
    R"(Exit status: 0 done, 1 could not be done (settings or a serial line that
cannot be used, a baud rate the line cannot be set to), 2 a bad command line,
3 the run ended without a completed round or without a single reading read
(with --site: a device ended so).
)"};

OptionRow tcpOption(std::string& address)
{
    // The row's function keeps a reference to address, so the string has to live until the command
    // line has been read.
    return {"--tcp", "HOST[:PORT]",
            "a Modbus TCP gateway the device is behind (port 502\n"
            "unless given; an IPv6 address in brackets,\n"
            "[fd00::5]:1502)",
            [&address](const std::string& value) {
                // gatewayAddress reports a malformed value as std::invalid_argument. It is turned
                // into a UsageError with the option's name in front, so that it counts as a bad
                // command line; address keeps its old value then, as the assignment is not
                // reached.
                try {
                    address = gatewayAddress(value);
                } catch (const std::invalid_argument& e) {
                    throw UsageError(std::string("--tcp: ") + e.what());
                }
            }};
}

// How the run is shown, one device or a site: the readable log (plain, --quiet, --verbose,
// --watch, --frames) or the trace.
void checkShownAs(const RunOptions& options)
{
    const PollingOptions& polling = options.polling;
    // runSite and runDevice test for the trace first, so without this refusal --watch would be
    // dropped without a word.
    if (options.watch && polling.trace) {
        throw UsageError("--watch goes with the readable log, not with --trace");
    }
    if (polling.frames && polling.trace) {
        throw UsageError("--frames goes with the readable log, not with --trace");
    }
    // --quiet and --verbose may be given together: one thins korva-host's own log, the other lets
    // the plug-in's lines through. They also pass with --watch, where they take effect if standard
    // output is not a terminal.
    if ((options.quiet || options.verbose) && polling.trace) {
        throw UsageError("--quiet and --verbose shape the readable log, not --trace");
    }
    // Leaving out the pace only makes sense for a simulated device, as a real line sets its own
    // rate.
    if (polling.unpaced && !polling.simulate) {
        throw UsageError("--unpaced goes with --simulate only");
    }
}

// A site file names each device's settings and line; what would say them again is refused.
void checkSiteRun(const RunOptions& options)
{
    const PollingOptions& polling = options.polling;
    // An option counts as given when its field differs from the empty state, or for the folder
    // from ".", so "--workdir ." passes. --simulate is missing from the test on purpose of the
    // rule: a site can be simulated. --history and --plot pass too, as they name folders there.
    if (!polling.settingsPath.empty() || !polling.serialDevice.empty() ||
        !polling.tcpAddress.empty() || polling.baud || polling.parity || polling.stopBits ||
        polling.slave || polling.dataId || polling.workdir != ".") {
        throw UsageError(
            "run --site takes each device's settings, line, slave, data id and folder from the "
            "site file: --settings, --serial, --tcp, --baud, --parity, --stop-bits, --slave, "
            "--data-id and --workdir do not go with it");
    }
}

// One device, on one line.
void checkDeviceRun(const RunOptions& options)
{
    const PollingOptions& polling = options.polling;
    // Reached only without a site path, hence the message offers both ways to start a run. It
    // comes first, so a bare "korva-host run" is told about the settings before the line.
    if (polling.settingsPath.empty()) {
        throw UsageError("run needs --settings FILE, or --site FILE");
    }
    // Each bool counts as 0 or 1, so the sum is the number of lines named. None gives 0, --serial
    // with --tcp gives 2, and both are refused by the same test; only a sum of 1 goes on.
    if (int(polling.simulate) + int(!polling.serialDevice.empty()) +
            int(!polling.tcpAddress.empty()) !=
        1) {
        throw UsageError(
            "run needs exactly one of --serial DEVICE, --tcp HOST[:PORT] and --simulate");
    }
    // Only the gateway refuses these three. With --serial they override the settings, and
    // --simulate accepts them as well.
    if (!polling.tcpAddress.empty() && (polling.baud || polling.parity || polling.stopBits)) {
        throw UsageError(
            "--baud, --parity and --stop-bits set a serial line: a gateway's serial "
            "side is its own");
    }
    // Checked for one device only, because with --site the same option names a folder. Doing it
    // here reports an unusable name before the run and not after its last round.
    if (!polling.plotPath.empty()) checkPlotFile(polling.plotPath);
    if (polling.frames && !polling.tcpAddress.empty()) {
        throw UsageError("--frames shows a serial line's frames, not a TCP gateway's");
    }
}

}  // namespace

// Nothing is parsed here. The rows and the final check hold references into options, so options
// must outlive the returned syntax and stay in place while the command line is read; runCommand
// keeps it on its stack for the whole run.
CommandSyntax runSyntax(RunOptions& options, CommandCall& call)
{
    PollingOptions& polling = options.polling;
    // Rows for one device and for a site stand in one list, so the reader accepts any mix of them;
    // which ones go together is left to the final check. --interval fills two fields, the value
    // and whether it was given, because a site file has an interval of its own that only an
    // explicit option overrides.
    OptionRows rows = {
        settingsOption(polling.settingsPath, "the device's JSON settings, with \"modbusSetting\""),
        siteOption(options.sitePath,
                   "a site file: every device on its lines, each line in\n"
                   "its own thread (instead of --settings and --serial)"),
        serialOption(polling.serialDevice),
        tcpOption(polling.tcpAddress),
        simulateOption(polling.simulate,
                       "the simulated device, inside the process (with --site:\n"
                       "a simulated bus behind each line)"),
        flag("--unpaced", polling.unpaced,
             "with --simulate: the device answers at once, not at\n"
             "the line's rate (for fast tests)"),
        baudOption(polling.baud,
                   "over the settings (a rate the line cannot be set to\n"
                   "is refused); so are --parity, --stop-bits and --slave"),
        parityOption(polling.parity),
        stopBitsOption(polling.stopBits),
        slaveOption(polling.slave),
        workdirOption(polling.workdir),
        dataIdOption(polling.dataId),
        roundsOption(polling.rounds),
        intervalOption(polling.intervalMs, &polling.intervalGiven),
        path("--history", "FILE|DIR", polling.historyPath,
             "SaveDeviceHistory appends each 11-byte block to FILE\n"
             "(with --site: DIR/NAME.history, one per device)"),
        framesOption(polling.frames),
        flag("--watch", options.watch,
             "on a terminal, one screen redrawn every round: the\n"
             "readings with their units, each raised alarm level\n"
             "and how many are clear, the last events"),
        quietOption(options.quiet),
        verboseOption(options.verbose),
        recordOption(polling.recordDir,
                     "writes each device's readings to DIR/NAME.csv, one row\n"
                     "per round, as replay --readings takes them"),
        traceOption(polling.trace, "the JSON Lines of replay instead of the readable log"),
        call.clockOption(),
        path("--plot", "FILE.svg|.png|DIR", polling.plotPath,
             "draws the alarm timeline with gnuplot (with --site:\n"
             "DIR/NAME.svg, one per device)"),
        call.pluginOption(),
    };
    // The check has to run after the rows have filled options: before that, the site path is still
    // empty and a site run would be judged as one device.
    return {kHelp, std::move(rows), nullptr, [&options] {
                if (options.sitePath.empty()) {
                    checkDeviceRun(options);
                } else {
                    checkSiteRun(options);
                }
                // Shared by both kinds of run and last, so a wrong choice of device or line is
                // reported first. With --site, --serial, --watch and --trace together, the message
                // is about --serial; the clash of --watch and --trace shows once that is
                // corrected.
                checkShownAs(options);
            }};
}

}  // namespace korvahost
