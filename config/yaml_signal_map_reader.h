#pragma once
// The YAML form of the signal-map file: top-level mappings "AI" and "ALARM".

#include <string>

#include "config/signal_map_sink.h"

// A missing section is skipped. The YAML library's errors (unreadable file, syntax, a scalar
// top level, a key or value that is not a scalar) are left to the caller; entries stored
// before the error stay. A path that is no regular file (a FIFO, a device, a directory) fails
// as an unreadable file, at once. Before yaml-cpp builds the document, a file of more than
// kMaxSignalMapFileBytes, of more than kMaxSignalMapYamlNodes nodes or nested deeper than
// kMaxSignalMapNesting, is refused with a YAML::ParserException that names the bound passed;
// an entry that would take the text stored past kMaxSignalMapEntryTextBytes is refused the
// same way, before it is stored. Logs nothing.
void ReadYamlSignalMap(const std::string& path, SignalMapSink& sink);
