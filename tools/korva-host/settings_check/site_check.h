#pragma once
// korva-host check --site: every device of a site file checked as `check` checks one, and the
// site as a whole: two lines on one serial device, two devices of one unit id on a line, two
// devices of one data id, a device whose settings say another baud rate, parity, stop bits,
// timeout or unit id than its line gives it, and each serial line's wire time per round (the sum
// of its devices' request plans at the line's rate) against the polling interval; and the names of
// its devices and lines (site_names.h).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/korva-host/settings/site_file.h"
#include "tools/korva-host/settings_check/check_finding.h"

namespace korvahost {

// The wire time of one line's round, per device and in all.
struct LineBudget {
    std::string line;
    bool serial = true;  // a gateway's serial side is not known: no wire time
    double wireMs = 0;
    std::vector<std::pair<std::string, double>> devices;  // name, wire time
};

struct SiteCheck {
    Findings findings;  // the devices' own, their places led by the device's name, then the site's
    std::vector<LineBudget> budgets;
};

// defaultDataId and deviceType: what a new device of the plug-in has.
SiteCheck checkSite(const SiteFile& site, std::uint32_t defaultDataId,
                    const std::string& deviceType);

}  // namespace korvahost
