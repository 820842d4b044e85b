#include "host/smd_vdevice.h"

#include "host/standin/device_history.h"
#include "host/standin/report.h"

using namespace standin;

SMDVDevice::SMDVDevice() = default;
SMDVDevice::~SMDVDevice() = default;

int SMDVDevice::InitV(SMDVDevice*, unsigned int, const Json::Value&)
{
    return 0;
}

// The host framework's signature takes the controller by value; the unit's host calls it so.
int SMDVDevice::Init(std::weak_ptr<SMDController>,  // NOLINT(performance-unnecessary-value-param)
                     unsigned int, const Json::Value&)
{
    return 0;
}

int SMDVDevice::InitSetting(const Json::Value&)
{
    return 0;
}

// The match is exact and case-sensitive; while deviceType_ is empty, only an empty type matches.
bool SMDVDevice::IsSupportDevice(const std::string& type) const
{
    return type == deviceType_;
}

// The bytes are reported twice: as hex text, which the call record owns, and as the caller's raw
// pointer.
int SMDVDevice::SendSP(int dataId, const unsigned char* block, unsigned int length, bool flag)
{
    report(this, "SendSP",
           {intArg(dataId), textArg(hexText(block, length)), intArg(length), boolArg(flag)}, block);
    return 0;
}

int SMDVDevice::SendDelayData(int)
{
    return 0;
}
int SMDVDevice::SendDoData(int, char)
{
    return 0;
}
int SMDVDevice::ReadDi(int)
{
    return 0;
}
float SMDVDevice::ReadAi(int)
{
    return 0.0f;
}
float SMDVDevice::Get_SP_Value(unsigned int, const std::string&)
{
    return 0.0f;
}
int SMDVDevice::RefreshStatus()
{
    return 0;
}

// The output buffer is left untouched and outLen keeps its incoming value, which is also the value
// reported.
int SMDVDevice::DeviceIoControl(int code, const void*, int inLen, void*, int outCap, int& outLen)
{
    report(this, "DeviceIoControl", {intArg(code), intArg(inLen), intArg(outCap), intArg(outLen)});
    return hostResults().deviceIoControl;
}

int SMDVDevice::CheckThreshold(const std::string& id, const std::string& name, const float& value,
                               int flag)
{
    if (!hostObserved()) {
        return 0;
    }
    reportThresholdCheck(this, id, name, value, flag);
    return 0;
}

int SMDVDevice::CheckThresholdBool(int level, const std::string& signal, const std::string& alarmId,
                                   const std::string& valueText, const std::string& message,
                                   bool state, unsigned short flag)
{
    if (!hostObserved()) {
        return 0;
    }
    reportThresholdState(this,
                         ThresholdState{level, signal, alarmId, valueText, message, state, flag});
    return 0;
}

int SMDVDevice::CheckAOReport(const std::string& signalId, float value)
{
    if (!hostObserved()) {
        return 0;
    }
    reportAnalogReport(this, signalId, value);
    return 0;
}

// Only the number of values is reported, not the values; the result comes from hostResults().
bool SMDVDevice::DoBatchCheckThreshold(const std::vector<rule_value>& values)
{
    report(this, "DoBatchCheckThreshold", {intArg(static_cast<std::int64_t>(values.size()))});
    return hostResults().batchCheck;
}

int SMDVDevice::SaveDeviceHistory(const unsigned char* block, unsigned int length)
{
    report(this, "SaveDeviceHistory", {textArg(hexText(block, length)), intArg(length)}, block);
    appendDeviceHistory(this, block, length);
    return 0;
}
