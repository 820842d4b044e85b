#pragma once
// The host's Modbus RTU device base: it owns the polling and the framing, and calls back the
// device with every decoded reply (process_payload) and every completed round (RoundDone).

#include <array>
#include <cstdint>
#include <iostream>

#include "host/smd_sp_device.h"

class SPModbus : public SMDSPDevice {
public:
    enum tab_type { COIL_STATUS, INPUT_STATUS, HOLDING_REGISTER, INPUT_REGISTER };

    SPModbus();
    ~SPModbus() override;

    int InitSetting(const Json::Value& settings) override;
    int process(unsigned char* bytes, unsigned int length) override;

    // Declaration order is the order of the virtual table the host expects.
    virtual int process_payload(tab_type table, unsigned int count) = 0;
    virtual int on_error()
    {
        std::cout << "SPModbus get error" << std::endl;
        return 0;
    }

    int modbus_write_register(int address, int value);
    int modbus_write_registers(int address, int count, const unsigned short* values);

    // Words of the reply being handed to process_payload.
    std::array<std::uint16_t, 256> respWords_{};
    // Code of the last command; written by the command caller, read by the reply handling,
    // which may run on another thread. A plain int in the host's layout: a device that shares
    // it between threads makes its own accesses atomic.
    int lastCmd_ = 0;
};
