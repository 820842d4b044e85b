/*
 * Sets the device's starting values and wraps two base-class calls.
 */
#include "device/korva_f.h"

// The write status stays pending until process_payload judges a first reply.
korva_f::korva_f() : writeStatus_(korva_control::kWritePending), writeExpect_(-1)
{
    deviceType_ = "korva_f";
    baudRate_ = 9600;
    presetFlag_ = true;
}

korva_f::~korva_f() = default;

int korva_f::InitSetting(const Json::Value& settings)
{
    StoreDataId(dataId_);
    return UniDataDevice::InitSetting(settings);
}

int korva_f::RefreshStatus()
{
    SMDSPDevice::RefreshStatus();
    return 1;
}
