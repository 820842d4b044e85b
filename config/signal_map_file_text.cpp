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
    // The opened file's kind and size through statx rather than fstat: glibc exports fstat as
    // a 2.33 symbol, and nothing else in the library needs a C library newer than 2.32.
    struct statx status {};
    if (::statx(file.fd(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_SIZE, &status) != 0 ||
        (status.stx_mask & (STATX_TYPE | STATX_SIZE)) != (STATX_TYPE | STATX_SIZE) ||
        !S_ISREG(status.stx_mode) || status.stx_size > kMaxSignalMapFileBytes) {
        return std::nullopt;
    }
    // The file may grow after statx: reading stops past the bound, which refuses it.
    std::string text;
    text.reserve(static_cast<std::size_t>(status.stx_size));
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
