/*
 * Shortens an absolute path to its file name; a relative path stays as given.
 */
#include "tools/korva-host/commands/report/report_content.h"

#include <filesystem>

namespace korvahost {

std::string shownName(const std::string& path)
{
    const std::filesystem::path given(path);
    return given.is_absolute() ? given.filename().string() : path;
}

}  // namespace korvahost
