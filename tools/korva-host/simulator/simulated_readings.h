#pragma once
// What a simulated device holds for each key of its register map, round by round: the profile
// the site file gives the key, else the recording's column for it, else its default pattern
// (default_pattern.h).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/korva-host/simulator/device_simulation.h"
#include "tools/korva-host/simulator/reading_profile.h"
#include "tools/korva-host/simulator/recorded_readings.h"

namespace korvahost {

class SimulatedReadings {
public:
    // keys: the map's keys, each once; patterns: the default pattern of each. Throws
    // std::runtime_error for a recording that cannot be served (recorded_readings.h) and for a
    // profile of a key the map does not have.
    SimulatedReadings(const std::vector<std::string>& keys, const ReadingSources& sources,
                      std::map<std::string, simulated::ReadingProfile> patterns);

    // The cells of the next round, the first call giving round 1: one per key.
    RecordedRow next();

private:
    std::vector<std::string> keys_;
    std::map<std::string, simulated::ReadingProfile> profiles_;  // given or default, by key
    std::unique_ptr<RecordedReadings> recording_;
    int round_ = 0;
};

}  // namespace korvahost
