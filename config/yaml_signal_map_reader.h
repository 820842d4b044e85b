#pragma once
// The YAML form of the signal-map file: top-level mappings "AI" and "ALARM".

#include <string>

#include "config/signal_map_sink.h"

// A missing section is skipped. The YAML library's errors (unreadable file, syntax, a scalar
// top level, a key or value that is not a scalar) are left to the caller; entries stored
// before the error stay. A path that is no regular file (a FIFO, a device, a directory) or
// holds more than kMaxSignalMapFileBytes fails as an unreadable file, at once. Logs nothing.
void ReadYamlSignalMap(const std::string& path, SignalMapSink& sink);
