/*
 * Decides which of the report's devices each test file proves, runs each bound file once and gives
 * its results to those devices. runBoundTests works in two passes: the first reads and binds all
 * the files, so a file that fits no device throws before a single test has run, and the second
 * runs them. Devices are passed around as indexes into the list given, which is also the order of
 * perDevice.
 */
#include "tools/korva-host/commands/report/bound_tests.h"

#include <filesystem>
#include <optional>

#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/io/file_digest.h"
#include "tools/korva-host/suite/file_run.h"
#include "tools/korva-host/suite/suite_file.h"

namespace korvahost {

namespace {

// "settings.json, SHA-256 3f2a9c01d4e5", as the test table names the settings a test ran on.
std::string settingsText(const NamedFile& file)
{
    return file.name + ", SHA-256 " + shortDigest(file.sha256);
}

bool sameSettings(const std::string& path, const std::string& sha256,
                  const ReportedSettings& device)
{
    // With the error code, a path that cannot be looked up gives false instead of throwing, and
    // the digest decides. A copy of the file with the same bytes therefore counts as the same
    // settings.
    std::error_code error;
    return std::filesystem::equivalent(path, device.path, error) || sha256 == device.file.sha256;
}

// The devices whose settings the file proves.
std::vector<std::size_t> boundDevices(const TestFile& file, const std::string& sha256,
                                      const std::vector<ReportedSettings>& devices)
{
    // First come all devices with these settings, then the one the file names. If devices 0 and 1
    // share the same bytes and the file names device 1, bound is {0, 1} and named is {1}.
    std::vector<std::size_t> bound;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (sameSettings(file.settingsPath, sha256, devices[i])) bound.push_back(i);
    }
    std::vector<std::size_t> named;
    for (const std::size_t i : bound) {
        if (!file.siteDevice.empty() && devices[i].deviceName == file.siteDevice) {
            named.push_back(i);
        }
    }
    // A name can only narrow the match: if the named device has other settings, the result stays
    // with those whose settings fit, which may be none.
    return named.empty() ? bound : named;
}

std::string refusal(const TestFile& file, const NamedFile& proved,
                    const std::vector<ReportedSettings>& devices, const std::string& sitePath)
{
    std::string theirs;
    for (const ReportedSettings& device : devices) {
        const std::string text = settingsText(device.file);
        // Devices with the same file name and digest are listed once.
        if (theirs.find(text) == std::string::npos) {
            theirs += (theirs.empty() ? "" : "; ") + text;
        }
    }
    const std::string head = "test file " + shownName(file.path) + " is written for the settings " +
                             settingsText(proved) + ", ";
    if (sitePath.empty()) {
        return head + "not for " + theirs +
               ": report runs a test only against its own settings (give those with --settings, "
               "or report the whole site with --site)";
    }
    return head + "which no device of site " + shownName(sitePath) + " has (" + theirs + ")";
}

// A message that starts with the test file's path as given, with the page's name for it.
std::string withShownName(const std::string& message, const std::string& path)
{
    // A message shorter than the path, or starting otherwise, does not match and is kept as it is.
    if (message.compare(0, path.size(), path) != 0) return message;
    return shownName(path) + message.substr(path.size());
}

// A file that passed the binding, with the indexes of its devices; there is at least one, since
// runBoundTests throws on none.
struct BoundFile {
    TestFile file;
    NamedFile settings;
    std::vector<std::size_t> devices;
};

}  // namespace

BoundTests runBoundTests(const std::string& pluginPath, const std::vector<std::string>& files,
                         const std::vector<ReportedSettings>& devices, const std::string& sitePath)
{
    const DeviceIdentity identity = deviceIdentity(pluginPath, std::nullopt);
    const FreshDevice fresh{identity.dataId, identity.deviceType};
    BoundTests tests;
    // Sized before anything can fail, so a device without tests still has its empty list and each
    // index from boundDevices is valid.
    tests.perDevice.resize(devices.size());
    std::vector<BoundFile> bound;
    for (const std::string& path : files) {
        try {
            TestFile file = readTestFile(path, fresh);
            // The digest and the comparison need the real path, so both come before settingsPath
            // is replaced by the name shown on the page.
            const NamedFile proved{shownName(file.settingsPath),
                                   fileSha256("settings", file.settingsPath)};
            std::vector<std::size_t> to = boundDevices(file, proved.sha256, devices);
            // This is not a TestFileError, so it passes the handler below and ends the report's
            // tests, whereas an unreadable file is only noted.
            if (to.empty()) throw TestBindingError(refusal(file, proved, devices, sitePath));
            // The run's messages name the settings as the page does.
            file.settingsPath = proved.name;
            bound.push_back({std::move(file), proved, std::move(to)});
        } catch (const TestFileError& e) {
            tests.unreadable.push_back(
                unreadableFile(shownName(path), withShownName(e.what(), path)));
        }
    }
    for (const BoundFile& file : bound) {
        // One run serves all the devices bound to the file: its reports are given their shown
        // names first and then copied to each.
        std::vector<TestReport> reports =
            runTestFile(pluginPath, file.file, TestSelection{}, false);
        for (TestReport& report : reports) {
            report.file = shownName(report.file);
            report.settings = settingsText(file.settings);
        }
        for (const std::size_t device : file.devices) {
            // Appended, so a device's tests stand in the order the files were given.
            auto& into = tests.perDevice[device];
            into.insert(into.end(), reports.begin(), reports.end());
        }
    }
    return tests;
}

}  // namespace korvahost
