#pragma once
// The tests a report runs, each only against settings the report is about. A test file proves
// the settings it names (settings: FILE, or site: and device:); the report runs its tests for a
// device whose settings are that very file or hold the same bytes (the same SHA-256), and shows
// which settings each ran against. A file written for other settings is refused before any test
// runs: its tests would certify settings the device does not have. A file that cannot be read
// is shown as such, and the others still run.

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/korva-host/commands/report/report_content.h"
#include "tools/korva-host/suite/junit_report.h"

namespace korvahost {

// A device's settings as the report knows them.
struct ReportedSettings {
    std::string path;        // where they are read
    NamedFile file;          // as the page names them
    std::string deviceName;  // the site's device; "" for report --settings
};

// A test file written for settings the report is not about; the message names both.
class TestBindingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BoundTests {
    std::vector<std::vector<TestReport>> perDevice;  // in the order of the devices given
    std::vector<TestReport> unreadable;              // the files that cannot be read
};

// Reads every file and binds it: in a site (`sitePath` not empty) to each device whose settings
// it names, to the one it names by site: and device: if that is among them; else to the one
// device. Then runs each file's tests once. Throws TestBindingError.
BoundTests runBoundTests(const std::string& pluginPath, const std::vector<std::string>& files,
                         const std::vector<ReportedSettings>& devices, const std::string& sitePath);

}  // namespace korvahost
