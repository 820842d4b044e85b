/*
 * Gathers a line's rounds and writes one health file per device from them and from the counts of
 * the attached line. The constructor fixes each device's path and planned wire time; roundEnded
 * must then be called for the devices in the order given, since the last one closes the line's
 * round and may trigger a rewrite. finish writes at the end of a run, and the destructor does so
 * when finish was not called.
 */
#include "tools/korva-host/polling/line_health_recorder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "modbus/register_reads.h"
#include "tools/korva-host/io/output_target.h"
#include "tools/korva-host/polling/line_health.h"

namespace korvahost {

namespace {

double plannedWireMs(const modbus::ModbusSettings& map, const modbus::LineOptions& options)
{
    if (!options.tcp.empty()) return 0;
    return modbus::wireTimeMs(modbus::planReads(map.registers, map.maxGap), options.format());
}

}  // namespace

LineHealthRecorder::LineHealthRecorder(const std::string& dir, Line line,
                                       const std::vector<Device>& devices)
    : lineGiven_(std::move(line)), written_(std::chrono::steady_clock::now())
{
    for (const Device& device : devices) {
        Kept kept{device, lineHealthPath(dir, device.name),
                  plannedWireMs(*device.map, lineGiven_.options), 0, 0};
        struct stat status {};
        // lstat does not follow links, so a link that points nowhere also counts as existing.
        if (lstat(kept.path.c_str(), &status) == 0) {
            throw std::runtime_error("--record: " + kept.path +
                                     " exists: what a line saw is never written over");
        }
        lineWireMs_ += kept.wireMs;
        devices_.push_back(std::move(kept));
    }
}

LineHealthRecorder::~LineHealthRecorder()
{
    if (finished_) return;
    // An exception that left a destructor would end the program, so a failed write is dropped
    // here.
    try {
        write();
    } catch (const std::exception&) {
        // The run already ends with the failure that ended it.
    }
}

void LineHealthRecorder::roundEnded(std::size_t device, const standin::RoundOutcome& outcome)
{
    Kept& kept = devices_.at(device);
    ++kept.rounds;
    kept.completed += outcome.completed ? 1 : 0;
    roundMs_ += outcome.elapsedMs;
    // With three devices taking 40, 50 and 30 ms, the first two calls return here and the third
    // adds 120 ms as one round of the line.
    if (device + 1 < devices_.size()) return;
    lineRounds_.add(roundMs_);
    roundMs_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - written_ >= std::chrono::seconds(kRewriteSeconds)) {
        write();
        written_ = now;
    }
}

void LineHealthRecorder::finish()
{
    // Set before the write, so that if it throws the destructor does not try the same files again.
    finished_ = true;
    write();
}

void LineHealthRecorder::write()
{
    // Without an attached line and at least one whole round of it, no file is made.
    if (line_ == nullptr || lineRounds_.count() == 0) return;
    const modbus::LineOptions& options = lineGiven_.options;
    for (const Kept& kept : devices_) {
        DeviceLineHealth health;
        health.device = kept.device.name;
        health.line = lineGiven_.name;
        health.link = options.tcp.empty() ? modbus::rateText(options.format()) : "Modbus TCP";
        health.slave = kept.device.slave;
        health.timeoutMs = options.timeoutMs;
        health.intervalMs = lineGiven_.intervalMs;
        health.wireMs = kept.wireMs;
        health.lineWireMs = lineWireMs_;
        for (const Kept& other : devices_) health.lineDevices.push_back(other.device.name);
        health.rounds = kept.rounds;
        health.completed = kept.completed;
        health.lineRoundMs = figuresOf(lineRounds_);
        health.requests = requestHealth(line_->counts(), kept.device.slave, *kept.device.map,
                                        health.turnaroundKnown);
        health.noise = line_->counts().unasked().noise;
        health.unexplained = line_->counts().unasked().unexplained;
        writeOutputFile("--record", kept.path, lineHealthText(health));
    }
}

}  // namespace korvahost
