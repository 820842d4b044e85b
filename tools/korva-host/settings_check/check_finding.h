#pragma once
// What `korva-host check` says about a device's settings: one finding per line, each with a
// severity, the place it is about and what it means for the device.

#include <ostream>
#include <string>
#include <vector>

namespace korvahost {

// Error: the plug-in fails on these settings, or its job in the chosen mode cannot be done.
// Warning: something is silently ignored or will not behave as it reads. Note: what it will do.
enum class Severity { Note, Warning, Error };

// What a note says that a table of the report says too: the report folds those notes away
// under the table's name, check prints them all.
enum class Repeats { Nothing, AlarmTable, RequestPlan, SignalMap };

struct Finding {
    Severity severity = Severity::Note;
    std::string place;  // "settings.json thresholdSetting.t1 level Up", "ini/42.ini [AI] temp1"
    std::string text;
    Repeats repeats = Repeats::Nothing;
};

using Findings = std::vector<Finding>;

const char* severityName(Severity severity);

// "warning: PLACE: TEXT", place and text escaped for the terminal.
void printFinding(std::ostream& out, const Finding& finding);

// printFinding per finding, then "N errors, N warnings, N notes".
void printFindings(std::ostream& out, const Findings& findings);

// One JSON object per line: {"severity":...,"place":...,"text":...}.
void printFindingsJson(std::ostream& out, const Findings& findings);

// 0 with nothing above a note, 1 with warnings, 2 with errors.
int checkExitStatus(const Findings& findings);

}  // namespace korvahost
