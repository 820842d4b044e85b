#pragma once
// The device's setting entry: the working mode, then the signal-map file or the threshold
// settings, and last the host's own Modbus settings.

#include <iostream>

#include "config/signal_map_loading.h"
#include "config/signal_map_store.h"
#include "config/threshold_identity_pass.h"
#include "config/threshold_level_pass.h"
#include "config/working_mode_setting.h"
#include "device/uni_data_device_decl.h"

// Every map is written under dataMutex_, which round completion reads them under, the working
// mode is atomic and the block's data id is stored under the block's own lock, so a host may
// apply new settings while another thread completes rounds. The lock is never held across a
// call that takes it, nor across the host's InitSetting. Errors of the JSON, YAML and INI
// libraries leave this function as they are, before the host's InitSetting runs.
template <typename DataT, typename ProtocolBase, int DataIdArg>
int UniDataDevice<DataT, ProtocolBase, DataIdArg>::InitSetting(const Json::Value& settings)
{
    StoreDataId(this->dataId_);

    if (const std::optional<int> mode = WorkingModeSetting(settings)) {
        b_mode_ = *mode;
        std::cout << "InitSetting " << this->dataId_ << " b_mode_:" << *mode << std::endl;
    }

    switch (b_mode_.load()) {
        case kSignalMapMode: {
            SignalMapStore store(aiSignalMap_, alarmSignalIdMap_, dataMutex_);
            LoadSignalMapFile(this->dataId_, this->deviceType_, store);
            break;
        }
        case kIdentityPassMode:
            RunThresholdIdentityPass(
                settings, {this->dataId_, signalNameMap_, nmAlarmIdMap_, this->alarmLevels_,
                           this->alarmValues_, dataMutex_, std::cout});
            break;
        case kThresholdLevelMode:
            RunThresholdLevelPass(settings, {ThresholdMapsInLevelOrder(), dataMutex_});
            break;
        default:
            break;
    }

    return ProtocolBase::InitSetting(settings);
}
