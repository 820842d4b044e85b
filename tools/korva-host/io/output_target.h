#pragma once
// The one rule for every file korva-host writes for an option (--plot, --junit, --history,
// --record, report's --output). Each target is checked before the first round, so that a target
// that cannot be written is refused at once and not after all rounds, with the reason:
//
// - an empty path, a folder (or, for a folder option, anything but a folder), one of the
//   command's own inputs (the same file by device and inode, under any name or link), a
//   symbolic link to nothing, and a FIFO or socket (opening one would hold the run until a
//   reader comes) are refused;
// - a file written whole at the end goes to a temporary file beside it, renamed over the target
//   when it is complete: a failed or short write (a full disk) is reported with the file and
//   the reason, and leaves the target as it was and no temporary. A device (/dev/null) is
//   written directly, and its failure reported the same way.

#include <string>
#include <vector>

namespace korvahost {

// Throws std::runtime_error "OPTION: cannot write PATH: WHY" unless `path` is a file the rule
// lets the command write. `inputs` are the files the command reads; one that does not exist is
// skipped. Nothing is created or changed.
void checkOutputFile(const std::string& option, const std::string& path,
                     const std::vector<std::string>& inputs = {});

// The same for an option naming a folder (--record DIR): a path that exists must be a folder;
// one that does not is made when the first file is written in it.
void checkOutputFolder(const std::string& option, const std::string& path);

// Writes `content` as the whole file (see above). Throws std::runtime_error "OPTION: cannot
// write PATH: WHY".
void writeOutputFile(const std::string& option, const std::string& path,
                     const std::string& content);

// Writes all of `size` bytes to the descriptor, through short writes and interruptions; false
// with errno set when a write fails.
bool writeAll(int fd, const char* data, std::size_t size);

}  // namespace korvahost
