#pragma once
// A simulated RS-485 line of several devices inside this process, behind a pseudo-terminal pair
// as a real line is behind its serial device: the host's line opens the slave side by its path,
// unchanged, and the bus serves the master side. Each request goes to the unit of its unit id
// (simulated_unit.h); a request for a unit id the bus does not have goes unanswered, as on a
// real line.
//
// Paced, each reply is complete no sooner than it would be on a line of the bus's format (rate,
// parity and stop bits): after the request, the silence that ends it and the reply itself
// (frame_timing.h), so that a round takes the wire time the line budget says. Replies are sent
// when they are due while the bus goes on reading: a late reply does not delay the answer to a
// request that comes meanwhile.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modbus/frame_timing.h"
#include "tools/korva-host/simulator/simulated_unit.h"

namespace korvahost {

class SimulatedBus {
public:
    // Throws std::runtime_error if no pseudo-terminal can be had.
    SimulatedBus(const modbus::SerialFormat& format, bool paced);
    ~SimulatedBus();
    SimulatedBus(const SimulatedBus&) = delete;
    SimulatedBus& operator=(const SimulatedBus&) = delete;

    // The terminal the host's line opens, e.g. /dev/pts/3.
    const std::string& devicePath() const { return devicePath_; }

    // Before start(): the unit answers its unit id on this bus.
    void add(std::unique_ptr<SimulatedUnit> unit);
    // Serves from now on. What the host sent before is kept by the terminal until then.
    void start();

private:
    using Clock = std::chrono::steady_clock;

    void serve();
    // The bytes that came at once, and more until the line is quiet; false when asked to stop.
    bool readFrame(std::vector<std::uint8_t>& frame);
    void route(const std::vector<std::uint8_t>& frame, Clock::time_point received);
    void schedule(const UnitAnswer& answer, std::size_t requestLength, Clock::time_point received);
    void sendDue();

    modbus::SerialFormat format_;
    bool paced_;
    int master_ = -1;
    int slave_ = -1;  // kept open: without it the master side fails while the host reopens
    int stopPipe_[2] = {-1, -1};
    std::string devicePath_;
    std::map<int, std::unique_ptr<SimulatedUnit>> units_;
    std::multimap<Clock::time_point, std::vector<std::uint8_t>> due_;  // frames to send, by when
    std::thread server_;
};

}  // namespace korvahost
