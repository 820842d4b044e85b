#pragma once
// What the line saw of one device during a run, as `run --record DIR` keeps it beside the
// device's recording (DIR/NAME.line.json) and the report reads it back: per request the line
// counts (modbus/line_counts.h) with the times of its replies, and the line's round against its
// budget. A report made at the desk long after the run shows from it how healthy the bus was.
// The file's members are in docs/integrator-guide.md ("Recordings from the field").

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "modbus/line_counts.h"
#include "modbus/modbus_settings.h"

namespace korvahost {

// Milliseconds measured over a run (modbus::TimeSamples).
struct TimeFigures {
    std::uint64_t count = 0;
    double median = 0;
    double p95 = 0;
    double worst = 0;
};
TimeFigures figuresOf(const modbus::TimeSamples& samples);

struct RequestHealth {
    std::string request;  // "holding 0-1 (temp1, hum1)", as the log names it
    long sent = 0;
    long answered = 0;
    long exceptions = 0;
    long timeouts = 0;
    long late = 0;
    long outOfStep = 0;
    std::array<long, modbus::kDamageKinds> damaged{};
    TimeFigures replyMs;  // the device's turnaround, or the reply time (turnaroundKnown)

    long damagedTotal() const;
};

struct DeviceLineHealth {
    std::string device;
    std::string line;  // the site's name of the line; for run, its serial device or gateway
    std::string link;  // "9600 baud, 8N1", or "Modbus TCP"
    int slave = 0;
    int timeoutMs = 0;
    int intervalMs = 0;     // the line's budget for a round
    double wireMs = 0;      // the device's planned wire time per round
    double lineWireMs = 0;  // every device's on the line (0 over TCP)
    std::vector<std::string> lineDevices;
    long rounds = 0;
    long completed = 0;
    TimeFigures lineRoundMs;  // each round of the line, all its devices in turn
    bool turnaroundKnown = false;
    std::vector<RequestHealth> requests;
    // Frames that came while the line waited for no reply, counted for the whole line.
    long noise = 0;
    long unexplained = 0;
};

// DIR/NAME.line.json, beside DIR/NAME.csv.
std::string lineHealthPath(const std::string& dir, const std::string& name);

// The device's requests, as the line counted them for its slave, each named by the entries of
// its map it reads.
std::vector<RequestHealth> requestHealth(const modbus::LineCounts& counts, int slave,
                                         const modbus::ModbusSettings& map, bool& turnaroundKnown);

// The file's text: JSON, a member per line.
std::string lineHealthText(const DeviceLineHealth& health);

// Reads one back. Throws std::runtime_error naming the file and what is wrong with it.
DeviceLineHealth readLineHealth(const std::string& path);

}  // namespace korvahost
