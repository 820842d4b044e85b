/*
 * Checks output targets before a command runs, and writes them at its end. Both steps resolve
 * symbolic links with the same function, so the file checked is found the same way as the file
 * written. The checks look only at metadata and permissions and open nothing. Writing splits on
 * the target: an existing one that is not a regular file is written in place, and the rest goes
 * through a temporary file and a rename. Failures leave as exceptions that carry the option and
 * the path as the user gave them.
 */
#include "tools/korva-host/io/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace korvahost {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void refuse(const std::string& option, const std::string& path, const std::string& why)
{
    // An empty path is shown as "" so that the message does not have a gap where the name belongs.
    throw std::runtime_error(option + ": cannot write " + (path.empty() ? "\"\"" : path) + ": " +
                             why);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    // An inode number is unique only within its device, so both must agree.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file a path names, symbolic links followed: what is written is the link's target.
std::string followed(const std::string& option, const std::string& path)
{
    // A path that cannot be examined, such as a file not made yet, is returned unchanged; the
    // caller's own stat deals with it. Links are resolved because a rename onto the link would
    // replace the link and leave its target as it was.
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    std::error_code error;
    const fs::path target = fs::canonical(path, error);
    if (error) refuse(option, path, "a symbolic link to nothing (" + error.message() + ")");
    return target.string();
}

// The folder a new file of `path` goes in must be one that takes it.
void requireFolderOf(const std::string& option, const std::string& path)
{
    const fs::path parent = fs::path(path).parent_path();
    // A bare name such as "out.xml" has no parent path and goes in the current folder.
    const std::string folder = parent.empty() ? "." : parent.string();
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) {
        refuse(option, path, "its folder " + folder + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode)) refuse(option, path, folder + " is not a folder");
    // Making or renaming an entry in a folder takes both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        refuse(option, path, "its folder " + folder + ": " + std::strerror(errno));
    }
}

void requireNotAnInput(const std::string& option, const std::string& path,
                       const struct stat& target, const std::vector<std::string>& inputs)
{
    for (const std::string& input : inputs) {
        struct stat read {};
        // stat follows links, so an input reached through a hard or symbolic link still compares
        // equal to the target.
        if (!input.empty() && stat(input.c_str(), &read) == 0 && sameFile(read, target)) {
            refuse(option, path,
                   "is " + (input == path ? std::string("an input") : "the input " + input) +
                       " of this command: it would be written over");
        }
    }
}

// Removes the temporary file unless it was renamed over the target.
struct Temporary {
    std::string path;
    int fd = -1;
    ~Temporary()
    {
        // A negative fd or an empty path means there is nothing to close or remove;
        // writeOutputFile sets them so as it gives up each one.
        if (fd >= 0) close(fd);
        if (!path.empty()) unlink(path.c_str());
    }
};

void writeDevice(const std::string& option, const std::string& path, const std::string& target,
                 const std::string& content)
{
    // Without O_CREAT, a device that has vanished since the check gives an error and not a new
    // ordinary file in its place.
    const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const bool written = fd >= 0 && writeAll(fd, content.data(), content.size());
    // Holds the reason of a failed open or write before close can change errno. The message uses
    // the current errno only when the write succeeded and close failed.
    const int error = errno;
    const bool closed = fd >= 0 && close(fd) == 0;
    if (!written || !closed) {
        throw std::runtime_error(option + ": cannot write " + path + ": " +
                                 std::strerror(written ? errno : error));
    }
}

}  // namespace

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // A write that takes nothing sets no errno, so one is given here; callers build their
            // message from it.
            if (done == 0) errno = ENOSPC;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

void checkOutputFile(const std::string& option, const std::string& path,
                     const std::vector<std::string>& inputs)
{
    if (path.empty()) refuse(option, path, "an empty path names no file");
    const std::string target = followed(option, path);
    struct stat status {};
    if (stat(target.c_str(), &status) != 0) {
        // Only a missing file is acceptable here. Other failures, such as a folder on the way that
        // may not be searched, would stop the write later too.
        if (errno != ENOENT) refuse(option, path, std::strerror(errno));
        requireFolderOf(option, target);
        return;
    }
    if (S_ISDIR(status.st_mode)) refuse(option, path, "a folder, not a file");
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
        refuse(option, path,
               std::string(S_ISFIFO(status.st_mode) ? "a FIFO" : "a socket") +
                   ": korva-host writes a file, and opening this would hold the run until a "
                   "reader came");
    }
    // Reached only for a target that exists, since one not made yet cannot be an input.
    requireNotAnInput(option, path, status, inputs);
    if (S_ISREG(status.st_mode)) {
        // The folder must be writable even for an existing file, because the temporary file is
        // made beside it. The file's own permission is tested as well: a rename does not need it,
        // and would otherwise replace a read-only file.
        requireFolderOf(option, target);
        if (access(target.c_str(), W_OK) != 0) refuse(option, path, std::strerror(errno));
    } else if (access(target.c_str(), W_OK) != 0) {
        refuse(option, path, std::strerror(errno));
    }
}

void checkOutputFolder(const std::string& option, const std::string& path)
{
    if (path.empty()) refuse(option, path, "an empty path names no folder");
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        // A missing folder is accepted without looking at its parent.
        if (errno != ENOENT) refuse(option, path, std::strerror(errno));
        return;
    }
    if (!S_ISDIR(status.st_mode)) refuse(option, path, "not a folder");
    if (access(path.c_str(), W_OK | X_OK) != 0) refuse(option, path, std::strerror(errno));
}

void writeOutputFile(const std::string& option, const std::string& path, const std::string& content)
{
    const std::string target = followed(option, path);
    struct stat status {};
    const bool exists = stat(target.c_str(), &status) == 0;
    // Renaming over a device such as /dev/null would put an ordinary file in place of the device.
    if (exists && !S_ISREG(status.st_mode)) {
        writeDevice(option, path, target, content);
        return;
    }
    const fs::path file(target);
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    Temporary temporary;
    // For "out/a.xml" the template is "out/.a.xml.XXXXXX", whose X's mkostemp replaces in place.
    // It lies in the target's folder because a rename works only within one file system.
    temporary.path = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const auto fail = [&] {
        throw std::runtime_error(option + ": cannot write " + path + ": " + std::strerror(errno));
    };
    temporary.fd = mkostemp(temporary.path.data(), O_CLOEXEC);
    if (temporary.fd < 0) {
        temporary.path.clear();  // none was made
        fail();
    }
    // As a file made by open would be: 0666 less the umask, or the mode the target has.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so the old value is put back at once.
    umask(mask);
    // mkostemp makes the file with mode 0600. With a umask of 022 a new file gets 0666 & ~022 =
    // 0644.
    if (fchmod(temporary.fd, exists ? status.st_mode & 07777 : 0666 & ~mask) != 0) fail();
    if (!writeAll(temporary.fd, content.data(), content.size())) fail();
    const int fd = temporary.fd;
    // Given up before the close, so that the destructor does not close the same number again if
    // fail throws.
    temporary.fd = -1;
    // Some file systems report a failed write only at close, so this comes before the rename,
    // while the target is still untouched.
    if (close(fd) != 0) fail();
    if (rename(temporary.path.c_str(), target.c_str()) != 0) fail();
    // The temporary name no longer exists after the rename, so the destructor has nothing to
    // remove.
    temporary.path.clear();
}

}  // namespace korvahost
