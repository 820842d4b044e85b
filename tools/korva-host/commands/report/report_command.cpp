/*
 * Runs the report command: it reads the options, gathers one device or a whole site, and writes a
 * single HTML page. Both ways take the same steps: a header, the tests bound to the settings, then
 * deviceSection() for each device, which returns the HTML and fills that device's summary. The
 * summaries then decide the exit code, and for a site also feed the summary of the page, so they
 * can be read only after the sections are made.
 */
#include "tools/korva-host/commands/report/report_command.h"

#include <filesystem>
#include <iostream>

#include "tools/korva-host/commands/report/bound_tests.h"
#include "tools/korva-host/commands/report/device_section.h"
#include "tools/korva-host/commands/report/report_options.h"
#include "tools/korva-host/commands/report/report_page.h"
#include "tools/korva-host/commands/report/site_summary.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/io/file_digest.h"
#include "tools/korva-host/io/output_target.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/polling/readings_recorder.h"
#include "tools/korva-host/settings/site_file.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

namespace fs = std::filesystem;

// Fills what both kinds of report share; the caller adds the title, and for a site its file and
// digest.
ReportHeader headerOf(const std::string& pluginPath, const ReportOptions& options)
{
    ReportHeader header;
    header.generatedAt = localTimeText();
    header.plugin = pluginIdentity(pluginPath);
    header.by = options.by;
    header.customer = options.customer;
    return header;
}

// A test file that could not be read counts as not passed. A device without tests does not hold
// the result back.
bool allPassed(const std::vector<DeviceSummary>& devices, const BoundTests& tests)
{
    for (const DeviceSummary& device : devices) {
        if (device.testsNotPassed > 0) return false;
    }
    return tests.unreadable.empty();
}

// Writes the page; 0 when every test passed, 1 when one did not.
int writePage(const ReportOptions& options, const ReportHeader& header,
              const std::string& siteSummary, const std::vector<std::string>& sections, bool passed)
{
    // The page is written whatever the tests gave; only the exit code tells a script that one did
    // not pass.
    writeOutputFile("--output", options.outputPath, reportPage(header, siteSummary, sections));
    std::cout << "report written: " << options.outputPath << std::endl;
    return passed ? 0 : 1;
}

// The report of one settings file, handled as a list of one device without a site file or a device
// name.
int deviceReport(const std::string& pluginPath, const ReportOptions& options)
{
    ReportHeader header = headerOf(pluginPath, options);
    header.title = shownName(options.settingsPath);
    const ReportedSettings reported{
        options.settingsPath, {header.title, fileSha256("settings", options.settingsPath)}, ""};
    const BoundTests tests = runBoundTests(pluginPath, options.testFiles, {reported}, "");
    DeviceSource source;
    source.followsHeader = true;
    source.name = fs::path(options.settingsPath).stem().string();
    source.settingsPath = options.settingsPath;
    source.workdir = options.workdir;
    source.dataId = options.dataId;
    source.readingsPath = options.readingsPath;
    source.testsGiven = !options.testFiles.empty();
    source.tests = tests.perDevice.front();
    // This page has no site summary to list unreadable test files in, so they are shown among the
    // device's own tests.
    source.tests.insert(source.tests.end(), tests.unreadable.begin(), tests.unreadable.end());
    std::vector<DeviceSummary> summaries(1);
    const std::vector<std::string> sections = {deviceSection(pluginPath, source, summaries[0])};
    // The empty BoundTests is deliberate: the unreadable files were joined to the device's tests
    // above, so they reach the result through its summary.
    return writePage(options, header, "", sections, allPassed(summaries, {}));
}

// Each device from DIR/NAME.csv, when --record names a folder that holds it.
void siteRecording(const ReportOptions& options, const SiteDevice& device, DeviceSource& source)
{
    // Without --record neither a path nor a note is set, so the section is not told that a
    // recording was looked for.
    if (options.recordDir.empty()) return;
    const std::string path = recordingPath(options.recordDir, device.name);
    std::error_code missing;
    // This overload reports an error through its argument and does not throw, so a path that
    // cannot be examined is treated as a missing recording and the report goes on.
    if (fs::exists(path, missing)) {
        source.readingsPath = path;
    } else {
        source.readingsNote = "no recording: " + shownName(path) + " is not there";
    }
}

