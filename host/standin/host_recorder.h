#pragma once
// An observer that keeps every host call, for tests and tools that inspect them afterwards.

#include <mutex>
#include <string>
#include <vector>

#include "host/standin/host_observer.h"

namespace standin {

class HostRecorder : public HostObserver {
public:
    HostRecorder() { setHostObserver(this); }
    ~HostRecorder() override { setHostObserver(nullptr); }
    HostRecorder(const HostRecorder&) = delete;
    HostRecorder& operator=(const HostRecorder&) = delete;

    void onHostCall(const HostCall& call) override;

    std::vector<HostCall> calls() const;
    // The calls in their readable form (describe()).
    std::vector<std::string> described() const;
    // Only the names, in order.
    std::vector<std::string> names() const;
    // The readable form of the calls with this name, in order.
    std::vector<std::string> described(const std::string& name) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<HostCall> calls_;
};

}  // namespace standin
