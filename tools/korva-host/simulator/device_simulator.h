#pragma once
// The simulated device on a pseudo-terminal pair inside this process: a libmodbus RTU slave on
// the master side, serving the register map of simulated_device.h, while the host opens the
// slave side by its path like any serial device. It is a real RTU exchange: framing, CRC and
// reply timeouts are libmodbus's on both ends.
//
// It is ready as soon as it is constructed: what the host sends before the serving thread
// looks is kept by the terminal until it does.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "modbus/frame_timing.h"
#include "tools/korva-host/simulator/simulated_device.h"

// libmodbus's own names for its types; declared here so this header needs not include it.
typedef struct _modbus modbus_t;                    // NOLINT(bugprone-reserved-identifier)
typedef struct _modbus_mapping_t modbus_mapping_t;  // NOLINT(bugprone-reserved-identifier)

namespace korvahost {

class DeviceSimulator {
public:
    // Throws std::runtime_error if no pseudo-terminal can be had.
    explicit DeviceSimulator(simulated::Fault fault = simulated::Fault::None);
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    // The terminal the host opens, e.g. /dev/pts/3.
    const std::string& devicePath() const { return devicePath_; }

    void setFault(simulated::Fault fault) { fault_ = fault; }
    // Each reply is complete no sooner than it would be on a line of this format: after the
    // request, the silence that ends it (frame_timing.h) and the reply itself. Unpaced (as
    // constructed) it answers at once. Called once at most.
    void pace(const modbus::SerialFormat& format);
    simulated::Fault fault() const { return fault_; }

    // What the holding register holds now (after the host's writes, for instance).
    std::uint16_t holding(int address) const;
    // For a test that needs a value the scenario does not give (a NaN, a distinct setpoint).
    void setHolding(int address, std::uint16_t value);
    // How many reads of the temperature register have been answered: the scenario's step.
    int steps() const { return steps_; }

private:
    void serve();
    void answer(const std::uint8_t* request, int length);
    void newContext();
    // Discards what comes until the line is quiet; false when asked to stop meanwhile.
    bool discardUntilQuiet();
    // Waits ms, or less when asked to stop; false then.
    bool pause(int ms);
    bool pauseUntil(std::chrono::steady_clock::time_point until);
    // Paced: waits until a reply of replyLength bytes to a request of requestLength bytes that
    // came at `received` would be complete on the line.
    bool paceReply(std::chrono::steady_clock::time_point received, int requestLength,
                   int replyLength);
    void loadStep(int step);
    void release();
    void answerWithWrongEcho(const std::uint8_t* request);
    void applyWithoutEcho(const std::uint8_t* request, int length);

    int master_ = -1;
    int slave_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::string devicePath_;
    modbus_t* context_ = nullptr;
    modbus_mapping_t* registers_ = nullptr;
    mutable std::mutex registersMutex_;
    std::atomic<simulated::Fault> fault_;
    std::atomic<int> steps_{0};
    // Written once by pace(), then paced_ set: the serving thread reads format_ once it sees
    // paced_.
    modbus::SerialFormat format_;
    std::atomic<bool> paced_{false};
    std::chrono::steady_clock::time_point received_;  // when the request being answered came
    std::thread server_;
};

}  // namespace korvahost
