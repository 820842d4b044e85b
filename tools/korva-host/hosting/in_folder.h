#pragma once
// Runs the host in another folder while in scope: in working mode 1 the plug-in looks for its
// signal-map file under ./ini/ of the current directory, as on the unit.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

namespace korvahost {

// Throws std::runtime_error unless --workdir names a folder.
inline void requireWorkdir(const std::string& workdir)
{
    std::error_code ignored;
    if (!std::filesystem::is_directory(workdir, ignored)) {
        throw std::runtime_error("--workdir " + workdir + " is not a folder");
    }
}

class InFolder {
public:
    // Throws std::runtime_error when the folder cannot be entered.
    explicit InFolder(const std::string& folder)
    {
        if (getcwd(previous_, sizeof previous_) == nullptr || chdir(folder.c_str()) != 0) {
            throw std::runtime_error("cannot enter " + folder + ": " + std::strerror(errno));
        }
    }
    ~InFolder()
    {
        if (chdir(previous_) != 0) {
            std::cerr << "korva-host: cannot return to " << previous_ << std::endl;
        }
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    char previous_[PATH_MAX] = {};
};

}  // namespace korvahost
