#pragma once
// The whole text of a signal-map file, read so that no file of the chosen name can stall or
// exhaust the host: the search only asks whether the path exists, so a FIFO there would block
// the opening until a writer came, and a device such as /dev/zero would be read without end.

#include <cstddef>
#include <optional>
#include <string>

// Far above any real signal map, which holds a few hundred short lines.
constexpr std::size_t kMaxSignalMapFileBytes = std::size_t{4} * 1024 * 1024;

// The file's bytes, or nothing when it cannot be opened or read, is not a regular file
// (checked on the opened file, which is opened without waiting) or holds more than
// kMaxSignalMapFileBytes. The readers take nothing for a file they cannot open.
std::optional<std::string> SignalMapFileText(const std::string& path);
