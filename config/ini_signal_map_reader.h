#pragma once
// The INI form of the signal-map file: sections [AI] and [ALARM], one key=value per entry.

#include <ostream>
#include <string>

#include "config/signal_map_sink.h"

// Both sections are required. The INI reader's errors (unreadable file, malformed line,
// duplicate name, missing section) are left to the caller: a missing [AI] fails before anything
// is stored, a missing [ALARM] after every AI entry is. A path that is no regular file (a FIFO,
// a device, a directory) fails as an unreadable file, at once; a file of more than
// kMaxSignalMapFileBytes, or of more than kMaxSignalMapIniLines lines, with an ini_parser_error
// that says so, before it is parsed. Logs each ALARM entry it stores to log.
void ReadIniSignalMap(const std::string& path, SignalMapSink& sink, std::ostream& log);
