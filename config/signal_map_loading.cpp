/*
 * Finds a device's signal-map file, picks a reader by the path's suffix and lets it fill the store
 * entry by entry, then lists the resulting AI map.
 */
#include "config/signal_map_loading.h"

#include <iostream>

#include <boost/algorithm/string/predicate.hpp>

#include "config/ai_signal_listing.h"
#include "config/ini_signal_map_reader.h"
#include "config/signal_map_file_search.h"
#include "config/yaml_signal_map_reader.h"

void ReadSignalMapFile(const std::string& path, SignalMapSink& sink, std::ostream& log)
{
    // The match is case-sensitive: "x.YAML" takes neither branch and leaves the sink untouched.
    if (boost::algorithm::ends_with(path, ".yaml")) {
        ReadYamlSignalMap(path, sink);
    } else if (boost::algorithm::ends_with(path, ".ini")) {
        ReadIniSignalMap(path, sink, log);
    }
}

void LoadSignalMapFile(std::uint32_t dataId, const std::string& deviceType, SignalMapStore& store)
{
    const std::string path = FindSignalMapFile(dataId, deviceType);
    std::cout << "parse ini/yaml filename:" << path << std::endl;
    if (path.empty()) {
        return;
    }
    ReadSignalMapFile(path, store, std::cout);
    // The store is not emptied before reading, so this copy may also hold entries from an earlier
    // load.
    WriteAiSignalListing(dataId, store.AiSignals());
}
