/*
 * Writes entries straight into maps held by reference, so the maps and the mutex must outlive the
 * store.
 */
#include "config/signal_map_store.h"

SignalMapStore::SignalMapStore(AiSignalMap& aiSignals, AlarmSignalIdMap& alarmSignalIds,
                               std::mutex& dataMutex)
    : aiSignals_(aiSignals), alarmSignalIds_(alarmSignalIds), dataMutex_(dataMutex)
{
}

void SignalMapStore::SetAiSignal(const std::string& key, const SignalIdAndName& signal)
{
    std::lock_guard<std::mutex> lock(dataMutex_);
    // A repeated key keeps its last value: (A, x) then (B, y) leaves (B, y).
    aiSignals_[key] = std::make_pair(signal.id, signal.name);
}

void SignalMapStore::SetAlarmSignalId(const std::string& key, const std::string& signalId)
{
    std::lock_guard<std::mutex> lock(dataMutex_);
    alarmSignalIds_[key] = signalId;
}

AiSignalMap SignalMapStore::AiSignals() const
{
    std::lock_guard<std::mutex> lock(dataMutex_);
    // The copy is complete before the lock is released.
    return aiSignals_;
}
