#include "tools/korva-host/hosting/default_paths.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace korvahost {

namespace {

std::filesystem::path programFolder()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return ".";
    }
    return std::filesystem::path(std::string(self, static_cast<std::size_t>(length))).parent_path();
}

std::string besideOrInstalled(const char* besideName, const char* installedFromBindir)
{
    const std::filesystem::path folder = programFolder();
    const std::filesystem::path beside = folder / besideName;
    std::error_code ignored;
    if (std::filesystem::exists(beside, ignored)) {
        return beside.string();
    }
    return (folder / installedFromBindir).lexically_normal().string();
}

}  // namespace

std::string defaultPluginPath()
{
    return besideOrInstalled("korva_f.so", KORVA_PLUGIN_FROM_BINDIR);
}

std::string defaultExamplesDir()
{
    return besideOrInstalled("examples", KORVA_EXAMPLES_FROM_BINDIR);
}

std::string pluginPathFrom(const std::string& option)
{
    if (option.empty()) return defaultPluginPath();
    return option.find('/') == std::string::npos ? "./" + option : option;
}

}  // namespace korvahost
