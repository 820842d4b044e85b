/*
 * Delivers host operations to the one installed observer, under a single mutex, so that callbacks
 * never overlap. The threshold and analog reports have callbacks of their own, whose defaults
 * build a HostCall and pass it to onHostCall; an observer that overrides only onHostCall, as
 * HostRecorder does, thus still sees them. HostRecorder keeps its records under a second mutex, so
 * they can be read while calls are being delivered.
 */
#include "host/standin/host_observer.h"

#include <atomic>

#include "host/standin/host_recorder.h"
#include "host/standin/report.h"

namespace standin {

namespace {

// Local to the function, so it is ready at first use even if a static initializer elsewhere
// reports a call.
std::mutex& observerMutex()
{
    static std::mutex mutex;
    return mutex;
}

HostObserver*& installedObserver()
{
    static HostObserver* observer = nullptr;
    return observer;
}

// Mirrors whether the pointer is set, so hostObserved() can ask without taking the mutex.
std::atomic<bool>& observerInstalled()
{
    static std::atomic<bool> installed{false};
    return installed;
}

}  // namespace

void setHostObserver(HostObserver* observer)
{
    // Waits for a callback in progress: once this returns, the previous observer gets no further
    // call and may be destroyed.
    std::lock_guard<std::mutex> lock(observerMutex());
    installedObserver() = observer;
    observerInstalled() = observer != nullptr;
}

bool hostObserved()
{
    // Relaxed order is enough, since nothing is read on the strength of this flag: the report
    // functions look at the pointer again under the mutex.
    return observerInstalled().load(std::memory_order_relaxed);
}

void reportHostCall(const HostCall& call)
{
    // Held during the callback, so an observer must not report a call or install another observer
    // from inside it: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(observerMutex());
    if (installedObserver() != nullptr) {
        installedObserver()->onHostCall(call);
    }
}

void reportThresholdState(const SMDVDevice* device, const ThresholdState& state)
{
    std::lock_guard<std::mutex> lock(observerMutex());
    if (installedObserver() != nullptr) {
        installedObserver()->onThresholdState(device, state);
    }
}

void reportThresholdCheck(const SMDVDevice* device, const std::string& id, const std::string& name,
                          float value, int flag)
{
    std::lock_guard<std::mutex> lock(observerMutex());
    if (installedObserver() != nullptr) {
        installedObserver()->onThresholdCheck(device, id, name, value, flag);
    }
}

void reportAnalogReport(const SMDVDevice* device, const std::string& signalId, float value)
{
    std::lock_guard<std::mutex> lock(observerMutex());
    if (installedObserver() != nullptr) {
        installedObserver()->onAnalogReport(device, signalId, value);
    }
}

HostCall thresholdStateCall(const SMDVDevice* device, const ThresholdState& state)
{
    // The state holds only references, but the record's arguments are strings of their own, so it
    // may outlive the state.
    return HostCall{"CheckThresholdBool",
                    hostArgs(intArg(state.level), textArg(state.signal), textArg(state.alarmId),
                             textArg(state.valueText), textArg(state.message), boolArg(state.state),
                             intArg(state.flag)),
                    device};
}

HostCall thresholdCheckCall(const SMDVDevice* device, const std::string& id,
                            const std::string& name, float value, int flag)
{
    return HostCall{"CheckThreshold",
                    hostArgs(textArg(id), textArg(name), floatArg(value), intArg(flag)), device};
}

HostCall analogReportCall(const SMDVDevice* device, const std::string& signalId, float value)
{
    return HostCall{"CheckAOReport", hostArgs(textArg(signalId), floatArg(value)), device};
}

void HostObserver::onThresholdState(const SMDVDevice* device, const ThresholdState& state)
{
    onHostCall(thresholdStateCall(device, state));
}

void HostObserver::onThresholdCheck(const SMDVDevice* device, const std::string& id,
                                    const std::string& name, float value, int flag)
{
    onHostCall(thresholdCheckCall(device, id, name, value, flag));
}

void HostObserver::onAnalogReport(const SMDVDevice* device, const std::string& signalId,
                                  float value)
{
    onHostCall(analogReportCall(device, signalId, value));
}

HostResults& hostResults()
{
    static HostResults results;
    return results;
}

void HostRecorder::onHostCall(const HostCall& call)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy owns its name and arguments; device and block stay plain pointers to the caller's
    // data.
    calls_.push_back(call);
}

std::vector<HostCall> HostRecorder::calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::string> HostRecorder::described() const
{
    std::vector<std::string> result;
    // Works on the copy calls() returns, so the mutex is not held while the texts are built.
    for (const HostCall& call : calls()) {
        result.push_back(describe(call));
    }
    return result;
}

std::vector<std::string> HostRecorder::names() const
{
    std::vector<std::string> result;
    for (const HostCall& call : calls()) {
        result.push_back(call.name);
    }
    return result;
}

std::vector<std::string> HostRecorder::described(const std::string& name) const
{
    std::vector<std::string> result;
    for (const HostCall& call : calls()) {
        if (call.name == name) {
            result.push_back(describe(call));
        }
    }
    return result;
}

void HostRecorder::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

}  // namespace standin
