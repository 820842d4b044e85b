#include "config/signal_map_file_search.h"

#include <unistd.h>

#include <iostream>

std::vector<std::string> SignalMapFileCandidates(std::uint32_t dataId,
                                                 const std::string& deviceType)
{
    const std::string idText = std::to_string(dataId);
    std::vector<std::string> candidates;
    for (const char* folder : {"./ini/", "./ini/tarvel/"}) {
        for (const std::string* name : {&idText, &deviceType}) {
            for (const char* suffix : {".yaml", ".ini"}) {
                candidates.push_back(folder + *name + suffix);
            }
        }
    }
    return candidates;
}

std::string FindSignalMapFile(std::uint32_t dataId, const std::string& deviceType)
{
    for (const std::string& candidate : SignalMapFileCandidates(dataId, deviceType)) {
        if (access(candidate.c_str(), F_OK) == 0) {
            return candidate;
        }
    }
    std::cout << "data_id:" << dataId << " model:" << deviceType << " b ini not found" << std::endl;
    return std::string();
}
