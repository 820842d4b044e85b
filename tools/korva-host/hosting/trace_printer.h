#pragma once
// The trace: one JSON line {"call":NAME,"args":[...]} per host operation the plug-in calls,
// written to std::cout at the moment of the call, so it interleaves in true order with the
// plug-in's own log lines on the same stream.

#include <string>

#include "host/standin/host_observer.h"

namespace korvahost {

// The JSON line of one host call, without the end of line.
std::string traceLine(const standin::HostCall& call);

// Installs itself as the host observer for its lifetime.
class TracePrinter : public standin::HostObserver {
public:
    TracePrinter();
    ~TracePrinter() override;
    TracePrinter(const TracePrinter&) = delete;
    TracePrinter& operator=(const TracePrinter&) = delete;

    void onHostCall(const standin::HostCall& call) override;
};

}  // namespace korvahost
