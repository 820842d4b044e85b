#pragma once
// A recorder that also notes, for every host call, whether a device's data lock was held while
// the host ran it.

#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/standin/host_recorder.h"

namespace testsupport {

class LockWatchRecorder : public standin::HostRecorder {
public:
    explicit LockWatchRecorder(std::mutex& watched) : watched_(watched) {}

    void onHostCall(const standin::HostCall& call) override
    {
        // Probed from another thread: try_lock by the thread that owns the mutex is undefined.
        const bool held = std::async(std::launch::async, [this] {
                              if (!watched_.try_lock()) {
                                  return true;
                              }
                              watched_.unlock();
                              return false;
                          }).get();
        {
            std::lock_guard<std::mutex> lock(heldMutex_);
            held_.emplace_back(call.name, held);
        }
        HostRecorder::onHostCall(call);
    }

    // (call name, lock held) per host call, in order.
    std::vector<std::pair<std::string, bool>> lockStates() const
    {
        std::lock_guard<std::mutex> lock(heldMutex_);
        return held_;
    }

private:
    std::mutex& watched_;
    mutable std::mutex heldMutex_;
    std::vector<std::pair<std::string, bool>> held_;
};

}  // namespace testsupport
