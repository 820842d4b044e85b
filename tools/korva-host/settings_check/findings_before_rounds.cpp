/*
 * Runs the settings check ahead of the first round and lets its errors stop the start. Errors and
 * warnings go to the stream as they are met, and the exception comes only after the loop, so its
 * "above" refers to lines already printed.
 */
#include "tools/korva-host/settings_check/findings_before_rounds.h"

#include <stdexcept>

namespace korvahost {

SettingsCheck checkBeforeRounds(const std::string& settingsPath, const CheckContext& context,
                                std::ostream& out)
{
    SettingsCheck result = checkSettingsFile(settingsPath, context);
    int errors = 0;
    for (const Finding& finding : result.findings) {
        if (finding.severity == Severity::Note) continue;
        errors += finding.severity == Severity::Error;
        printFinding(out, finding);
    }
    if (errors > 0) {
        throw std::runtime_error("settings " + settingsPath + ": " + std::to_string(errors) +
                                 (errors == 1 ? " error" : " errors") +
                                 " above, no round is run (korva-host check " + settingsPath +
                                 " lists every finding)");
    }
    return result;
}

}  // namespace korvahost
