/*
 * Reads the command line of demo, then runs either the site demo or two single example devices one
 * after the other. For the single devices, each run gets its own folder, options, scheduled
 * commands and log, while the stop on signals and the plug-in output are shared by both. The
 * tallies of the two runs are added up, and the exit status is judged on that sum: one missing
 * kind of event is enough for status 1.
 */
#include "tools/korva-host/commands/demo/demo_command.h"

#include <iostream>
#include <map>
#include <stdexcept>
#include <vector>

#include "tools/korva-host/commands/demo/demo_options.h"
#include "tools/korva-host/commands/demo/site_demo.h"
#include "tools/korva-host/hosting/default_paths.h"
#include "tools/korva-host/hosting/in_folder.h"
#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/polling/site_polling.h"

namespace korvahost {

namespace {

// The help text in demo_options.cpp gives the rounds and the time they take as plain words, so a
// change here or to the interval has to be made there too. The write is keyed to round 10, which
// must stay below this number for it to be sent and confirmed.
constexpr int kRounds = 20;
constexpr int kIntervalMs = 150;

struct DemoSite {
    const char* folder;  // under examples/; the signal-map files are searched in its ini/
    const char* title;
    unsigned dataId;
    std::map<int, std::vector<std::string>> commands;  // after round n
};

// Plays one example to its end and returns what its log counted. The log lives only as long as
// this call, so the tally is handed back by value.
RunTally runSite(const std::string& pluginPath, const std::string& examplesDir,
                 const DemoSite& site, PluginOutput& pluginOutput)
{
    std::ostream& out = pluginOutput.output();
    out << "== examples/" << site.folder << ": " << site.title << std::endl;
    // Working mode 1 looks for its signal-map file under ./ini/, as on the unit: each site runs
    // in its own folder.
    InFolder inFolder(examplesDir + "/" + site.folder);
    // The settings path has no folder in it, so it is found only because inFolder already stands
    // in the example's own folder; polling has to happen within its lifetime.
    PollingOptions options;
    options.settingsPath = "settings.json";
    options.simulate = true;
    options.dataId = site.dataId;
    options.rounds = kRounds;
    options.intervalMs = kIntervalMs;
    ScheduledCommands commands(site.commands);
    ReadableLog log(out);
    pollSite(pluginPath, options, log, commands);
    log.printSummary();
    return log.tally();
}

int runDemo(const std::string& pluginPath, const std::string& examplesDir)
{
    // The command after round 10 is the only write this demo asks for, so the test of
    // writesConfirmed below hangs on it.
    const DemoSite sites[] = {
        {"mode5",
         "working mode 5, threshold levels on the temperature and the humidity, three and two",
         5001,
         {{10, {"write 10 265"}}}},
        {"mode1", "working mode 1, signal map with threshold checks and analog reports", 5002, {}},
    };
    // Made before the first run and kept until the last, so that it covers both devices and the
    // change from one to the other.
    StopOnSignal stopOnSignal;
    PluginOutput pluginOutput;
    RunTally total;
    for (const DemoSite& site : sites) {
        const RunTally tally = runSite(pluginPath, examplesDir, site, pluginOutput);
        // Counts are added field by field: one not named here, such as roundsNotCompleted, does
        // not reach the total, and a new test below needs its own line here first.
        total.alarmsRaised += tally.alarmsRaised;
        total.alarmsCleared += tally.alarmsCleared;
        total.analogReports += tally.analogReports;
        total.writesConfirmed += tally.writesConfirmed;
        total.roundsCompleted += tally.roundsCompleted;
    }
    // Judged on both devices together, so an alarm from either one satisfies its test. All four
    // are tried before anything is printed, so that the last line names every missing event and
    // not just the first. Completed rounds are printed but not judged.
    std::vector<std::string> missing;
    if (total.alarmsRaised == 0) missing.push_back("no alarm raised");
    if (total.alarmsCleared == 0) missing.push_back("no alarm cleared");
    if (total.analogReports == 0) missing.push_back("no analog report");
    if (total.writesConfirmed == 0) missing.push_back("the write was not confirmed");
    std::ostream& out = pluginOutput.output();
    if (missing.empty()) {
        out << "demo: " << total.roundsCompleted << " rounds over Modbus RTU; "
            << total.alarmsRaised << " alarms raised, " << total.alarmsCleared << " cleared, "
            << total.analogReports << " analog reports, the register write confirmed" << std::endl;
        return 0;
    }
    std::string list;
    for (const auto& item : missing) {
        list += (list.empty() ? "" : ", ") + item;
    }
    out << "demo: incomplete: " << list << std::endl;
    return 1;
}

}  // namespace

int demoCommand(CommandCall& call)
{
    DemoOptions options;
    // A false result ends the command with status 0 before the plug-in or the examples are looked
    // for.
    if (!call.read(demoSyntax(options, call))) return 0;
    return options.site ? runSiteDemo(call.pluginPath(), defaultExamplesDir())
                        : runDemo(call.pluginPath(), defaultExamplesDir());
}

}  // namespace korvahost
