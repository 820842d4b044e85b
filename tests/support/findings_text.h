#pragma once
// The findings of korva-host check as text, one per line ("error: PLACE: TEXT"), for the message
// of a failed expectation.

#include <string>

#include "tools/korva-host/settings_check/check_finding.h"

namespace testsupport {

inline std::string listed(const korvahost::Findings& findings)
{
    std::string text;
    for (const korvahost::Finding& f : findings) {
        text += std::string(korvahost::severityName(f.severity)) + ": " + f.place + ": " + f.text +
                "\n";
    }
    return text;
}

}  // namespace testsupport
