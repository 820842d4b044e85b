#include "host/sp_modbus.h"

#include "host/standin/report.h"

using namespace standin;

SPModbus::SPModbus() = default;
SPModbus::~SPModbus() = default;

int SPModbus::InitSetting(const Json::Value&)
{
    report(this, "InitSetting");
    return hostResults().initSetting;
}

int SPModbus::process(unsigned char*, unsigned int) { return 0; }

int SPModbus::modbus_write_register(int address, int value)
{
    report(this, "modbus_write_register", {intArg(address), intArg(value)});
    return 0;
}

int SPModbus::modbus_write_registers(int address, int count, const unsigned short* values)
{
    std::vector<std::int64_t> words;
    for (int i = 0; i < count; ++i) {
        words.push_back(values[i]);
    }
    report(this, "modbus_write_registers", {intArg(address), intArg(count), listArg(words)});
    return 0;
}
