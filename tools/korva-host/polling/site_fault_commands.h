#pragma once
// run --site --simulate's standard input, read in a thread of its own while the lines poll:
// each line a "fault DEVICE FAULT" command (host_commands.h), which takes effect on the
// device's simulated unit at once and is told in the device's log at its next round. A line
// that is no such command is said on `messages` and skipped; input that is no stream of command
// lines (a NUL byte, an endless line) stops the run, as it stops run of one device.

#include <atomic>
#include <exception>
#include <ostream>
#include <thread>

#include "tools/korva-host/polling/simulated_site.h"

namespace korvahost {

class SiteFaultCommands {
public:
    SiteFaultCommands(int fd, SimulatedSite& site, std::ostream& messages);
    // Stops reading (at most one wait later) and joins the thread.
    ~SiteFaultCommands();
    SiteFaultCommands(const SiteFaultCommands&) = delete;
    SiteFaultCommands& operator=(const SiteFaultCommands&) = delete;

    // Stops reading; passes on what ended the input, if anything did (a ScriptError).
    void finish();

private:
    void read(int fd);
    void run(const std::string& line);

    SimulatedSite& site_;
    std::ostream& messages_;
    std::atomic<bool> done_{false};
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace korvahost
