#pragma once
// The commissioning report's page: what the report command gathered, written as one HTML
// document with its styles (and a print style sheet) inside. Every text that comes from the
// settings, the recording or the test files is written through htmlText().

#include <optional>
#include <string>
#include <vector>

#include "modbus/modbus_settings.h"
#include "tools/korva-host/commands/report/report_command.h"
#include "tools/korva-host/plot/alarm_timeline.h"
#include "tools/korva-host/settings_check/request_plan.h"
#include "tools/korva-host/settings_check/settings_check.h"
#include "tools/korva-host/suite/junit_report.h"

namespace korvahost {

struct ReportContent {
    std::string settingsPath;
    std::string generatedAt;  // local time
    std::string pluginPath;
    SettingsCheck check;
    std::optional<modbus::ModbusSettings> modbus;  // none: no usable "modbusSetting"
    std::optional<RequestPlan> plan;

    std::string readingsPath;                 // empty: no recording
    const AlarmTimeline* timeline = nullptr;  // the recording's rounds
    std::string timelineSvg;                  // the drawing, an SVG document
    std::vector<std::string> replayNotes;     // why a drawing or a step failed

    bool testsGiven = false;
    std::vector<TestReport> tests;  // the file of each can be read
};

std::string reportPage(const ReportContent& content);

}  // namespace korvahost
