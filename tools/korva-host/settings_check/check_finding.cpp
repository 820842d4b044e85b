/*
 * Turns a list of findings into output and an exit status. printFindings writes a line per finding
 * through printFinding and closes with totals, while printFindingsJson writes one object per line
 * and no totals. Both take the severity word from severityName, and checkExitStatus reads the same
 * list without printing.
 */
#include "tools/korva-host/settings_check/check_finding.h"

#include "tools/korva-host/text/json_text.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

std::string counted(int count, const char* what)
{
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

}  // namespace

const char* severityName(Severity severity)
{
    switch (severity) {
        case Severity::Error:
            return "error";
        case Severity::Warning:
            return "warning";
        case Severity::Note:
            break;
    }
    return "note";
}

void printFinding(std::ostream& out, const Finding& finding)
{
    out << severityName(finding.severity) << ": " << readableText(finding.place) << ": "
        << readableText(finding.text) << std::endl;
}

void printFindings(std::ostream& out, const Findings& findings)
{
    // Indexed by the value of Severity, so Note counts in 0, Warning in 1 and Error in 2; the
    // totals read it backwards to put errors first. Reordering or extending the enum means
    // changing this array too.
    int counts[3] = {0, 0, 0};
    for (const Finding& finding : findings) {
        ++counts[static_cast<int>(finding.severity)];
        printFinding(out, finding);
    }
    out << counted(counts[2], "error") << ", " << counted(counts[1], "warning") << ", "
        << counted(counts[0], "note") << std::endl;
}

void printFindingsJson(std::ostream& out, const Findings& findings)
{
    for (const Finding& finding : findings) {
        out << "{\"severity\":" << jsonString(severityName(finding.severity))
            << ",\"place\":" << jsonString(finding.place)
            << ",\"text\":" << jsonString(finding.text) << "}" << std::endl;
    }
}

int checkExitStatus(const Findings& findings)
{
    int status = 0;
    for (const Finding& finding : findings) {
        if (finding.severity == Severity::Error) return 2;
        if (finding.severity == Severity::Warning) status = 1;
    }
    return status;
}

}  // namespace korvahost
