#pragma once
// The whole text of a signal-map file, read so that no file of the chosen name can stall or
// exhaust the host: the search only asks whether the path exists, so a FIFO there would block
// the opening until a writer came, and a device such as /dev/zero would be read without end.

#include <optional>
#include <string>

#include "config/signal_map_limits.h"

struct SignalMapFileContent {
    enum class Outcome {
        kRead,        // text holds the file's bytes
        kUnreadable,  // cannot be opened or read, or is no regular file
        kTooLarge,    // holds more than kMaxSignalMapFileBytes
    };
    Outcome outcome = Outcome::kUnreadable;
    std::string text;
};

// The file's bytes, or why there are none. The kind is checked on the opened file, which is
// opened without waiting; a file that grows while it is read is refused as too large once it
// passes the bound. Reads at most kMaxSignalMapFileBytes + 1 bytes.
SignalMapFileContent ReadSignalMapFileContent(const std::string& path);

// The file's bytes, or nothing when ReadSignalMapFileContent gives none.
std::optional<std::string> SignalMapFileText(const std::string& path);

// The readers' message for a file larger than kMaxSignalMapFileBytes, without the path.
std::string SignalMapFileTooLargeMessage();
