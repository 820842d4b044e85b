/*
 * Builds each round's row of cells from three sources of different rank. The constructor settles
 * the ranks once: it starts from the default patterns, drops those of recorded columns and lays
 * the given profiles on top. next() then takes the recording's row and writes the remaining
 * profiles over it.
 */
#include "tools/korva-host/simulator/simulated_readings.h"

#include <algorithm>
#include <stdexcept>

#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

SimulatedReadings::SimulatedReadings(const std::vector<std::string>& keys,
                                     const ReadingSources& sources,
                                     std::map<std::string, simulated::ReadingProfile> patterns)
    : keys_(keys), profiles_(std::move(patterns))
{
    for (const auto& [key, profile] : sources.profiles) {
        if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) {
            throw std::runtime_error("a profile is given for " + quoted(key, kShortQuote) +
                                     ", which its register map does not read");
        }
    }
    if (!sources.recordingPath.empty()) {
        recording_ = std::make_unique<RecordedReadings>(sources.recordingPath, keys_);
        // A column of the recording stands for the key's pattern, a profile for both.
        for (const std::string& column : recording_->columns()) profiles_.erase(column);
    }
    // Comes after the erase above, which would otherwise drop a profile given for a recorded key;
    // put back here, it overwrites the recording's cell in next().
    for (const auto& [key, profile] : sources.profiles) profiles_[key] = profile;
}

RecordedRow SimulatedReadings::next()
{
    ++round_;
    RecordedRow row;
    if (recording_) row = recording_->next();
    for (const auto& [key, profile] : profiles_) {
        row[key] = RecordedCell{RecordedCell::Kind::Value, profile.valueAt(round_)};
    }
    return row;
}

}  // namespace korvahost
