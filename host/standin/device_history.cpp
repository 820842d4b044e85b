#include "host/standin/device_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace standin {

namespace {

std::mutex historyMutex;
int historyFd = -1;
std::string historyPath;
std::string historyError;

// Writes the whole block at the file's end; on a failed or short write (a full disk) what was
// written of it is cut off again, so the file holds whole blocks only. errno says why.
bool appendWhole(const unsigned char* block, unsigned int length)
{
    struct stat status {};
    if (fstat(historyFd, &status) != 0) return false;
    for (unsigned int done = 0; done < length;) {
        const ssize_t wrote = write(historyFd, block + done, length - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            const int error = wrote == 0 ? ENOSPC : errno;
            if (ftruncate(historyFd, status.st_size) != 0) {
                // The cut block stays; the error below still ends the run.
            }
            errno = error;
            return false;
        }
        done += static_cast<unsigned int>(wrote);
    }
    return true;
}

}  // namespace

void setDeviceHistoryFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(historyMutex);
    if (historyFd >= 0) close(historyFd);
    historyFd = -1;
    historyPath = path;
    historyError.clear();
    if (path.empty()) {
        return;
    }
    historyFd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (historyFd < 0) {
        throw std::runtime_error("cannot open history file " + path + ": " + std::strerror(errno));
    }
}

bool appendDeviceHistory(const unsigned char* block, unsigned int length)
{
    std::lock_guard<std::mutex> lock(historyMutex);
    if (historyFd < 0) {
        return false;
    }
    if (appendWhole(block, length)) return true;
    if (historyError.empty()) {
        historyError = "cannot write history file " + historyPath + ": " + std::strerror(errno);
    }
    return false;
}

std::string deviceHistoryError()
{
    std::lock_guard<std::mutex> lock(historyMutex);
    return historyError;
}

}  // namespace standin
