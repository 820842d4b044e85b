/*
 * Runs the polling of one device or of a whole site and turns its totals into the exit status. The
 * parsed options pick the path: a site file leads to pollSiteLines, which asks a callback for a
 * presenter per device, and otherwise pollSite gets a single presenter and the commands of
 * standard input. Both paths choose between trace, watch screen and readable log in that order,
 * and set up the plug-in's output before the presenter that shares it. Summaries are printed after
 * polling has returned; the trace has none.
 */
#include "tools/korva-host/commands/run/run_command.h"

#include <unistd.h>

#include <iostream>
#include <list>
#include <memory>

#include "tools/korva-host/commands/run/run_options.h"
#include "tools/korva-host/commands/run/site_presenters.h"
#include "tools/korva-host/commands/run/site_watch.h"
#include "tools/korva-host/commands/run/trace_presenter.h"
#include "tools/korva-host/commands/run/watch_screen.h"
#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/io/whole_lines.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/polling/command_input.h"
#include "tools/korva-host/polling/site_lines.h"
#include "tools/korva-host/polling/site_polling.h"

namespace korvahost {

namespace {

// Standard output taken a whole line at a time while in scope.
class WholeLinesOnStdout {
public:
    WholeLinesOnStdout() : original_(std::cout.rdbuf()), lines_(original_)
    {
        // From here on, whatever is written to std::cout passes through lines_, so records from
        // the threads of several lines do not mix within a line.
        std::cout.rdbuf(&lines_);
    }
    // The old buffer is put back before lines_ is destroyed, as members go after the destructor's
    // body; std::cout never points to a dead buffer.
    ~WholeLinesOnStdout() { std::cout.rdbuf(original_); }
    // A copy would restore the buffer a second time, at the end of its own life.
    WholeLinesOnStdout(const WholeLinesOnStdout&) = delete;
    WholeLinesOnStdout& operator=(const WholeLinesOnStdout&) = delete;

private:
    // Declared before lines_, which is built from it: members are initialized in this order.
    std::streambuf* original_;
    WholeLines lines_;
};

int siteExitStatus(const std::vector<SiteDeviceRounds>& rounds)
{
    // One device without a completed round or without a reading fails the whole site: completed
    // counts of 10, 10 and 0 give kNoRoundCompleted.
    for (const SiteDeviceRounds& device : rounds) {
        if (device.completed == 0 || device.readings == 0) return kNoRoundCompleted;
    }
    return 0;
}

// run --site: standard input is not read (a command would not say which device it is for), but
// for the fault commands of a simulated site.
int runSite(const std::string& pluginPath, const RunOptions& options)
{
    const SiteFile site = readSiteFile(options.sitePath);
    // A copy, because the options are const and the next line sets a field that depends on the
    // site path being taken.
    PollingOptions polling = options.polling;
    polling.faultCommands = polling.simulate;
    StopOnSignal stopOnSignal;
    if (polling.trace) {
        // Declared first and so destroyed last: the plug-in's output ends while whole lines are
        // still in force.
        WholeLinesOnStdout wholeLines;
        PluginOutput pluginLines(PluginLines::Json);
        // The callback hands out references to the elements. A list keeps them valid as devices
        // are added, where a growing vector would move them.
        std::list<DeviceTrace> traces;
        const auto rounds = pollSiteLines(
            pluginPath, site, polling,
            [&traces](const SiteLine&, const SiteDevice& device) -> RunPresenter& {
                return traces.emplace_back(device.name);
            },
            std::cerr);
        return siteExitStatus(rounds);
    }
    if (options.watch && isatty(STDOUT_FILENO)) {
        // The plug-in's own lines would scroll the screen away: a watch leaves them out.
        PluginOutput pluginLines(PluginLines::Dropped);
        SiteWatch watch(pluginLines.output(), "run --site " + options.sitePath);
        const auto rounds = pollSiteLines(
            pluginPath, site, polling,
            [&watch](const SiteLine& line, const SiteDevice& device) -> RunPresenter& {
                return watch.panel(device.name, device.name + " on " + line.name);
            },
            std::cerr);
        // The summary waits until pollSiteLines has returned, when no round can redraw the panels.
        watch.printSummary();
        return siteExitStatus(rounds);
    }
    // --watch without a terminal: the plain lines.
    PluginOutput pluginLines(options.verbose ? PluginLines::Readable : PluginLines::Dropped);
    // One line buffer over the plug-in's output, shared by the logs of all devices through out. It
    // must outlive them, so it is declared before them.
    WholeLines wholeLines(pluginLines.output().rdbuf());
    std::ostream out(&wholeLines);
    // A list for the same reason as the traces: each log is referred to while later ones are
    // added.
    std::list<ReadableLog> logs;
    const auto rounds = pollSiteLines(
        pluginPath, site, polling,
        [&logs, &out, &options](const SiteLine& line, const SiteDevice& device) -> RunPresenter& {
            return logs.emplace_back(out, device.name, options.quiet, line.name);
        },
        std::cerr);
    for (ReadableLog& log : logs) log.printSummary();
    return siteExitStatus(rounds);
}

// One device, with the commands of standard input.
int runDevice(const std::string& pluginPath, const RunOptions& options)
{
    const PollingOptions& polling = options.polling;
    DescriptorCommands commands(STDIN_FILENO);
    StopOnSignal stopOnSignal;
    PollingTotals totals;
    if (polling.trace) {
        PluginOutput pluginLines(PluginLines::Json);
        TracePresenter trace;
        totals = pollSite(pluginPath, polling, trace, commands);
    } else if (options.watch && isatty(STDOUT_FILENO)) {
        // The plug-in's own lines would scroll the screen away: a watch leaves them out.
        PluginOutput pluginLines(PluginLines::Dropped);
        // With neither --simulate nor a TCP address the line must be serial, since checkDeviceRun
        // lets exactly one of the three through.
        const std::string polled = polling.simulate             ? std::string("--simulate")
                                   : polling.tcpAddress.empty() ? "--serial " + polling.serialDevice
                                                                : "--tcp " + polling.tcpAddress;
        WatchScreen screen(pluginLines.output(), "run " + polled);
        totals = pollSite(pluginPath, polling, screen, commands);
        screen.printSummary();
    } else {
        // --watch without a terminal: the plain lines.
        PluginOutput pluginLines(options.verbose ? PluginLines::Readable : PluginLines::Dropped);
        ReadableLog log(pluginLines.output(), options.quiet);
        totals = pollSite(pluginPath, polling, log, commands);
        log.printSummary();
    }
    // Completed rounds alone are not enough: 5 rounds with 0 readings still end with
    // kNoRoundCompleted.
    return totals.completed > 0 && totals.readings > 0 ? 0 : kNoRoundCompleted;
}

}  // namespace

int runCommand(CommandCall& call)
{
    RunOptions options;
    // When read returns false there is nothing to run, and the command ends with 0 before any
    // polling starts.
    if (!call.read(runSyntax(options, call))) return 0;
    return options.sitePath.empty() ? runDevice(call.pluginPath(), options)
                                    : runSite(call.pluginPath(), options);
}

}  // namespace korvahost
