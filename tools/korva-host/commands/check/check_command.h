#pragma once
// korva-host check: prints what the settings check (settings_check/settings_check.h) finds in a
// device's settings file.

#include <cstdint>
#include <optional>
#include <string>

namespace korvahost {

struct CheckOptions {
    std::string settingsPath;
    std::string workdir = ".";
    std::optional<std::uint32_t> dataId;
    bool json = false;
};

// Prints the findings; returns the exit status (see checkExitStatus). The plug-in is loaded
// only to learn the data id and device type a new device has, which name its files; the
// settings are never given to it.
int checkCommand(const std::string& pluginPath, const CheckOptions& options);

// check --site: every device of the site file and the site as a whole
// (settings_check/site_check.h), printed and judged the same way.
int checkSiteCommand(const std::string& pluginPath, const std::string& sitePath, bool json);

}  // namespace korvahost
