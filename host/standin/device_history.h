#pragma once
// Where the stand-in's SaveDeviceHistory keeps the blocks it is given: appended as raw bytes to
// one file, for every device of the process. Without a file the blocks are only reported.

#include <string>

namespace standin {

// Opens the file for appending (created if missing); an empty path stops keeping history.
// Throws std::runtime_error naming the file if it cannot be opened.
void setDeviceHistoryFile(const std::string& path);

// Appends one block whole; false if it could not be written (or no file is set), and then the
// part written is cut off again: the file holds whole blocks only.
bool appendDeviceHistory(const unsigned char* block, unsigned int length);

// Why the first block that could not be written was lost ("cannot write history file F: No
// space left on device"), or empty while every block was written.
std::string deviceHistoryError();

}  // namespace standin
