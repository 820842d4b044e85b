#include "config/signal_map_file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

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

SignalMapFileContent ReadSignalMapFileContent(const std::string& path)
{
    using Outcome = SignalMapFileContent::Outcome;
    SignalMapFileContent content;
    // O_NONBLOCK: a FIFO without a writer opens at once instead of waiting for one. It changes
    // nothing for a regular file, the only kind read.
    const OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd() < 0) {
        return content;
    }
    // The opened file's kind and size through statx rather than fstat: glibc exports fstat as
    // a 2.33 symbol, and nothing else in the library needs a C library newer than 2.32.
    struct statx status {};
    if (::statx(file.fd(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_SIZE, &status) != 0 ||
        (status.stx_mask & (STATX_TYPE | STATX_SIZE)) != (STATX_TYPE | STATX_SIZE) ||
        !S_ISREG(status.stx_mode)) {
        return content;
    }
    if (status.stx_size > kMaxSignalMapFileBytes) {
        content.outcome = Outcome::kTooLarge;
        return content;
    }
    // The file may grow after statx: reading stops one byte past the bound, which refuses it.
    content.text.reserve(static_cast<std::size_t>(status.stx_size));
    char chunk[4096];
    while (content.text.size() <= kMaxSignalMapFileBytes) {
        const std::size_t room = kMaxSignalMapFileBytes + 1 - content.text.size();
        const ssize_t got = ::read(file.fd(), chunk, std::min(sizeof chunk, room));
        if (got == 0) {
            content.outcome = Outcome::kRead;
            return content;
        }
        if (got < 0 && errno != EINTR) {
            content.text.clear();
            return content;
        }
        if (got > 0) {
            content.text.append(chunk, static_cast<std::size_t>(got));
        }
    }
    content.text.clear();
    content.outcome = Outcome::kTooLarge;
    return content;
}

std::optional<std::string> SignalMapFileText(const std::string& path)
{
    SignalMapFileContent content = ReadSignalMapFileContent(path);
    if (content.outcome != SignalMapFileContent::Outcome::kRead) {
        return std::nullopt;
    }
    return std::move(content.text);
}

std::string SignalMapFileTooLargeMessage()
{
    return "larger than " + std::to_string(kMaxSignalMapFileBytes) +
           " bytes, the most a signal-map file may hold";
}
