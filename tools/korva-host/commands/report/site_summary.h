#pragma once
// The summary of a site's report, on its first page after the header: each line with its
// budget (the site's interval), its planned wire time and the round time it measured, each
// device with its line's verdict, its alarms and its tests, what check --site finds above a
// note, and the test files that cannot be read.

#include <string>
#include <vector>

#include "tools/korva-host/commands/report/device_section.h"
#include "tools/korva-host/settings/site_file.h"
#include "tools/korva-host/settings_check/site_check.h"
#include "tools/korva-host/suite/junit_report.h"

namespace korvahost {

std::string siteSummary(const SiteFile& site, const SiteCheck& check,
                        const std::vector<DeviceSummary>& devices,
                        const std::vector<TestReport>& unreadable);

}  // namespace korvahost
