#pragma once
// What korva-host reads, read with limits: every file and stream has a size or line-length
// bound for its kind, and where a file is expected only a regular file is read, so a FIFO, a
// device such as /dev/zero or an endless line ends in a clear refusal instead of a wait or an
// exhausted memory. docs/integrator-guide.md states the limits.

#include <cstddef>
#include <istream>
#include <memory>
#include <string>

namespace korvahost {

// A settings file (JSON): far above a real one (some tens of KiB for hundreds of signals),
// and small enough that jsoncpp's trees of it (check reads it twice) stay under 100 MB at the
// worst: some 40 bytes of tree for each byte of "[0,0,0,...".
constexpr std::size_t kMaxSettingsFileBytes = 512 * 1024;
// A script line: its "init" step carries a whole settings object on one line.
constexpr std::size_t kMaxScriptLineBytes = kMaxSettingsFileBytes + 4096;
// A recording's line (its header names every reading key).
constexpr std::size_t kMaxRecordingLineBytes = 64 * 1024;
// A command line on run's standard input ("write ADDR V1,...,V123" is under 1 KiB).
constexpr std::size_t kMaxCommandLineBytes = 4096;

// A regular file opened for reading, or std::runtime_error "cannot read KIND PATH: WHY" at
// once: the path is opened without waiting (a FIFO without a writer would block), and anything
// but a regular file is refused. kind names the file in the message ("settings", "script").
std::unique_ptr<std::istream> openRegularFile(const std::string& kind, const std::string& path);

// The whole of a regular file of at most maxBytes; std::runtime_error naming the file and the
// bound for a larger one, read no further than one byte past it.
std::string readRegularFile(const std::string& kind, const std::string& path, std::size_t maxBytes);

enum class LineRead { kLine, kEnd, kTooLong };

// The next line of in, without its '\n'. kTooLong when it holds more than maxBytes (line
// then holds the first maxBytes, and the rest of the line is left unread).
LineRead readBoundedLine(std::istream& in, std::string& line, std::size_t maxBytes);

// The 1-based column of text's first NUL byte, or 0.
std::size_t nulColumn(const std::string& text);

// "line L, column C" of the byte at offset in text, both counted from 1.
std::string lineAndColumn(const std::string& text, std::size_t offset);

}  // namespace korvahost
