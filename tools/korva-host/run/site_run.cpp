/*
 * Runs the polling with commands from standard input and picks the presenter: the JSON trace, or
 * the readable log with its summary.
 */
#include "tools/korva-host/run/site_run.h"

#include <unistd.h>

#include "tools/korva-host/plugin_output.h"
#include "tools/korva-host/polling/command_input.h"
#include "tools/korva-host/polling/site_polling.h"
#include "tools/korva-host/readable_log.h"
#include "tools/korva-host/run/trace_presenter.h"

namespace korvahost {

int runCommand(const std::string& pluginPath, const RunOptions& options)
{
    DescriptorCommands commands(STDIN_FILENO);
    StopOnSignal stopOnSignal;
    PollingTotals totals;
    if (options.trace) {
        PluginOutput pluginLines(PluginLines::Json);
        TracePresenter trace;
        totals = pollSite(pluginPath, options, trace, commands);
    } else {
        // Declared before the log, which writes to its output and so must go first.
        PluginOutput pluginLines(options.verbose ? PluginLines::Readable : PluginLines::Dropped);
        ReadableLog log(pluginLines.output(), options.quiet);
        totals = pollSite(pluginPath, options, log, commands);
        log.printSummary();
    }
    // Both counts matter: five completed rounds with no reading still give kNoRoundCompleted.
    return totals.completed > 0 && totals.readings > 0 ? 0 : kNoRoundCompleted;
}

}  // namespace korvahost
