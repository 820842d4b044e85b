#pragma once
// The end of every polling round, and the restore of a cached data block.

#include <cstring>
#include <iostream>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "device/uni_data_device_decl.h"
#include "host/ttime.h"

template <typename DataT, typename ProtocolBase, int DataIdArg>
void UniDataDevice<DataT, ProtocolBase, DataIdArg>::RoundDone()
{
    if (!this->dataValid_) {
        this->dataValid_ = true;
    }
    this->lastDataTime_ = boost::posix_time::second_clock::local_time();
    const ttime stamp = get_ttime(this->lastDataTime_);
    data_.time = stamp;

    this->SendSP(DataIdArg, reinterpret_cast<const unsigned char*>(&data_), sizeof(DataT), false);
    this->Reset();
    this->roundMark_ = 1;
    this->alarmFlag_ = false;
    RunCheckThreshold();

    switch (b_mode_) {
    case 1:
        EvaluateSignalMap();
        break;
    case 5:
        EvaluateThresholdLevels();
        break;
    default:
        break;
    }

    std::cout << "rvSize is " << this->ruleValues_.size() << std::endl;
    const bool batchAlarm = this->DoBatchCheckThreshold(this->ruleValues_);
    this->alarmFlag_ = batchAlarm || this->alarmFlag_;
    this->SaveDeviceHistory(reinterpret_cast<const unsigned char*>(&data_), sizeof(DataT));
    this->ruleValues_.clear();
}

template <typename DataT, typename ProtocolBase, int DataIdArg>
int UniDataDevice<DataT, ProtocolBase, DataIdArg>::LoadFromCache(const unsigned char* bytes,
                                                                 int length)
{
    if (bytes == nullptr || length != static_cast<int>(sizeof(DataT))) {
        return 0;
    }
    std::memcpy(&data_, bytes, sizeof(DataT));
    this->dataValid_ = true;
    RoundDone();
    return 1;
}
