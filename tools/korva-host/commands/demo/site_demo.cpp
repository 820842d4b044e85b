/*
 * Runs the example site with a fault written into it and then judges each device by its own log.
 * The site is read and changed in memory before polling starts, and the callback given to
 * pollSiteLines makes a log per device and notes which line and device it belongs to. Once polling
 * has returned, the summaries are printed, followed by a verdict per device, and the exit status
 * is 0 only if every verdict is good.
 */
#include "tools/korva-host/commands/demo/site_demo.h"

#include <iostream>
#include <list>
#include <map>
#include <sstream>
#include <vector>

#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/io/whole_lines.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/polling/command_input.h"
#include "tools/korva-host/polling/site_lines.h"

namespace korvahost {

namespace {

// This is also the number of completed rounds told expects of each device. It has to stay above
// kSlowUntil for the recovery to be seen: here rounds 11 to 20 run without the fault.
constexpr int kRounds = 20;
constexpr int kIntervalMs = 50;
// The fault on cue: the meter's replies 250 ms late in its rounds 8 to 10, within its line's
// reply timeout (300 ms), so that they are still taken.
const char* const kSlowDevice = "meter";
constexpr int kSlowFrom = 8;
// The first round without the fault, one past the last slow one, which is why told prints
// kSlowUntil - 1, that is 10.
constexpr int kSlowUntil = 11;
const char* const kSlowness = "late 250";

// A fault is entered at the round it starts from, so ending it takes a second entry: "none" at
// round 11 ends what round 8 began. A site without a device of that name is left as it was.
void setTheFault(SiteFile& site)
{
    for (SiteLine& line : site.lines) {
        for (SiteDevice& device : line.devices) {
            if (device.name != kSlowDevice) continue;
            device.simulate.faults[kSlowFrom] = simulated::unitFaultFrom(kSlowness);
            device.simulate.faults[kSlowUntil] = simulated::unitFaultFrom("none");
        }
    }
}

// Owns nothing: the line, the device and the log must all still exist when told reads them after
// the polling.
struct Shown {
    const SiteLine* line;
    const SiteDevice* device;
    ReadableLog* log;
};

// What happened to the device, and whether it is what the demo shows.
bool told(std::ostream& out, const Shown& shown)
{
    const RunTally& tally = shown.log->tally();
    const int rounds = tally.roundsCompleted + tally.roundsNotCompleted;
    std::ostringstream line;
    line << "demo --site: " << shown.device->name << " on " << shown.line->name << ": "
         << tally.roundsCompleted << " of " << rounds << " rounds completed";
    if (shown.device->name == kSlowDevice) {
        line << ", its replies 250 ms late in rounds " << kSlowFrom << " to " << kSlowUntil - 1;
    }
    // Completing all rounds is asked of every device. One that made analog reports needs nothing
    // more, while any other must also have raised and cleared an alarm: 20 of 20 rounds with 2
    // raised and 0 cleared is not what the demo shows.
    bool expected = tally.roundsCompleted == kRounds;
    if (tally.analogReports > 0) {
        line << "; " << tally.analogReports << " analog reports";
    } else {
        line << "; " << tally.alarmsRaised << " alarms raised, " << tally.alarmsCleared
             << " cleared";
        expected = expected && tally.alarmsRaised > 0 && tally.alarmsCleared > 0;
    }
    out << line.str() << (expected ? "" : " (not what the demo shows)") << std::endl;
    return expected;
}

}  // namespace

int runSiteDemo(const std::string& pluginPath, const std::string& examplesDir)
{
    SiteFile site = readSiteFile(examplesDir + "/site/site.yaml");
    setTheFault(site);
    PollingOptions options;
    options.simulate = true;
    options.rounds = kRounds;
    options.intervalMs = kIntervalMs;
    options.intervalGiven = true;
    StopOnSignal stopOnSignal;
    PluginOutput pluginOutput(PluginLines::Dropped);
    // The logs of all devices write to this one stream although the lines run in threads of their
    // own. It is built on the buffer of pluginOutput, which therefore has to be declared first and
    // go last.
    WholeLines wholeLines(pluginOutput.output().rdbuf());
    std::ostream out(&wholeLines);
    out << "== examples/site/site.yaml: two lines, three devices, each line against a simulated "
           "bus; the meter slow on cue"
        << std::endl;
    // A list keeps its elements in place as it grows, so the references returned below and the
    // pointers in shown stay good; a vector could move the earlier logs when the next is added.
    std::list<ReadableLog> logs;
    std::vector<Shown> shown;
    pollSiteLines(
        pluginPath, site, options,
        [&](const SiteLine& line, const SiteDevice& device) -> RunPresenter& {
            // Nothing here takes a lock, so this callback counts on being called for one device at
            // a time.
            ReadableLog& log = logs.emplace_back(out, device.name, true, line.name);
            shown.push_back({&line, &device, &log});
            return log;
        },
        std::cerr);
    for (ReadableLog& log : logs) log.printSummary();
    bool expected = true;
    // told stands to the left of && so that it runs for every device; the other way round, one bad
    // verdict would keep the lines of the devices after it from being printed.
    for (const Shown& each : shown) expected = told(out, each) && expected;
    return expected ? 0 : 1;
}

}  // namespace korvahost
