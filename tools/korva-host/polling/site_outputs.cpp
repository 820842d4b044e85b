/*
 * Works out where a site run writes each device's recording, history and timeline, and tests those
 * places up front. The checks for all chosen options pass through one helper, which takes the
 * function that builds the path, so the path checked is built as the path written later. Folders
 * are made separately, just before a file goes into them.
 */
#include "tools/korva-host/polling/site_outputs.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "tools/korva-host/io/output_target.h"
#include "tools/korva-host/plot/timeline_plot.h"
#include "tools/korva-host/polling/readings_recorder.h"

namespace korvahost {

namespace {

// A folder option's own folder, and where it exists each device's file in it.
void checkEachDevice(const SiteFile& site, const std::string& option, const std::string& dir,
                     std::string (*pathOf)(const std::string&, const std::string&))
{
    checkOutputFolder(option, dir);
    std::error_code ignored;
    // Without the folder no device file can exist yet, so there is nothing more to check; an error
    // in looking counts as no folder.
    if (!std::filesystem::is_directory(dir, ignored)) return;
    for (const SiteLine& line : site.lines) {
        for (const SiteDevice& device : line.devices) {
            checkOutputFile(option, pathOf(dir, device.name), {device.settingsPath});
        }
    }
}

}  // namespace

void makeFolderOf(const std::string& option, const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // A folder that already exists is no error here, and a bare file name has no folder to make.
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::runtime_error(option + ": cannot make " + folder.string() + ": " +
                                 error.message());
    }
}

std::string historyPath(const std::string& dir, const std::string& name)
{
    // The ending is appended, not swapped in, so a device named "pump.1" keeps its full name:
    // "pump.1.history".
    return (std::filesystem::path(dir) / (name + ".history")).string();
}

std::string timelinePath(const std::string& dir, const std::string& name)
{
    return (std::filesystem::path(dir) / (name + ".svg")).string();
}

void prepareSiteOutputs(const SiteFile& site, const PollingOptions& options)
{
    if (!options.recordDir.empty()) {
        checkEachDevice(site, "--record", options.recordDir, recordingPath);
    }
    if (!options.historyPath.empty()) {
        checkEachDevice(site, "--history", options.historyPath, historyPath);
    }
    if (!options.plotPath.empty()) {
        requireGnuplot();
        checkEachDevice(site, "--plot", options.plotPath, timelinePath);
    }
}

}  // namespace korvahost
