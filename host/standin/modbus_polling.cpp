#include "host/standin/modbus_polling.h"

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "host/standin/register_reads.h"

namespace standin {

namespace {

// SPModbus's layout is the unit's, shared with the plug-in, so the stand-in keeps what its
// polling needs beside each device instead of inside it.
struct ModbusState {
    std::optional<ModbusSettings> settings;
    ModbusLine* line = nullptr;
};

std::mutex& stateMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<const SPModbus*, ModbusState>& states()
{
    static std::map<const SPModbus*, ModbusState> byDevice;
    return byDevice;
}

// Whole numbers are stored as JSON integers, so the device's JSON text shows 231, not 231.0.
Json::Value jsonNumber(double value)
{
    if (std::floor(value) == value && std::fabs(value) < 9.0e15) {
        return Json::Value(static_cast<Json::Int64>(value));
    }
    return Json::Value(value);
}

}  // namespace

const ModbusSettings* modbusSettingsOf(const SPModbus& device)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    const auto found = states().find(&device);
    if (found == states().end() || !found->second.settings) {
        return nullptr;
    }
    return &*found->second.settings;
}

void attachModbusLine(SPModbus& device, ModbusLine* line)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    states()[&device].line = line;
}

ModbusLine* attachedLine(const SPModbus& device)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    const auto found = states().find(&device);
    return found == states().end() ? nullptr : found->second.line;
}

void storeModbusSettings(const SPModbus& device, const ModbusSettings& settings)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    states()[&device].settings = settings;
}

void forgetModbusDevice(const SPModbus& device)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    states().erase(&device);
}

RoundOutcome pollRound(SPModbus& device, ModbusLine& line, Json::Value& jsonData)
{
    const ModbusSettings* settings = modbusSettingsOf(device);
    if (settings == nullptr) {
        throw std::logic_error("the device's settings have no \"modbusSetting\"");
    }
    RoundOutcome outcome;
    for (const ReadRequest& request : planReads(settings->registers)) {
        std::vector<std::uint16_t> words(static_cast<std::size_t>(request.count));
        const std::string error =
            line.read(request.table, request.address, request.count, words.data());
        if (!error.empty()) {
            device.on_error();
            outcome.failures.push_back(request.describe() + ": " + error);
            continue;
        }
        for (const RegisterEntry* entry : request.entries) {
            jsonData[entry->key] = jsonNumber(decodeReading(*entry, request, words.data()));
            ++outcome.readings;
        }
    }
    if (outcome.failures.empty()) {
        device.RoundDone();
        outcome.completed = true;
    }
    return outcome;
}

}  // namespace standin
