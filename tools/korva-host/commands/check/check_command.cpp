/*
 * Checks either one settings file or a whole site file and prints the findings as text or as JSON
 * Lines. The options choose the path; both paths gather all findings first, print them, and derive
 * the exit status from the same list, so the output format does not affect the status.
 */
#include "tools/korva-host/commands/check/check_command.h"

#include <iostream>

#include "tools/korva-host/commands/check/check_options.h"
#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/settings/site_file.h"
#include "tools/korva-host/settings_check/check_finding.h"
#include "tools/korva-host/settings_check/settings_check.h"
#include "tools/korva-host/settings_check/site_check.h"

namespace korvahost {

namespace {

int checkSettings(const std::string& pluginPath, const CheckOptions& options)
{
    CheckContext context;
    context.settingsName = options.settingsPath;
    context.workdir = options.workdir;
    // The identity comes from the plug-in together with the data id option, and must be in the
    // context before the check runs.
    const DeviceIdentity identity = deviceIdentity(pluginPath, options.dataId);
    context.dataId = identity.dataId;
    context.deviceType = identity.deviceType;
    const SettingsCheck result = checkSettingsFile(options.settingsPath, context);
    if (options.json) {
        printFindingsJson(std::cout, result.findings);
    } else {
        printFindings(std::cout, result.findings);
    }
    return checkExitStatus(result.findings);
}

// The site file's own problems, every one, as errors; with none, the check of its devices and
// of the site as a whole, which needs a site that keeps the file's promises.
Findings siteFindings(const std::string& pluginPath, const std::string& sitePath)
{
    const SiteFileReading reading = readWholeSiteFile(sitePath);
    Findings findings;
    for (const SiteFileProblem& problem : reading.problems) {
        findings.push_back({Severity::Error, problem.place, problem.text});
    }
    // Returning here also means the plug-in is not asked for its identity when the site file
    // itself has problems.
    if (!findings.empty()) return findings;
    // A site check passes no data id of its own, hence nullopt.
    const DeviceIdentity identity = deviceIdentity(pluginPath, std::nullopt);
    return checkSite(reading.site, identity.dataId, identity.deviceType).findings;
}

int checkSiteFile(const std::string& pluginPath, const std::string& sitePath, bool json)
{
    const Findings findings = siteFindings(pluginPath, sitePath);
    if (json) {
        printFindingsJson(std::cout, findings);
    } else {
        printFindings(std::cout, findings);
    }
    return checkExitStatus(findings);
}

}  // namespace

int checkCommand(CommandCall& call)
{
    CheckOptions options;
    // checkSyntax ties the rows to options, so the fields hold the given values only after read;
    // the choice below must follow it. When read returns false, the command ends with status 0 and
    // checks nothing.
    if (!call.read(checkSyntax(options, call))) return 0;
    if (!options.sitePath.empty()) {
        return checkSiteFile(call.pluginPath(), options.sitePath, options.json);
    }
    return checkSettings(call.pluginPath(), options);
}

}  // namespace korvahost
