/*
 * Writes a JSON line to the host output for each ended round and each command, while host calls go
 * to the TracePrinter handed out by hostObserver() and notes go to standard error as text.
 */
#include "tools/korva-host/commands/run/trace_presenter.h"

#include <iostream>

#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/text/json_text.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

void TracePresenter::roundEnded(int, const standin::RoundOutcome& outcome)
{
    if (outcome.completed) {
        hostOutput() << "{\"step\":\"round\"}" << std::endl;
        return;
    }
    std::string failures;
    for (const auto& failure : outcome.failures) {
        // Failures "a" and "b" become the one string "a; b"; a round that did not complete gets
        // its "error" member even when the list is empty.
        failures += (failures.empty() ? "" : "; ") + failure;
    }
    hostOutput() << "{\"step\":\"round\",\"error\":" << jsonString(failures) << "}" << std::endl;
}

void TracePresenter::writeDone(const IoctlOutcome& command, const WriteResult&)
{
    hostOutput() << ioctlLine(command) << std::endl;
}

void TracePresenter::statusDone(const IoctlOutcome& command, int)
{
    hostOutput() << ioctlLine(command) << std::endl;
}

void TracePresenter::jsonDone(const IoctlOutcome& command, const std::string&)
{
    hostOutput() << ioctlLine(command) << std::endl;
}

void TracePresenter::note(const std::string& text)
{
    std::cerr << "korva-host: " << readableText(text) << std::endl;
}

}  // namespace korvahost
