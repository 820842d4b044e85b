#pragma once
// What a site file's "simulate:" says of a device, for run --site --simulate: where its readings
// come from (a recording, a profile per key; the default patterns for the rest) and its faults
// by round.
//
//   simulate:
//     recording: field/meter-1.csv   # served a row a round (recorded_readings.h)
//     profiles:                      # reading_profile.h
//       temp1: ramp 20 35 10
//     fault: late 400                # from the first round (unit_fault.h)
//     faults:                        # from a round on
//       8: silent
//       13: none

#include <map>
#include <string>

#include "tools/korva-host/simulator/reading_profile.h"
#include "tools/korva-host/simulator/unit_fault.h"

namespace korvahost {

struct ReadingSources {
    std::string recordingPath;  // resolved against the site file's folder; empty: none
    std::map<std::string, simulated::ReadingProfile> profiles;
};

// Round -> the fault from that round on.
using FaultSchedule = std::map<int, simulated::UnitFault>;

struct DeviceSimulation {
    ReadingSources readings;
    FaultSchedule faults;
};

}  // namespace korvahost
