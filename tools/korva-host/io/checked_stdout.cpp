/*
 * Puts a buffer of its own under std::cout that writes to descriptor 1 and keeps the first
 * failure's reason. Text collects in the buffer until it is full or flushed, and drain then writes
 * it out. A failure goes two ways: as text to checked, which turns it into the exit status, and as
 * a process-wide flag to failed.
 */
#include "tools/korva-host/io/checked_stdout.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace korvahost {

namespace {

// Set by the thread whose write failed, read by every line's thread of a site.
std::atomic<bool> writeFailed{false};

}  // namespace

bool CheckedStdout::failed()
{
    return writeFailed;
}

bool CheckedStdout::Buffer::drain()
{
    const char* at = pbase();
    while (at < pptr()) {
        const ssize_t written = write(STDOUT_FILENO, at, static_cast<std::size_t>(pptr() - at));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (error.empty()) error = written < 0 ? std::strerror(errno) : "nothing written";
            writeFailed = true;
            break;  // what is left is lost; the error says so once
        }
        at += written;
    }
    // The buffer is emptied after a failure too, so later output has room. The reason stays set,
    // so each later drain reports failure as well.
    setp(data, data + sizeof data);
    return error.empty();
}

int CheckedStdout::Buffer::overflow(int c)
{
    if (!drain()) return traits_type::eof();
    if (c != traits_type::eof()) {
        *pptr() = static_cast<char>(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

// buffer_ is declared before previous_, so it is ready when std::cout receives it.
CheckedStdout::CheckedStdout() : previous_(std::cout.rdbuf(&buffer_))
{
    writeFailed = false;
}

CheckedStdout::~CheckedStdout()
{
    buffer_.drain();
    std::cout.rdbuf(previous_);
}

int CheckedStdout::checked(int status)
{
    std::cout.flush();
    // flush acts on whatever buffer std::cout holds at that moment; this empties ours directly,
    // and finds nothing to write if flush already reached it.
    buffer_.drain();
    if (buffer_.error.empty()) return status;
    std::cerr << "korva-host: cannot write standard output: " << buffer_.error << std::endl;
    return status == 0 ? 1 : status;
}

}  // namespace korvahost
