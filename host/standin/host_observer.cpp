/*
 * Routes each reported host call to the one installed observer and holds the results the host is
 * to give. The observer pointer changes and is used under one mutex, while a separate atomic flag
 * lets callers skip building a report. HostRecorder is an observer that stores copies under its
 * own mutex.
 */
#include "host/standin/host_observer.h"

#include <atomic>

#include "host/standin/host_recorder.h"

namespace standin {

namespace {

std::mutex& observerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Function-local statics are created on first use, so these work even when called while other
// files' globals are still being constructed.
HostObserver*& installedObserver()
{
    static HostObserver* observer = nullptr;
    return observer;
}

std::atomic<bool>& observerInstalled()
{
    static std::atomic<bool> installed{false};
    return installed;
}

}  // namespace

void setHostObserver(HostObserver* observer)
{
    std::lock_guard<std::mutex> lock(observerMutex());
    installedObserver() = observer;
    observerInstalled() = observer != nullptr;
}

bool hostObserved()
{
    // Relaxed order is enough since the flag is only a hint: reportHostCall checks the pointer
    // again under the mutex.
    return observerInstalled().load(std::memory_order_relaxed);
}

void reportHostCall(const HostCall& call)
{
    // Held during the callback, so removing an observer waits for a running delivery. onHostCall
    // must not report a call or install an observer itself, as this mutex is not recursive.
    std::lock_guard<std::mutex> lock(observerMutex());
    if (installedObserver() != nullptr) {
        installedObserver()->onHostCall(call);
    }
}

HostResults& hostResults()
{
    static HostResults results;
    return results;
}

void HostRecorder::onHostCall(const HostCall& call)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy owns its name and arguments, but device and block remain plain pointers to memory
    // owned elsewhere.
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
