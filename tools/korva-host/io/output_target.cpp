#include "tools/korva-host/io/output_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace korvahost {

void requireWritable(const std::string& option, const std::string& path)
{
    // O_EXCL first, to know whether the file was there before.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST) {
        fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0) {
        throw std::runtime_error(option + ": cannot write " + path + ": " + std::strerror(errno));
    }
    close(fd);
    if (made) unlink(path.c_str());
}

}  // namespace korvahost
