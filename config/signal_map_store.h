#pragma once
// The device's AI and ALARM maps as the signal-map readers fill them.

#include <mutex>
#include <string>

#include "config/signal_map.h"
#include "config/signal_map_sink.h"

// Writes one entry at a time under the device's data lock, the lock round completion reads
// the AI map under, so new settings may be applied while rounds complete. Entries stored
// before a reader fails stay stored.
class SignalMapStore : public SignalMapSink {
public:
    SignalMapStore(AiSignalMap& aiSignals, AlarmSignalIdMap& alarmSignalIds, std::mutex& dataMutex);

    // Insert or replace.
    void SetAiSignal(const std::string& key, const SignalIdAndName& signal) override;
    void SetAlarmSignalId(const std::string& key, const std::string& signalId) override;

    // A copy of the AI map as it stands, taken under the lock.
    AiSignalMap AiSignals() const;

private:
    AiSignalMap& aiSignals_;
    AlarmSignalIdMap& alarmSignalIds_;
    std::mutex& dataMutex_;
};
