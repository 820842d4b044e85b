#include "config/signal_map_file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Closes the descriptor on every way out, an exception from the allocation included.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> SignalMapFileText(const std::string& path)
{
    // O_NONBLOCK: a FIFO without a writer opens at once instead of waiting for one. It changes
    // nothing for a regular file, the only kind read.
    const OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd() < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<unsigned long long>(status.st_size) > kMaxSignalMapFileBytes) {
        return std::nullopt;
    }
    // The file may grow after fstat: reading stops past the bound, which refuses it.
    std::string text;
    text.reserve(static_cast<std::size_t>(status.st_size));
    char chunk[8192];
    while (text.size() <= kMaxSignalMapFileBytes) {
        const ssize_t got = ::read(file.fd(), chunk, sizeof chunk);
        if (got == 0) {
            return text;
        }
        if (got < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (got > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        }
    }
    return std::nullopt;
}
