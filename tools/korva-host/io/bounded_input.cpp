/*
 * Opens regular files, reads them whole or line by line under a byte bound, and turns byte offsets
 * into line and column numbers. Both file readers go through openRegular, which returns a checked
 * descriptor or throws with the descriptor closed. From there openRegularFile hands the descriptor
 * to a stream that closes it, while readRegularFile closes it itself on each way out.
 * readBoundedLine works on a stream's buffer and reports an overlong line by its return value
 * instead of throwing.
 */
#include "tools/korva-host/io/bounded_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <ext/stdio_filebuf.h>

namespace korvahost {

namespace {

const char* kindOfFile(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

// The stream owns its buffer, which owns the descriptor.
class FileStream : public std::istream {
public:
    // The base starts without a buffer because buffer_, a member, is constructed after it. Setting
    // the buffer in the body also clears the error state that a stream without one begins with.
    explicit FileStream(int fd) : std::istream(nullptr), buffer_(fd, std::ios::in)
    {
        rdbuf(&buffer_);
    }

private:
    __gnu_cxx::stdio_filebuf<char> buffer_;
};

int openRegular(const std::string& kind, const std::string& path)
{
    // O_NONBLOCK lets the open of a FIFO return at once, O_NOCTTY keeps a terminal from becoming
    // the controlling one, and O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot read " + kind + " " + path + ": " + std::strerror(errno));
    }
    struct stat status {};
    // The type is asked of the open descriptor, not of the path, so the file checked is the file
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &status) != 0) {
        // Kept before close, which may change errno.
        const int error = errno;
        ::close(fd);
        throw std::runtime_error("cannot read " + kind + " " + path + ": " + std::strerror(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw std::runtime_error("cannot read " + kind + " " + path + ": " +
                                 kindOfFile(status.st_mode) + ", not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::unique_ptr<std::istream> openRegularFile(const std::string& kind, const std::string& path)
{
    return std::make_unique<FileStream>(openRegular(kind, path));
}

std::string readRegularFile(const std::string& kind, const std::string& path, std::size_t maxBytes)
{
    const int fd = openRegular(kind, path);
    std::string text;
    char chunk[65536];
    for (;;) {
        // At the top of the loop text holds at most maxBytes, so room is at least 1 and a read of
        // 0 bytes can only mean the end of the file. With maxBytes 10 and 10 bytes held, room is
        // 1: one more byte proves the file too large.
        const std::size_t room = maxBytes + 1 - text.size();
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, room));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("cannot read " + kind + " " + path + ": " +
                                     std::strerror(error));
        }
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
        if (text.size() > maxBytes) {
            ::close(fd);
            throw std::runtime_error("cannot read " + kind + " " + path + ": larger than " +
                                     std::to_string(maxBytes) + " bytes, the most a " + kind +
                                     " file may hold");
        }
    }
    ::close(fd);
    return text;
}

LineRead readBoundedLine(std::istream& in, std::string& line, std::size_t maxBytes)
{
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    using Traits = std::streambuf::traits_type;
    for (;;) {
        // sgetc looks without taking, so the end of input is seen before anything is consumed. A
        // last line without '\n' comes back as kLine, and the next call, finding nothing, gives
        // kEnd.
        const Traits::int_type c = buffer->sgetc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios::eofbit);
            return line.empty() ? LineRead::kEnd : LineRead::kLine;
        }
        buffer->sbumpc();
        if (Traits::to_char_type(c) == '\n') {
            return LineRead::kLine;
        }
        // Tested after the end of line, so a line of exactly maxBytes still passes. With maxBytes
        // 3, "abcd" leaves "abc" in line; the "d" has been taken from the stream but is not
        // stored.
        if (line.size() == maxBytes) {
            return LineRead::kTooLong;
        }
        line.push_back(Traits::to_char_type(c));
    }
}

std::size_t nulColumn(const std::string& text)
{
    const auto at = text.find('\0');
    return at == std::string::npos ? 0 : at + 1;
}

std::string lineAndColumn(const std::string& text, std::size_t offset)
{
    const std::size_t end = std::min(offset, text.size());
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(end), '\n');
    const auto lineStart = text.rfind('\n', end == 0 ? 0 : end - 1);
    const std::size_t column =
        (lineStart == std::string::npos || end == 0) ? end + 1 : end - lineStart;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace korvahost
