#pragma once
// Working mode 5: four threshold levels per signal, each with hysteresis.

#include <mutex>

#include "device/uni_data_device_decl.h"

template <typename DataT, typename ProtocolBase, int DataIdArg>
void UniDataDevice<DataT, ProtocolBase, DataIdArg>::EvaluateThresholdLevels()
{
    GenJsonData();  // takes dataMutex_ itself, so it runs before the lock below
    std::lock_guard<std::mutex> lock(dataMutex_);
    CheckSignalThresholdMap(upThresholdMap_, true);
    CheckSignalThresholdMap(up2ThresholdMap_, true);
    CheckSignalThresholdMap(lowThresholdMap_, false);
    CheckSignalThresholdMap(low2ThresholdMap_, false);
}

template <typename DataT, typename ProtocolBase, int DataIdArg>
void UniDataDevice<DataT, ProtocolBase, DataIdArg>::CheckSignalThresholdMap(ThresholdMap& /*map*/,
                                                                            bool /*upper*/)
{
    // TODO(alarm evaluation): hysteresis per level and CheckThresholdBool per entry.
}
