/*
 * Appends history blocks to one file shared by the whole process. A single mutex guards the
 * stream, its path and the first write error, so blocks from several threads never interleave. A
 * file must be set before an append can succeed, and setting another one also forgets the old
 * error.
 */
#include "host/standin/device_history.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace standin {

namespace {

std::mutex historyMutex;
std::ofstream historyFile;
std::string historyPath;
std::string historyError;

}  // namespace

void setDeviceHistoryFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(historyMutex);
    historyFile.close();
    // close() marks the stream failed when no file was open; clearing drops that mark and any
    // write failure of the previous file.
    historyFile.clear();
    historyPath = path;
    historyError.clear();
    if (path.empty()) {
        return;
    }
    historyFile.open(path, std::ios::binary | std::ios::app);
    if (!historyFile) {
        throw std::runtime_error("cannot open history file " + path + ": " + std::strerror(errno));
    }
}

bool appendDeviceHistory(const unsigned char* block, unsigned int length)
{
    std::lock_guard<std::mutex> lock(historyMutex);
    if (!historyFile.is_open()) {
        return false;
    }
    // Reset so that the message below cannot quote an older, unrelated error.
    errno = 0;
    historyFile.write(reinterpret_cast<const char*>(block), static_cast<std::streamsize>(length));
    historyFile.flush();
    // Only the first failure is described. The stream stays failed, so later appends return false
    // too until a file is set again.
    if (!historyFile && historyError.empty()) {
        historyError = "cannot write history file " + historyPath + ": " +
                       (errno != 0 ? std::strerror(errno) : "write failed");
    }
    return static_cast<bool>(historyFile);
}

std::string deviceHistoryError()
{
    std::lock_guard<std::mutex> lock(historyMutex);
    return historyError;
}

}  // namespace standin
