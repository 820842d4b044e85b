#pragma once
// The line's health in plain words, for a person at the cabinet: from what the line counted of
// a device's requests (polling/line_health.h), the faults that matter on an RS-485 line, each
// with what to look at, and a verdict of the worst of them.
//
//   fault  a share of the requests of 1 % or more timed out or came back damaged or out of
//          step, or the device never answered;
//   watch  fewer than that, replies late or refused, or a slowest turnaround within a fifth of
//          timeoutMs, or the line's rounds longer than its interval;
//   good   none of these.

#include <string>
#include <vector>

#include "tools/korva-host/polling/line_health.h"

namespace korvahost {

enum class Verdict { Good, Watch, Fault };

// "good", "watch", "fault": the words and the class names of the page.
const char* verdictName(Verdict verdict);

struct LineVerdict {
    Verdict verdict = Verdict::Good;
    // Each finding, worst first, "3 % of requests timed out: check termination and biasing".
    std::vector<std::string> findings;
};

// The device's requests.
LineVerdict deviceVerdict(const DeviceLineHealth& health);

// The line's rounds against its budget: "the line's rounds took 160.2 ms median, 171.0 ms worst,
// of its interval of 1000 ms (planned wire time 154.2 ms)".
LineVerdict roundVerdict(const DeviceLineHealth& health);

// A share as the verdicts write it: "20 %", "0.4 %".
std::string shareText(long part, long whole);
// "4.2 ms".
std::string msText(double ms);

}  // namespace korvahost
