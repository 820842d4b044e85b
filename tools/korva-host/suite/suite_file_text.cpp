/*
 * Loads a test file's bytes under a size limit and screens the text before it is parsed, turning
 * failures into TestFileError. The kind of file is checked on the descriptor already open, so the
 * file judged is the file read. The screening is a separate call on the text, which gives the
 * shared YAML check a test file's own limits and passes its message on unchanged.
 */
#include "tools/korva-host/suite/suite_file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/korva-host/settings/yaml_text_bounds.h"
#include "tools/korva-host/suite/suite_file.h"

namespace korvahost {

namespace {

// Owns the descriptor, so that each throw below still closes it. A copy would close the same
// number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

std::string readTestFileText(const std::string& path)
{
    // Opened without waiting: a FIFO with no writer would otherwise block the open itself.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) throw TestFileError(path + ": cannot read: " + std::strerror(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throw TestFileError(path + ": cannot read: " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw TestFileError(path + ": " + kindOf(status.st_mode) +
                            ", not a regular file: a test file is read from a file");
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw TestFileError(path + ": cannot read: " + std::strerror(errno));
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        // Tested after the append, so the text may run over by up to one buffer before the throw,
        // and the place at the limit lies inside the text. A file of exactly 1048576 bytes passes.
        if (text.size() > kMaxTestFileBytes) {
            throw TestFileError(
                textPlace(path, text, kMaxTestFileBytes) + ": the file is larger than " +
                std::to_string(kMaxTestFileBytes / 1024) + " KiB: a test file is written by hand");
        }
    }
    return text;
}

void checkTestFileText(const std::string& text, const std::string& path)
{
    try {
        checkYamlText(text, path,
                      {"a test file", kMaxTestLineBytes, kMaxTestFileNodes, kMaxTestFileDepth});
    } catch (const YamlTextError& e) {
        throw TestFileError(e.what());
    }
}

}  // namespace korvahost
