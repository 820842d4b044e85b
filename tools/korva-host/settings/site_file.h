#pragma once
// A site file: the lines of a site and the devices on each, as the unit polls them.
//
//   interval: 1000              # ms between the rounds of every line (default 1000)
//   lines:
//     - name: cabinet-a         # how logs name the line (default: its serial device or gateway)
//       serial: /dev/ttyUSB0    # the serial device; or tcp: HOST[:PORT], [IPv6][:PORT]
//       baud: 9600              # default 9600; with parity (N, E or O, default N) and
//       parity: N               # stopBits (1 or 2, default 1) not for tcp:
//       stopBits: 1
//       timeoutMs: 500          # for each reply (default 500)
//       devices:
//         - name: meter-1       # how logs name the device; unique in the site
//           settings: meter-1.json
//           slave: 2            # its unit id (default: its settings' modbusSetting.slave)
//           dataId: 5157        # default: the plug-in's
//           workdir: meter-1    # whose ini/ the plug-in searches (default: the site file's folder)
//           simulate:           # for run --site --simulate (simulator/device_simulation.h)
//             recording: field/meter-1.csv
//             profiles: {temp1: ramp 20 35 10}
//             fault: late 400
//             faults: {8: silent, 13: none}
//
// Paths are relative to the site file's folder. docs/site.schema.json describes the same file.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "modbus/frame_timing.h"
#include "tools/korva-host/simulator/device_simulation.h"

namespace korvahost {

struct SiteDevice {
    std::string name;
    std::string settingsPath;             // as resolved against the site file's folder
    std::optional<int> slave;             // nothing: the settings' own
    std::optional<std::uint32_t> dataId;  // nothing: the plug-in's
    std::string workdir;                  // resolved; the site file's folder unless given
    std::string place;                    // "site.yaml:9:9", where the device stands
    DeviceSimulation simulate;            // what it is when the site is simulated
};

struct SiteLine {
    std::string name;
    std::string serial;  // one of serial and tcp
    std::string tcp;     // "HOST:PORT" or "[IPv6]:PORT" (the port 502 unless given)
    int baud = 9600;
    char parity = 'N';
    int stopBits = 1;
    int timeoutMs = 500;
    std::vector<SiteDevice> devices;
    std::string place;

    modbus::SerialFormat format() const { return {baud, parity, stopBits}; }
};

struct SiteFile {
    std::string path;
    int intervalMs = 1000;
    std::vector<SiteLine> lines;
};

// Why a site file is refused: "FILE:LINE:COLUMN: what", or naming the file when it cannot be read.
class SiteFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A problem of a site file: where it stands ("site.yaml:3:5") and what it is.
struct SiteFileProblem {
    std::string place;
    std::string text;
};

// A site file read as far as it goes, and every problem found in it: an unknown key with the
// nearest known one, a device without settings, two devices or two lines of one name, a text
// holding a NUL byte, a line named by an empty text, a workdir that is no folder, a number out of
// its range, a document that is not YAML. A part with a problem is read no further (a key left
// at its default, a device or line left out), so `site` keeps the promises below only when there
// are none. Throws SiteFileError for a file that cannot be read, or that passes the bounds of a
// site file's size, lines, nodes and depth.
struct SiteFileReading {
    SiteFile site;
    std::vector<SiteFileProblem> problems;
};
SiteFileReading readWholeSiteFile(const std::string& path);

// Reads the site file. Throws SiteFileError for a file that cannot be read or has a problem
// (readWholeSiteFile), naming the first one and how many more there are. What it returns keeps
// these promises: at least one line, each with at least one device and exactly one of serial and
// tcp; every name non-empty, device names unique in the site and each a file name with room for
// ".csv", line names unique; every workdir a folder; baud, parity, stopBits, timeoutMs, slave and
// interval in the ranges above; every profile and fault of "simulate:" one that can be run, the
// recording's path resolved.
SiteFile readSiteFile(const std::string& path);

// "HOST:PORT" of "HOST[:PORT]", "[IPv6]:PORT" of "[IPv6][:PORT]" (modbus/gateway_address.h);
// throws std::invalid_argument saying what is wrong.
std::string gatewayAddress(const std::string& text);

}  // namespace korvahost
