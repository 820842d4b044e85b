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
    void onThresholdState(const SMDVDevice* device, const standin::ThresholdState& state) override;

private:
    // Writes the line and its end; the line is left with the end added.
    void write(std::string& line);

    std::string line_;  // the line being written, its room kept from call to call
};

}  // namespace korvahost
