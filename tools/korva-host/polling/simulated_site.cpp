/*
 * Builds the simulated side of a site: add() makes a bus for a line when its first device comes,
 * and a unit on it for each device. The buses own the units, while units_ holds plain pointers to
 * them for lookup by name. Buses are found by the address of their SiteLine, so callers must pass
 * the same object each time and keep it in place. add() comes before pathOf() and start(), which
 * work on the buses made so far.
 */
#include "tools/korva-host/polling/simulated_site.h"

#include <stdexcept>

#include "tools/korva-host/polling/readings_recorder.h"
#include "tools/korva-host/settings_check/settings_check.h"
#include "tools/korva-host/simulator/default_pattern.h"

namespace korvahost {

namespace {

// Each key's default pattern, from the thresholds and recovery values its settings give it.
std::map<std::string, simulated::ReadingProfile> patternsOf(const SiteDevice& device,
                                                            const modbus::ModbusSettings& map,
                                                            std::uint32_t dataId,
                                                            const std::string& deviceType)
{
    const CheckContext context{device.settingsPath, device.workdir, dataId, deviceType};
    const EvaluatedSignals signals = checkSettingsFile(device.settingsPath, context).signals;
    std::map<std::string, simulated::ReadingProfile> patterns;
    for (const modbus::RegisterEntry& entry : map.registers) {
        std::vector<double> levels;
        const auto thresholds = signals.thresholds.find(entry.key);
        // A key without alarm levels keeps an empty list and still gets a pattern. A level with
        // threshold 30 and recovery 28 adds both 30 and 28.
        if (thresholds != signals.thresholds.end()) {
            for (const LevelSetting& level : thresholds->second) {
                levels.push_back(level.threshold);
                levels.push_back(level.recovery);
            }
        }
        // For a key at several registers the first entry decides whether the pattern is that of a
        // bit.
        if (patterns.count(entry.key) == 0) {
            patterns[entry.key] = simulated::defaultPattern(levels, entry.isBit());
        }
    }
    return patterns;
}

}  // namespace

SimulatedUnit& SimulatedSite::add(const SiteLine& line, const SiteDevice& device,
                                  const modbus::ModbusSettings& map, int unit, std::uint32_t dataId,
                                  const std::string& deviceType)
{
    // A reference to the map's own slot: filling it below stores the bus, and the line's next
    // device finds it there.
    std::unique_ptr<SimulatedBus>& bus = buses_[&line];
    if (!bus) bus = std::make_unique<SimulatedBus>(line.format(), paced_);
    std::unique_ptr<SimulatedUnit> simulated;
    try {
        SimulatedReadings readings(registerKeys(map), device.simulate.readings,
                                   patternsOf(device, map, dataId, deviceType));
        simulated = std::make_unique<SimulatedUnit>(device.name, unit, map, std::move(readings),
                                                    device.simulate.faults);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(device.name + ": --simulate: " + e.what());
    }
    // Taken before the move, which leaves the pointer null; the unit itself stays at its address.
    SimulatedUnit& added = *simulated;
    bus->add(std::move(simulated));
    units_[device.name] = &added;
    names_.push_back(device.name);
    return added;
}

const std::string& SimulatedSite::pathOf(const SiteLine& line) const
{
    // at() throws std::out_of_range for a line to which no device was added.
    return buses_.at(&line)->devicePath();
}

void SimulatedSite::start()
{
    for (auto& [line, bus] : buses_) bus->start();
}

SimulatedUnit* SimulatedSite::unitNamed(const std::string& device) const
{
    const auto found = units_.find(device);
    return found == units_.end() ? nullptr : found->second;
}

std::string SimulatedSite::deviceNames() const
{
    std::string list;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        // The first name is tested first, so a single device gets no "or"; two give "climate or
        // door".
        list += (i == 0 ? "" : i + 1 == names_.size() ? " or " : ", ") + names_[i];
    }
    return list;
}

}  // namespace korvahost
