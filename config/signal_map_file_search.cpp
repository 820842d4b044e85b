/*
 * Picks a device's signal-map file by building a fixed list of relative paths and taking the first
 * that exists. The search receives its existence test as a parameter; FindSignalMapFile supplies
 * one that asks the file system, and logs when nothing matches.
 */
#include "config/signal_map_file_search.h"

#include <unistd.h>

#include <iostream>

std::vector<std::string> SignalMapFileCandidates(std::uint32_t dataId,
                                                 const std::string& deviceType)
{
    const std::string idText = std::to_string(dataId);
    std::vector<std::string> candidates;
    // The nesting sets the priority: for id 7, ./ini/7.yaml comes before ./ini/7.ini, and both
    // come before the device-type names in ./ini/.
    for (const char* folder : {"./ini/", "./ini/tarvel/"}) {
        for (const std::string* name : {&idText, &deviceType}) {
            for (const char* suffix : {".yaml", ".ini"}) {
                candidates.push_back(folder + *name + suffix);
            }
        }
    }
    return candidates;
}

std::string SearchSignalMapFile(std::uint32_t dataId, const std::string& deviceType,
                                const CandidateExists& exists)
{
    for (const std::string& candidate : SignalMapFileCandidates(dataId, deviceType)) {
        if (exists(candidate)) {
            return candidate;
        }
    }
    return std::string();
}

std::string FindSignalMapFile(std::uint32_t dataId, const std::string& deviceType)
{
    std::string chosen = SearchSignalMapFile(dataId, deviceType, [](const std::string& candidate) {
        // F_OK checks existence alone, not whether the file can be read.
        return access(candidate.c_str(), F_OK) == 0;
    });
    if (chosen.empty()) {
        std::cout << "data_id:" << dataId << " model:" << deviceType << " b ini not found"
                  << std::endl;
    }
    return chosen;
}
