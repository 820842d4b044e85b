#pragma once
// The loading program installs an observer to see every host operation the plug-in calls,
// in order, and sets the results the plug-in relies on.

#include <mutex>
#include <string>

#include "host/standin/host_call.h"

namespace standin {

// CheckThresholdBool's arguments: a threshold level's state, which the plug-in hands over for
// every level of every signal in every round.
struct ThresholdState {
    int level;
    const std::string& signal;
    const std::string& alarmId;
    const std::string& valueText;
    const std::string& message;
    bool state;
    unsigned short flag;
};

class HostObserver {
public:
    virtual ~HostObserver() = default;
    virtual void onHostCall(const HostCall& call) = 0;

    // The operations the plug-in makes for every signal and round, as they are called: an
    // observer that reads them here does without a record of each call, which costs more than
    // the plug-in's own work. By default each is made into its HostCall for onHostCall.
    virtual void onThresholdState(const SMDVDevice* device, const ThresholdState& state);
    virtual void onThresholdCheck(const SMDVDevice* device, const std::string& id,
                                  const std::string& name, float value, int flag);
    virtual void onAnalogReport(const SMDVDevice* device, const std::string& signalId, float value);
};

// The HostCall records of those operations, as onHostCall is given them.
HostCall thresholdStateCall(const SMDVDevice* device, const ThresholdState& state);
HostCall thresholdCheckCall(const SMDVDevice* device, const std::string& id,
                            const std::string& name, float value, int flag);
HostCall analogReportCall(const SMDVDevice* device, const std::string& signalId, float value);

// Installs the observer (nullptr removes it). The observer must outlive its installation.
void setHostObserver(HostObserver* observer);

// Delivers one call to the installed observer, if any. Calls are delivered one at a time.
void reportHostCall(const HostCall& call);
void reportThresholdState(const SMDVDevice* device, const ThresholdState& state);
void reportThresholdCheck(const SMDVDevice* device, const std::string& id, const std::string& name,
                          float value, int flag);
void reportAnalogReport(const SMDVDevice* device, const std::string& signalId, float value);

// Whether an observer is installed. Operations made once per signal and round check it before
// they build their report, so an unobserved host costs what a real one would: next to nothing.
bool hostObserved();

// Results of host operations that the plug-in looks at, or passes on to its caller.
struct HostResults {
    bool batchCheck = false;  // DoBatchCheckThreshold
    int deviceIoControl = 0;  // SMDVDevice::DeviceIoControl
    int refreshStatus = 0;    // SMDSPDevice::RefreshStatus
    int initSetting = 1;      // SPModbus::InitSetting
};

// Results in force for every device of the process. Set them before the calls they affect.
HostResults& hostResults();

}  // namespace standin
