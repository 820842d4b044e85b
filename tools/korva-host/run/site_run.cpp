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
    int completed = 0;
    if (options.trace) {
        TracePresenter trace;
        completed = pollSite(pluginPath, options, trace, nullptr, commands);
    } else {
        PluginOutput pluginOutput;
        ReadableLog log(pluginOutput.output());
        completed = pollSite(pluginPath, options, log, &pluginOutput, commands);
        log.printSummary();
    }
    return completed > 0 ? 0 : kNoRoundCompleted;
}

}  // namespace korvahost
