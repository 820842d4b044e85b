#pragma once
// Where a device's signal-map file is looked for.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The eight candidate paths, in the order they are tried: "./ini/" before "./ini/tarvel/",
// within a folder the data id's name before the device type's, for one name ".yaml" before
// ".ini". Relative to the process's working directory.
std::vector<std::string> SignalMapFileCandidates(std::uint32_t dataId,
                                                 const std::string& deviceType);

// Whether a candidate path exists; asked once per candidate tried, in order.
using CandidateExists = std::function<bool(const std::string& candidate)>;

// The first candidate for which exists says yes, or empty when none does.
std::string SearchSignalMapFile(std::uint32_t dataId, const std::string& deviceType,
                                const CandidateExists& exists);

// The search with access and mode 0 (existence only, so a directory or an unreadable file of
// that name is still chosen and fails when read). Empty, after logging the not-found line,
// when none exists.
std::string FindSignalMapFile(std::uint32_t dataId, const std::string& deviceType);
