#include "config/signal_map_store.h"

void SignalMapStore::SetAiSignal(const std::string& key, const SignalIdAndName& signal)
{
    std::lock_guard<std::mutex> lock(dataMutex_);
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
    return aiSignals_;
}
