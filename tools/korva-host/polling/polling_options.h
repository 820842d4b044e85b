#pragma once
// How a device or a site is polled: what `run` takes from its command line, and what the demo
// chooses for each of its devices (polling/site_polling.h); with a site file, the rounds, the
// interval, the recording and the trace (polling/site_lines.h).

#include <optional>
#include <string>

namespace korvahost {

struct PollingOptions {
    std::string settingsPath;
    std::string serialDevice;  // empty with --simulate
    std::string tcpAddress;    // "HOST:PORT" of a Modbus TCP gateway, instead of a serial line
    bool simulate = false;
    bool unpaced = false;  // the simulated device answers at once
    // A simulated site takes "fault DEVICE FAULT" from standard input (run does; the demo
    // and in-process runs do not).
    bool faultCommands = false;
    // These override what the settings' "modbusSetting" says.
    std::optional<int> baud;
    std::optional<char> parity;
    std::optional<int> stopBits;
    std::optional<int> slave;
    std::optional<unsigned> dataId;
    std::optional<int> rounds;  // nothing: until a stop is requested
    int intervalMs = 1000;
    bool intervalGiven = false;  // over a site file's "interval"
    std::string historyPath;     // where SaveDeviceHistory appends each block
    bool trace = false;          // the trace on standard output: other lines go to standard error
    bool frames = false;         // each request and reply as time-stamped hex
    std::string plotPath;        // the alarm timeline, .svg or .png
    // Each device's readings as DIR/NAME.csv (NAME: the settings file's stem, or the device's
    // name in a site file).
    std::string recordDir;
    // The folder the plug-in's InitSetting runs in (its ./ini/ is searched there).
    std::string workdir = ".";
};

}  // namespace korvahost
