#pragma once
// Working mode 1: per-signal threshold checks and analog change reports over the AI map.

#include <mutex>

#include "device/uni_data_device_decl.h"

template <typename DataT, typename ProtocolBase, int DataIdArg>
void UniDataDevice<DataT, ProtocolBase, DataIdArg>::EvaluateSignalMap()
{
    GenJsonData();  // takes dataMutex_ itself, so it runs before the lock below
    std::lock_guard<std::mutex> lock(dataMutex_);
    // TODO(alarm evaluation): walk aiSignalMap_, CheckThreshold and CheckAOReport per reading.
}

template <typename DataT, typename ProtocolBase, int DataIdArg>
int UniDataDevice<DataT, ProtocolBase, DataIdArg>::CheckAOReport(const std::string& /*fallbackId*/,
                                                                 const std::string& /*signalId*/,
                                                                 float /*value*/)
{
    // TODO(alarm evaluation): absolute, percentage and periodic criteria.
    return 0;
}
