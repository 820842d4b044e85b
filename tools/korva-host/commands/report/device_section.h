#pragma once
// One device's part of the report, gathered and written: what it is about, its summary, its
// line's health, the recording's timeline, the tests written for its settings, then its
// settings, what check finds and the requests of a round. The recording is replayed into a
// timeline that lives only until the section is written, so a site of many devices holds one
// timeline at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/korva-host/commands/report/line_verdict.h"
#include "tools/korva-host/commands/report/report_content.h"

namespace korvahost {

// Where a device's parts come from.
struct DeviceSource {
    std::string idPrefix;
    bool followsHeader = false;  // one device's report: its section on the header's page
    std::string name;
    std::string settingsPath;
    std::string workdir = ".";
    std::optional<unsigned> dataId;
    std::string readingsPath;  // empty: no recording
    std::string readingsNote;  // why there is none, when one was looked for
    std::string lineName;      // the site's line; empty: what the line health names
    std::string lineLink;      // the site line's rate and timeoutMs
    std::optional<int> slave;  // the site's unit id for the device
    bool testsGiven = false;
    std::vector<TestReport> tests;
};

// What the site's summary says of a device.
struct DeviceSummary {
    std::string name;
    std::string idPrefix;
    std::string lineName;
    std::optional<int> slave;
    std::string settings;
    int mode = 0;
    std::optional<DeviceLineHealth> health;
    std::optional<LineVerdict> verdict;
    std::uint64_t raised = 0;       // alarms raised over the recording
    std::uint64_t raisedAtEnd = 0;  // still raised after its last round
    int testsPassed = 0;
    int testsNotPassed = 0;
};

// The section's HTML. Throws ScriptError for a bad row of the recording, std::runtime_error for
// a file that cannot be read.
std::string deviceSection(const std::string& pluginPath, const DeviceSource& source,
                          DeviceSummary& summary);

// The section of gathered content.
std::string deviceSectionHtml(const DeviceContent& device);

}  // namespace korvahost
