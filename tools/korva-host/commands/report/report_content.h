#pragma once
// What the report command gathers before it writes a page: the header of the whole report, and
// for each device what its section shows. Every file is named as the integrator gave it (a path
// given whole is named by its file's name alone): no path of the machine the report was made
// on reaches the page.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modbus/modbus_settings.h"
#include "tools/korva-host/hosting/plugin_identity.h"
#include "tools/korva-host/plot/alarm_timeline.h"
#include "tools/korva-host/polling/line_health.h"
#include "tools/korva-host/settings_check/request_plan.h"
#include "tools/korva-host/settings_check/settings_check.h"
#include "tools/korva-host/suite/junit_report.h"

namespace korvahost {

// A file the report is about, by its name and its SHA-256.
struct NamedFile {
    std::string name;
    std::string sha256;
};

// A path as the page names it: as given when relative, by its file's name when given whole.
std::string shownName(const std::string& path);

// Who and what the whole report is about, for the header on its first page.
struct ReportHeader {
    std::string title;              // the settings' or the site's name
    std::optional<NamedFile> site;  // report --site
    std::string generatedAt;        // local time
    PluginIdentity plugin;
    std::string by;        // who commissioned it; empty: a blank to fill in
    std::string customer;  // who accepts it
};

// One device's section.
struct DeviceContent {
    std::string idPrefix;        // of the page's element ids: "" for one device, "d1-" on a site
    bool followsHeader = false;  // printed on the header's page, not a page of its own
    std::string name;            // the site's device name, or the settings file's
    std::string lineName;        // the site's line, or what the line health names; empty: not known
    std::string lineLink;        // the site line's rate and timeoutMs; empty: the settings' own
    std::optional<int> slave;    // the site's unit id for the device, else its settings'
    std::uint32_t dataId = 0;
    bool dataIdGiven = false;  // by the site file or --data-id, not the plug-in's own default
    NamedFile settings;
    std::optional<NamedFile> signalMap;  // working mode 1: the file the search chooses
    SettingsCheck check;
    std::optional<modbus::ModbusSettings> modbus;  // none: no usable "modbusSetting"
    std::optional<RequestPlan> plan;

    std::string readingsName;                 // empty: no recording
    const AlarmTimeline* timeline = nullptr;  // the recording's rounds
    std::string timelineSvg;                  // the drawing, an SVG document
    std::vector<std::string> replayNotes;     // why a drawing or a step failed

    std::optional<DeviceLineHealth> health;  // what run --record kept beside the recording
    std::string healthNote;                  // why there is none, or why it cannot be read

    bool testsGiven = false;
    std::vector<TestReport> tests;
};

}  // namespace korvahost
