#pragma once
// One device of a simulated bus (simulated_bus.h): its own unit id and its own register map,
// served by a libmodbus RTU slave of its own, which is handed each request the bus routes to it
// through a socket pair, so that parsing, CRC, exception replies and writes into its registers
// are libmodbus's. Its readings come from its sources (simulated_readings.h), one round's worth
// at a time, encoded into the registers through the map's entries (scale, offset, type, byte
// order); a register the host has written keeps what was written.
//
// Its round is the polling round it is asked in: the next begins with a read that reaches an
// entry already read in this one (so a unit nobody asks counts no rounds). A fault is the one the
// site file gives for the round it is in, or the last one set; faults from the site file and the
// fault command are told as notes, which the device's log takes.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "modbus/modbus_settings.h"
#include "tools/korva-host/simulator/device_simulation.h"
#include "tools/korva-host/simulator/simulated_readings.h"
#include "tools/korva-host/simulator/unit_fault.h"

// libmodbus's own names for its types; declared here so this header needs not include it.
typedef struct _modbus modbus_t;                    // NOLINT(bugprone-reserved-identifier)
typedef struct _modbus_mapping_t modbus_mapping_t;  // NOLINT(bugprone-reserved-identifier)

namespace korvahost {

// What a unit puts on the line for one request.
struct UnitAnswer {
    std::vector<std::uint8_t> reply;  // nothing: no reply
    // The length of the reply whose wire time paces it: the whole reply's, also when only a
    // part of it is sent.
    std::size_t pacedLength = 0;
    std::chrono::milliseconds late{0};
    std::vector<std::vector<std::uint8_t>> babble;  // after the reply, a frame's silence apart
};

class SimulatedUnit {
public:
    // Throws std::runtime_error when libmodbus cannot make the slave or its registers.
    SimulatedUnit(std::string name, int unit, const modbus::ModbusSettings& map,
                  SimulatedReadings readings, FaultSchedule faults);
    ~SimulatedUnit();
    SimulatedUnit(const SimulatedUnit&) = delete;
    SimulatedUnit& operator=(const SimulatedUnit&) = delete;

    const std::string& name() const { return name_; }
    int unit() const { return unit_; }

    // One request routed to this unit (its unit id, or 0 for a broadcast, which is answered by
    // no one). Called from the bus's thread only.
    UnitAnswer answer(const std::uint8_t* frame, std::size_t length);

    // From any thread: the fault from now on, told as a note.
    void setFault(const simulated::UnitFault& fault);
    // The notes since the last call.
    std::vector<std::string> takeNotes();

private:
    struct Request {
        std::uint8_t function = 0;
        int address = 0;
        int count = 0;
    };

    // The request as libmodbus's slave reads it; false for one it drops (a bad CRC).
    bool received(const std::uint8_t* frame, std::size_t length, std::vector<std::uint8_t>& req,
                  int& reqLength);
    // A read: the round it belongs to, begun if it is a new one.
    void followRounds(const Request& request);
    void beginRound();
    void load(const modbus::RegisterEntry& entry, double value);
    bool held(const modbus::RegisterEntry& entry) const;
    void holdWritten(const Request& request);
    // What the round's cells say of the entries the read reaches: refused, failed or neither.
    RecordedCell::Kind cellsOf(const Request& request) const;
    std::vector<std::uint8_t> replyTo(const std::vector<std::uint8_t>& req, int reqLength,
                                      const Request& request, const simulated::UnitFault& fault);
    std::vector<std::uint8_t> exceptionReply(const std::vector<std::uint8_t>& req, int code);
    std::vector<std::uint8_t> takeSent();
    std::vector<std::vector<std::uint8_t>> babbleFrames();
    simulated::UnitFault currentFault();
    void release();

    std::string name_;
    int unit_;
    std::vector<modbus::RegisterEntry> entries_;
    SimulatedReadings readings_;
    FaultSchedule schedule_;
    modbus_t* context_ = nullptr;
    modbus_mapping_t* registers_ = nullptr;
    int busEnd_ = -1;   // where the bus writes requests and reads replies
    int unitEnd_ = -1;  // the slave's
    int round_ = 0;
    RecordedRow cells_;                      // this round's
    std::set<std::size_t> seen_;             // entries read in this round, by index
    std::set<std::pair<int, int>> written_;  // (table, address) the host has written
    std::mutex mutex_;                       // fault_ and notes_
    simulated::UnitFault fault_;
    std::vector<std::string> notes_;
};

}  // namespace korvahost
