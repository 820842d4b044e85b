#pragma once
// The loading program installs an observer to see every host operation the plug-in calls,
// in order, and sets the results the plug-in relies on.

#include <mutex>

#include "host/standin/host_call.h"

namespace standin {

class HostObserver {
public:
    virtual ~HostObserver() = default;
    virtual void onHostCall(const HostCall& call) = 0;
};

// Installs the observer (nullptr removes it). The observer must outlive its installation.
void setHostObserver(HostObserver* observer);

// Delivers one call to the installed observer, if any. Calls are delivered one at a time.
void reportHostCall(const HostCall& call);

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
