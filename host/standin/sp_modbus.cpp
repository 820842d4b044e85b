#include "host/sp_modbus.h"

#include "host/standin/modbus_polling.h"
#include "host/standin/report.h"

using namespace standin;

SPModbus::SPModbus() = default;

SPModbus::~SPModbus()
{
    forgetModbusDevice(*this);
}

// The host's own part of the settings: the register map, when there is one. A map that cannot
// be polled is refused here, at start, with a ModbusSettingsError naming the entry.
int SPModbus::InitSetting(const Json::Value& settings)
{
    report(this, "InitSetting");
    if (settings.isObject() && settings.isMember("modbusSetting")) {
        storeModbusSettings(*this, modbus::readModbusSettings(settings["modbusSetting"]));
    }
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