int siteReport(const std::string& pluginPath, const ReportOptions& options)
{
    const SiteFile site = readSiteFile(options.sitePath);
    // Checked once up front: with a mistyped folder siteRecording() would merely note a missing
    // recording for each device, and the report would still be written.
    if (!options.recordDir.empty() && !fs::is_directory(options.recordDir)) {
        throw std::runtime_error("--record: " + options.recordDir + " is not a folder");
    }
    ReportHeader header = headerOf(pluginPath, options);
    header.title = shownName(options.sitePath);
    header.site = NamedFile{header.title, fileSha256("site", options.sitePath)};
    std::vector<ReportedSettings> reported;
    // The pointers refer into site, which must stay unchanged and alive until the sections are
    // made.
    std::vector<std::pair<const SiteLine*, const SiteDevice*>> devices;
    for (const SiteLine& line : site.lines) {
        for (const SiteDevice& device : line.devices) {
            // reported and devices grow together, so that index i means the same device in both,
            // and in tests.perDevice and summaries below.
            reported.push_back(
                {device.settingsPath,
                 {shownName(device.settingsPath), fileSha256("settings", device.settingsPath)},
                 device.name});
            devices.emplace_back(&line, &device);
        }
    }
    const BoundTests tests =
        runBoundTests(pluginPath, options.testFiles, reported, options.sitePath);
    std::vector<DeviceSummary> summaries(devices.size());
    std::vector<std::string> sections;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const auto& [line, device] = devices[i];
        DeviceSource source;
        // The prefix keeps ids unique on a page of many sections: the first device has
        // "d1-line-health", the second "d2-line-health".
        source.idPrefix = "d" + std::to_string(i + 1) + "-";
        source.name = device->name;
        source.settingsPath = device->settingsPath;
        source.workdir = device->workdir;
        source.dataId = device->dataId;
        source.lineName = line->name;
        // A serial line is described by its rate and format; a TCP line has none to show, so only
        // its timeoutMs is given.
        source.lineLink = line->tcp.empty()
                              ? modbus::rateText(line->format()) + ", timeoutMs " +
                                    std::to_string(line->timeoutMs)
                              : "Modbus TCP, timeoutMs " + std::to_string(line->timeoutMs);
        source.slave = device->slave;
        source.testsGiven = !options.testFiles.empty();
        // Unlike in deviceReport(), unreadable test files are not added here; they belong to no
        // one device and go to the site summary.
        source.tests = tests.perDevice[i];
        siteRecording(options, *device, source);
        sections.push_back(deviceSection(pluginPath, source, summaries[i]));
    }
    const DeviceIdentity identity = deviceIdentity(pluginPath, std::nullopt);
    const SiteCheck check = checkSite(site, identity.dataId, identity.deviceType);
    // The site summary reads what the loop above put into summaries, so it has to be built after
    // the last section.
    return writePage(options, header, siteSummary(site, check, summaries, tests.unreadable),
                     sections, allPassed(summaries, tests));
}

int writeReport(const std::string& pluginPath, const ReportOptions& options)
{
    // Options not given are empty strings in this list.
    std::vector<std::string> inputs = {options.settingsPath, options.readingsPath,
                                       options.sitePath};
    inputs.insert(inputs.end(), options.testFiles.begin(), options.testFiles.end());
    // Done before any test runs or recording is replayed, so that an unusable output path is found
    // before the long work.
    checkOutputFile("--output", options.outputPath, inputs);
    try {
        return options.sitePath.empty() ? deviceReport(pluginPath, options)
                                        : siteReport(pluginPath, options);
    } catch (const TestBindingError& e) {
        // Only a test binding error becomes exit code 2, apart from the 1 of a test that did not
        // pass; other exceptions go on to the caller.
        std::cerr << "korva-host: " << readableText(e.what()) << std::endl;
        return 2;
    }
}

}  // namespace

int reportCommand(CommandCall& call)
{
    ReportOptions options;
    // When read() returns false there is nothing to report on, and the command ends with 0 without
    // writing a page.
    if (!call.read(reportSyntax(options, call))) return 0;
    return writeReport(call.pluginPath(), options);
}

}  // namespace korvahost
