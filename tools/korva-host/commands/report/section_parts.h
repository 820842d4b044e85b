#pragma once
// The parts of a device's section, in the order the section shows them (device_section.h):
// what it is about, the summary, the line's health, the recording's timeline with its events,
// the test results, then the settings as the plug-in reads them, what check finds and the
// requests of one round. Each writes its text through htmlText(), its tables through htmlTable().

#include <string>

#include "tools/korva-host/commands/report/report_content.h"

namespace korvahost {

std::string identityPart(const DeviceContent& device);
std::string summaryPart(const DeviceContent& device);
std::string lineHealthPart(const DeviceContent& device);
std::string timelinePart(const DeviceContent& device);
std::string testsPart(const DeviceContent& device);
std::string settingsPart(const DeviceContent& device);
std::string findingsPart(const DeviceContent& device);
std::string planPart(const DeviceContent& device);

// The test results table of a section's tests part, and of the site's unreadable files.
std::string testResultsTable(const std::string& id, const std::vector<TestReport>& tests);

// "working mode 5: up to four threshold levels per signal, with recovery values"
std::string workingModeText(int mode);
// "1 h 05 min", "3 min 20 s", "45 s"; rounds when the recording has no times: "3 rounds".
std::string durationText(double seconds);
std::string roundsText(std::uint64_t rounds);

}  // namespace korvahost
