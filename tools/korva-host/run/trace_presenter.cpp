/*
 * Prints the results of rounds and commands as JSON lines on standard output, each flushed at
 * once, while notes go to standard error and stay out of the JSON.
 */
#include "tools/korva-host/run/trace_presenter.h"

#include <iostream>

#include "tools/korva-host/json_text.h"

namespace korvahost {

void TracePresenter::roundEnded(int, const standin::RoundOutcome& outcome)
{
    if (outcome.completed) {
        std::cout << "{\"step\":\"round\"}" << std::endl;
        return;
    }
    std::string failures;
    // Failures are joined into one string: "a" and "b" become "a; b".
    for (const auto& failure : outcome.failures) {
        failures += (failures.empty() ? "" : "; ") + failure;
    }
    std::cout << "{\"step\":\"round\",\"error\":" << jsonString(failures) << "}" << std::endl;
}

void TracePresenter::writeDone(const IoctlOutcome& command, const WriteResult&)
{
    // The line is built from the command's outcome alone; the WriteResult is not used.
    std::cout << ioctlLine(command) << std::endl;
}

void TracePresenter::statusDone(const IoctlOutcome& command, int)
{
    std::cout << ioctlLine(command) << std::endl;
}

void TracePresenter::jsonDone(const IoctlOutcome& command, const std::string&)
{
    std::cout << ioctlLine(command) << std::endl;
}

void TracePresenter::note(const std::string& text)
{
    std::cerr << "korva-host: " << text << std::endl;
}

}  // namespace korvahost
