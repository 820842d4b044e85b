#pragma once
// Where the stand-in's SaveDeviceHistory keeps the blocks it is given: appended as raw bytes to
// a file of the device's own where it has one (each device of a site its own history, as on the
// unit), else to the one file for every device of the process. Without a file the blocks are
// only reported.

#include <string>

class SMDVDevice;

namespace standin {

// Opens the file for appending (created if missing); an empty path stops keeping history.
// Throws std::runtime_error naming the file if it cannot be opened.
void setDeviceHistoryFile(const std::string& path);
// The same for one device's own file, used instead of the file above for its blocks.
void setDeviceHistoryFile(const SMDVDevice* device, const std::string& path);

// Appends one block of the device whole; false if it could not be written (or no file is set),
// and then the part written is cut off again: the file holds whole blocks only.
bool appendDeviceHistory(const SMDVDevice* device, const unsigned char* block, unsigned int length);

// Why the first block that could not be written was lost ("cannot write history file F: No
// space left on device"), or empty while every block was written.
std::string deviceHistoryError();

}  // namespace standin
