/*
 * Takes fault commands from a descriptor on a thread of its own and sets them on the site's
 * simulated units while the caller goes on. The thread ends on done_, a stop request or an
 * exception; the exception is kept in failure_ and thrown again by finish() on the caller's
 * thread.
 */
#include "tools/korva-host/polling/site_fault_commands.h"

#include <string>

#include "tools/korva-host/polling/command_input.h"
#include "tools/korva-host/polling/host_commands.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

// How long a wait for input lasts: the longest a finished run waits for this thread.
constexpr int kWaitMs = 50;

}  // namespace

// read() may start before the constructor returns, so the members it uses must be declared ahead
// of thread_.
SiteFaultCommands::SiteFaultCommands(int fd, SimulatedSite& site, std::ostream& messages)
    : site_(site), messages_(messages), thread_(&SiteFaultCommands::read, this, fd)
{
}

SiteFaultCommands::~SiteFaultCommands()
{
    // Joins without throwing failure_ again, as a destructor should not throw; after finish()
    // there is nothing left to join.
    done_ = true;
    if (thread_.joinable()) thread_.join();
}

void SiteFaultCommands::finish()
{
    done_ = true;
    // The join comes first: only then is failure_ no longer written by the other thread.
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(failure_);
}

void SiteFaultCommands::read(int fd)
{
    DescriptorCommands commands(fd);
    try {
        while (!done_ && !stopRequested()) {
            for (const std::string& line : commands.wait(kWaitMs, 0)) run(line);
        }
    } catch (...) {
        failure_ = std::current_exception();
        // Losing the command input ends the whole run, not just this thread.
        requestStop();
    }
}

void SiteFaultCommands::run(const std::string& line)
{
    try {
        const auto command = parseSiteCommand(line);
        if (!command) return;
        SimulatedUnit* unit = site_.unitNamed(command->device);
        if (unit == nullptr) {
            throw CommandError("fault: no device " + quoted(command->device) +
                               " in the site: it has " + site_.deviceNames());
        }
        unit->setFault(command->fault);
    } catch (const CommandError& e) {
        messages_ << "korva-host: " + readableText(e.what()) + "\n" << std::flush;
    }
}

}  // namespace korvahost
