#include "host/standin/device_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

namespace standin {

namespace {

struct HistoryFile {
    int fd = -1;
    std::string path;
};

std::mutex historyMutex;
// By device; nullptr: the file of every device without one of its own.
std::map<const SMDVDevice*, HistoryFile> historyFiles;
std::string historyError;

// Writes the whole block at the file's end; on a failed or short write (a full disk) what was
// written of it is cut off again, so the file holds whole blocks only. errno says why.
bool appendWhole(int fd, const unsigned char* block, unsigned int length)
{
    struct stat status {};
    if (fstat(fd, &status) != 0) return false;
    for (unsigned int done = 0; done < length;) {
        const ssize_t wrote = write(fd, block + done, length - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            const int error = wrote == 0 ? ENOSPC : errno;
            if (ftruncate(fd, status.st_size) != 0) {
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
    setDeviceHistoryFile(nullptr, path);
}

void setDeviceHistoryFile(const SMDVDevice* device, const std::string& path)
{
    std::lock_guard<std::mutex> lock(historyMutex);
    const auto kept = historyFiles.find(device);
    if (kept != historyFiles.end()) {
        close(kept->second.fd);
        historyFiles.erase(kept);
    }
    if (historyFiles.empty()) historyError.clear();
    if (path.empty()) {
        return;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw std::runtime_error("cannot open history file " + path + ": " + std::strerror(errno));
    }
    historyFiles[device] = HistoryFile{fd, path};
}

bool appendDeviceHistory(const SMDVDevice* device, const unsigned char* block, unsigned int length)
{
    std::lock_guard<std::mutex> lock(historyMutex);
    auto file = historyFiles.find(device);
    if (file == historyFiles.end()) file = historyFiles.find(nullptr);
    if (file == historyFiles.end()) {
        return false;
    }
    if (appendWhole(file->second.fd, block, length)) return true;
    if (historyError.empty()) {
        historyError =
            "cannot write history file " + file->second.path + ": " + std::strerror(errno);
    }
    return false;
}

std::string deviceHistoryError()
{
    std::lock_guard<std::mutex> lock(historyMutex);
    return historyError;
}

}  // namespace standin
