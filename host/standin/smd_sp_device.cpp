/*
 * Stands in for the device base without moving any data: its operations return fixed values,
 * except RefreshStatus, whose result is read from hostResults() at each call. Reset, RefreshStatus
 * and OpenPort report themselves to the observer; the others leave no trace.
 */
#include "host/smd_sp_device.h"

#include "host/standin/report.h"

using namespace standin;

SMDSPDevice::SMDSPDevice() = default;
SMDSPDevice::~SMDSPDevice() = default;

void SMDSPDevice::Reset()
{
    report(this, "Reset");
}

int SMDSPDevice::Init(std::weak_ptr<SMDController>, unsigned int, const Json::Value&)
{
    return 0;
}

int SMDSPDevice::RefreshStatus()
{
    report(this, "RefreshStatus");
    return hostResults().refreshStatus;
}

bool SMDSPDevice::IsProcessing()
{
    return false;
}
bool SMDSPDevice::IsStalled()
{
    return false;
}
int SMDSPDevice::SendData(const unsigned char*, unsigned int)
{
    return 0;
}
int SMDSPDevice::SendParityData(const unsigned char*, unsigned int, EnumParity)
{
    return 0;
}

int SMDSPDevice::OpenPort()
{
    report(this, "OpenPort");
    return 0;
}

int SMDSPDevice::ClosePort()
{
    return 0;
}
