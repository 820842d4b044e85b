#pragma once
// The commissioning report's page: one HTML document with its styles (and a print style sheet)
// inside, nothing fetched. The header, on the first page, says what the report is about and
// has room for who commissioned the device and who accepted it; after it a site's summary, then
// each device's section, every one on a page of its own when printed (a single device's
// follows its header). Every text from a file goes through htmlText().

#include <string>
#include <vector>

#include "tools/korva-host/commands/report/report_content.h"

namespace korvahost {

// siteSummary: empty for one device's report. sections: each device's, as written.
std::string reportPage(const ReportHeader& header, const std::string& siteSummary,
                       const std::vector<std::string>& sections);

}  // namespace korvahost
