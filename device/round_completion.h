/*
 * Each completed round reads the clock once, stamps data_ under roundMutex_ and then works from
 * the copy in roundBlock_: it is sent, the working mode's signals are evaluated, the batch check
 * runs and the same bytes go to history. A cached block is copied into data_ and takes the same
 * path. The mutex is released before any host call or evaluation starts.
 */
#pragma once
// The end of every polling round, and the restore of a cached data block.

#include <cstring>
#include <iostream>
#include <mutex>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "config/working_mode_setting.h"
#include "device/uni_data_device_decl.h"
#include "host/ttime.h"

template <typename DataT, typename ProtocolBase, int DataIdArg>
void UniDataDevice<DataT, ProtocolBase, DataIdArg>::RoundDone()
{
    const boost::posix_time::ptime now = boost::posix_time::second_clock::local_time();
    // The block goes out as stamped here: settings applied on another thread meanwhile may
    // change the data id in data_, but never a block half published or saved.
    StampRound(now, get_ttime(now));
    const auto* block = reinterpret_cast<const unsigned char*>(&roundBlock_);

    this->SendSP(DataIdArg, block, sizeof(DataT), false);
    this->Reset();
    this->roundMark_ = 1;
    // Cleared before the checks below, so what they set belongs to this round.
    this->alarmFlag_ = false;
    RunCheckThreshold();

    switch (b_mode_.load()) {
        case kSignalMapMode:
            EvaluateSignalMap();
            break;
        case kThresholdLevelMode:
            EvaluateThresholdLevels();
            break;
        default:
            break;
    }

    std::cout << "rvSize is " << this->ruleValues_.size() << std::endl;
    const bool batchAlarm = this->DoBatchCheckThreshold(this->ruleValues_);
    // Combined with "or", so a false batch result does not erase a flag set since the reset above.
    this->alarmFlag_ = batchAlarm || this->alarmFlag_;
    this->SaveDeviceHistory(block, sizeof(DataT));
    // Emptied only after the batch check has read them, so the next round starts with none.
    this->ruleValues_.clear();
}

template <typename DataT, typename ProtocolBase, int DataIdArg>
void UniDataDevice<DataT, ProtocolBase, DataIdArg>::StampRound(const boost::posix_time::ptime& time,
                                                               const ttime& stamp)
{
    std::lock_guard<std::mutex> lock(roundMutex_);
    this->dataValid_ = true;
    this->lastDataTime_ = time;
    data_.time = stamp;
    // Copied after the stamp, so the published block carries the new time.
    roundBlock_ = data_;
}

template <typename DataT, typename ProtocolBase, int DataIdArg>
typename UniDataDevice<DataT, ProtocolBase, DataIdArg>::RoundState
UniDataDevice<DataT, ProtocolBase, DataIdArg>::LastRound() const
{
    std::lock_guard<std::mutex> lock(roundMutex_);
    return RoundState{this->dataValid_, this->lastDataTime_, data_};
}

template <typename DataT, typename ProtocolBase, int DataIdArg>
void UniDataDevice<DataT, ProtocolBase, DataIdArg>::StoreDataId(std::uint32_t dataId)
{
    std::lock_guard<std::mutex> lock(roundMutex_);
    data_.dataId = dataId;
}

template <typename DataT, typename ProtocolBase, int DataIdArg>
int UniDataDevice<DataT, ProtocolBase, DataIdArg>::LoadFromCache(const unsigned char* bytes,
                                                                 int length)
{
    // For an 11-byte block, a length of 10 or 12 returns 0 and leaves data_ as it was.
    if (bytes == nullptr || length != static_cast<int>(sizeof(DataT))) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(roundMutex_);
        std::memcpy(&data_, bytes, sizeof(DataT));
        this->dataValid_ = true;
    }
    // Runs outside the lock, because StampRound takes the same non-recursive mutex. The round
    // overwrites the cached time with the current one; the cached data id stays.
    RoundDone();
    return 1;
}
