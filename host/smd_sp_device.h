#pragma once
// The host's base of devices on a serial port: the port, raw sending, processing state.

#include "host/enum_parity.h"
#include "host/smd_vdevice.h"

class SMDSPDevice : public SMDVDevice {
public:
    SMDSPDevice();
    ~SMDSPDevice() override;

    void Reset() override;
    int Init(std::weak_ptr<SMDController> controller, unsigned int index,
             const Json::Value& settings) override;
    int RefreshStatus() override;

    // Declaration order is the order of the virtual table the host expects.
    virtual int process(unsigned char* bytes, unsigned int length) = 0;
    virtual bool IsProcessing();
    virtual bool IsStalled();
    virtual int SendData(const unsigned char* bytes, unsigned int length);
    virtual int SendParityData(const unsigned char* bytes, unsigned int length, EnumParity parity);
    virtual int OpenPort();
    virtual int ClosePort();

    int baudRate_ = 0;
};
