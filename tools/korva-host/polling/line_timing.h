#pragma once
// What the line took, measured over a run: for each request the device's turnaround (from the
// request's end on the line to its reply's start), median and worst, and the time of the
// completed rounds beside the round's planned wire time. An integrator sets "timeoutMs" from
// these: above the worst turnaround and the reply's wire time, with room to spare.

#include <string>
#include <vector>

#include "host/standin/modbus_polling.h"
#include "modbus/time_samples.h"

namespace korvahost {

class LineTiming {
public:
    void roundEnded(const standin::RoundOutcome& outcome);
    // The planned wire time of one round, as `check` prints it.
    void setWireMs(double ms) { wireMs_ = ms; }
    bool planned() const { return wireMs_ > 0; }
    // "20 completed rounds took 80.1 ms median, 85.4 ms worst; the plan's wire time is 77.1 ms",
    // then one line per request: "holding 0-1 (temp1, hum1): the device answered 3.7 ms median,
    // 4.2 ms worst after the request (20 replies)". Where the line cannot tell the device's
    // turnaround (a pseudo-terminal carries frames at once), a line says so, and each request's
    // line gives the time its replies came after it instead.
    std::vector<std::string> lines() const;

private:
    struct Request {
        std::string name;
        modbus::TimeSamples turnaround;  // when every reply's turnaround was known
        modbus::TimeSamples reply;
        bool measured = true;
    };

    double wireMs_ = 0;
    modbus::TimeSamples rounds_;
    std::vector<Request> requests_;  // in the order first answered
};

}  // namespace korvahost
