#pragma once
// run --site --simulate: every line of the site behind a simulated bus of its own
// (simulator/simulated_bus.h), which the line opens by its path in the serial device's place,
// at the line's rate, parity and stop bits; on it each device answers its own unit id from its
// own register map, its readings from what the site file's "simulate:" gives it, or else the
// default patterns, which cross the alarm levels of its settings.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modbus/modbus_settings.h"
#include "tools/korva-host/log/run_presenter.h"
#include "tools/korva-host/settings/site_file.h"
#include "tools/korva-host/simulator/simulated_bus.h"

namespace korvahost {

class SimulatedSite {
public:
    // paced: each line's replies take their wire time (run --unpaced: at once).
    explicit SimulatedSite(bool paced) : paced_(paced) {}

    // The device as a unit of its line's bus (the bus made with the line's first device).
    // dataId and deviceType: the device's, which its settings' alarm levels are read with.
    // Throws std::runtime_error naming the device when its sources cannot be served.
    SimulatedUnit& add(const SiteLine& line, const SiteDevice& device,
                       const modbus::ModbusSettings& map, int unit, std::uint32_t dataId,
                       const std::string& deviceType);
    // The terminal the line opens; the line's bus must have a device.
    const std::string& pathOf(const SiteLine& line) const;
    bool paced() const { return paced_; }
    // Every bus serves from now on.
    void start();

    // The unit of the site's device of that name, or nullptr.
    SimulatedUnit* unitNamed(const std::string& device) const;
    // "climate, door or meter", for messages.
    std::string deviceNames() const;

private:
    bool paced_;
    std::map<const SiteLine*, std::unique_ptr<SimulatedBus>> buses_;
    std::map<std::string, SimulatedUnit*> units_;
    std::vector<std::string> names_;  // in the site file's order
};

// Passes everything on to the device's presenter, and before each round's start and end the
// notes of its simulated unit (a fault that came into force).
class SimulatedNotes : public ForwardingPresenter {
public:
    SimulatedNotes(RunPresenter& inner, SimulatedUnit& unit)
        : ForwardingPresenter(inner), unit_(unit)
    {
    }
    void roundStarted(int round) override
    {
        inner_.roundStarted(round);
        tell();
    }
    void roundEnded(int round, const standin::RoundOutcome& outcome) override
    {
        tell();
        inner_.roundEnded(round, outcome);
    }

private:
    void tell()
    {
        for (const std::string& note : unit_.takeNotes()) inner_.note(note);
    }

    SimulatedUnit& unit_;
};

}  // namespace korvahost
