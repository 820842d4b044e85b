#pragma once
// Working mode 1 at setting time: find the device's signal-map file and read it.

#include <cstdint>
#include <ostream>
#include <string>

#include "config/signal_map_sink.h"
#include "config/signal_map_store.h"

// Reads the file by its suffix: ".yaml" with the YAML reader, ".ini" with the INI reader (which
// logs to log), anything else not at all. Reader errors are left to the caller.
void ReadSignalMapFile(const std::string& path, SignalMapSink& sink, std::ostream& log);

// Searches for the file, logs the chosen path, reads it by its suffix and lists the AI map.
// With no file found the maps keep what they hold and no listing is written. Reader errors
// are left to the caller, before the listing.
void LoadSignalMapFile(std::uint32_t dataId, const std::string& deviceType, SignalMapStore& store);
