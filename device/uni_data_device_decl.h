#pragma once
// UniDataDevice: the plug-in's generic data device over a host protocol base. It owns the data
// block, the working mode, the signal and threshold maps, the JSON data and their lock, and
// completes every polling round. The definitions live in the headers that
// device/uni_data_device.h gathers.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <json/value.h>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "config/signal_map.h"
#include "config/threshold_entry.h"
#include "config/threshold_levels.h"
#include "config/working_mode_setting.h"
#include "device/reading_index.h"
#include "device/report_setting_index.h"
#include "host/ttime.h"

template <typename DataT, typename ProtocolBase, int DataIdArg>
class UniDataDevice : public ProtocolBase {
public:
    UniDataDevice();
    ~UniDataDevice() override = default;

    using ProtocolBase::LoadFromCache;
    // Takes a cached data block of exactly sizeof(DataT) bytes and completes a round with it.
    int LoadFromCache(const unsigned char* bytes, int length) override;
    void RoundDone() override;
    int InitSetting(const Json::Value& settings) override;

    // Hooks for the concrete device: run once per round, and refresh the JSON data.
    virtual void RunCheckThreshold() {}
    virtual void GenJsonData() {}

protected:
    // One consistent copy of the last round: whether one has completed, its time and the data
    // block stamped with it. A round completing on another thread meanwhile is seen whole or
    // not at all.
    struct RoundState {
        bool valid;
        boost::posix_time::ptime time;
        DataT block;
    };
    RoundState LastRound() const;
    // Stores the configured data id into the data block.
    void StoreDataId(std::uint32_t dataId);

    // The four threshold maps, in the order of kThresholdLevels.
    std::array<ThresholdMap*, kThresholdLevelCount> ThresholdMapsInLevelOrder()
    {
        return {&upThresholdMap_, &up2ThresholdMap_, &lowThresholdMap_, &low2ThresholdMap_};
    }
    // Working mode 5: one threshold level map against the current readings. Caller holds
    // dataMutex_.
    void CheckSignalThresholdMap(ThresholdMap& map, bool upper);
    // Working mode 1: offers one reading for an analog change report. Caller holds dataMutex_.
    int CheckAOReport(const std::string& fallbackId, const std::string& signalId, float value);
    // The report itself, with the setting found: made when a criterion of the setting fires.
    int ReportIfDue(SMDVDevice::BAOSetting& setting, const std::string& signalId, float value);

    DataT data_;
    // Set by InitSetting, read by rounds and commands that may run on other threads.
    std::atomic<int> b_mode_;
    std::map<std::string, std::string> nmAlarmIdMap_;
    std::map<std::string, std::string> signalNameMap_;
    AlarmSignalIdMap alarmSignalIdMap_;
    ThresholdMap upThresholdMap_;
    ThresholdMap up2ThresholdMap_;
    ThresholdMap lowThresholdMap_;
    ThresholdMap low2ThresholdMap_;
    boost::posix_time::ptime jsonTime_;
    std::mutex dataMutex_;
    Json::Value jsonData_;
    AiSignalMap aiSignalMap_;

private:
    // The per-signal evaluation of a round, one body per working mode.
    void EvaluateSignalMap();
    void EvaluateThresholdLevels();
    // Marks the data valid, sets the round's time, stamps the block with it and copies the
    // stamped block into roundBlock_.
    void StampRound(const boost::posix_time::ptime& time, const ttime& stamp);

    // The block the round hands to SendSP and SaveDeviceHistory. The host may keep the pointer,
    // so the block lives as long as the device; data_ itself cannot be handed over, since new
    // settings applied on another thread write its data id while the host may be reading it.
    // Written only by RoundDone, on the thread completing rounds, and stable until the next.
    DataT roundBlock_;

    // The working mode 5 evaluation's list of the readings; rebuilt every round, guarded by
    // dataMutex_.
    ReadingIndex readingIndex_;
    // Working mode 1: the entries' report settings, found anew every round, and the derived id
    // of the entry under way; guarded by dataMutex_.
    ReportSettingIndex reportSettings_;
    std::string derivedId_;

    // Guards data_, dataValid_ and lastDataTime_: rounds and settings write them on one
    // thread while value queries and the JSON read-outs read them on others. Held only while
    // copying, never across a call, so it can be taken with dataMutex_ held.
    mutable std::mutex roundMutex_;
};

template <typename DataT, typename ProtocolBase, int DataIdArg>
UniDataDevice<DataT, ProtocolBase, DataIdArg>::UniDataDevice()
    : data_(), b_mode_(kSignalMapMode), roundBlock_()
{
    std::memset(&data_, 0, sizeof data_);
    std::memset(&roundBlock_, 0, sizeof roundBlock_);
}
