#include "host/sp_modbus.h"

#include <map>
#include <mutex>

#include "host/standin/attached_line.h"
#include "host/standin/report.h"
#include "modbus/modbus_settings.h"

using namespace standin;

namespace {

// The line each device's register writes go out on. SPModbus's layout is the unit's host's,
// which the plug-in is built against: no member can be added to hold it, so the stand-in keeps
// it beside the device, for the write operations below only. A device's entry goes with the
// device; the lock is for a program that attaches lines from one thread while devices write
// from others.
std::mutex& linesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<const SPModbus*, modbus::ModbusLine*>& attachedLines()
{
    static std::map<const SPModbus*, modbus::ModbusLine*> byDevice;
    return byDevice;
}

modbus::ModbusLine* attachedLine(const SPModbus& device)
{
    std::lock_guard<std::mutex> lock(linesMutex());
    const auto found = attachedLines().find(&device);
    return found == attachedLines().end() ? nullptr : found->second;
}

}  // namespace

namespace standin {

void attachModbusLine(SPModbus& device, modbus::ModbusLine* line)
{
    std::lock_guard<std::mutex> lock(linesMutex());
    if (line == nullptr) {
        attachedLines().erase(&device);
    } else {
        attachedLines()[&device] = line;
    }
}

}  // namespace standin

SPModbus::SPModbus() = default;

SPModbus::~SPModbus()
{
    attachModbusLine(*this, nullptr);
}

// The host's own part of the settings: the register map, when there is one. A map that cannot
// be polled is refused here, at start, with a ModbusSettingsError naming the entry. The program
// hosting the device keeps the map it polls by.
int SPModbus::InitSetting(const Json::Value& settings)
{
    report(this, "InitSetting");
    modbus::modbusSettingsIn(settings);
    return hostResults().initSetting;
}

int SPModbus::process(unsigned char*, unsigned int)
{
    return 0;
}

namespace {

// With a line attached, the write goes out on it. A reply is handed to the device's
// process_payload, the only replies it is given; a failed exchange calls on_error instead.
int completeWrite(SPModbus& device, const modbus::WriteReply& reply, unsigned int count)
{
    if (!reply.answered) {
        device.on_error();
        return -1;
    }
    device.respWords_.fill(0);
    device.respWords_[0] = reply.words[0];
    device.respWords_[1] = reply.words[1];
    device.process_payload(SPModbus::HOLDING_REGISTER, count);
    return 0;
}

}  // namespace

int SPModbus::modbus_write_register(int address, int value)
{
    report(this, "modbus_write_register", {intArg(address), intArg(value)});
    modbus::ModbusLine* line = attachedLine(*this);
    if (line == nullptr) {
        return 0;
    }
    return completeWrite(*this, line->writeRegister(address & 0xffff, value & 0xffff), 1);
}

int SPModbus::modbus_write_registers(int address, int count, const unsigned short* values)
{
    std::vector<std::int64_t> words;
    words.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        words.push_back(values[i]);
    }
    report(this, "modbus_write_registers", {intArg(address), intArg(count), listArg(words)});
    modbus::ModbusLine* line = attachedLine(*this);
    if (line == nullptr) {
        return 0;
    }
    const auto written = static_cast<unsigned int>(count > 0 ? count : 0);
    return completeWrite(*this, line->writeRegisters(address & 0xffff, count, values), written);
}
