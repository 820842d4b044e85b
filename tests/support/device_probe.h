#pragma once
// Test access to a korva_f device's own members (the host's base members are public). A class
// derived from korva_f may name its protected members; the member pointers it forms apply to
// any korva_f, so no production class needs to befriend the tests. Never instantiated.

#include "device/korva_f.h"

struct DeviceProbe : korva_f {
    static korva_f_Data_t& data(korva_f& d) { return d.*&DeviceProbe::data_; }
    static std::atomic<int>& mode(korva_f& d) { return d.*&DeviceProbe::b_mode_; }
    static Json::Value& json(korva_f& d) { return d.*&DeviceProbe::jsonData_; }
    static boost::posix_time::ptime& jsonTime(korva_f& d) { return d.*&DeviceProbe::jsonTime_; }
    static std::mutex& dataMutex(korva_f& d) { return d.*&DeviceProbe::dataMutex_; }
    static AiSignalMap& aiSignals(korva_f& d) { return d.*&DeviceProbe::aiSignalMap_; }
    static AlarmSignalIdMap& alarmSignals(korva_f& d) { return d.*&DeviceProbe::alarmSignalIdMap_; }
    static std::map<std::string, std::string>& signalNames(korva_f& d)
    {
        return d.*&DeviceProbe::signalNameMap_;
    }
    static std::map<std::string, std::string>& nmAlarmIds(korva_f& d)
    {
        return d.*&DeviceProbe::nmAlarmIdMap_;
    }
    static ThresholdMap& upThresholds(korva_f& d) { return d.*&DeviceProbe::upThresholdMap_; }
    static ThresholdMap& up2Thresholds(korva_f& d) { return d.*&DeviceProbe::up2ThresholdMap_; }
    static ThresholdMap& lowThresholds(korva_f& d) { return d.*&DeviceProbe::lowThresholdMap_; }
    static ThresholdMap& low2Thresholds(korva_f& d) { return d.*&DeviceProbe::low2ThresholdMap_; }
    static int writeStatus(const korva_f& d) { return d.*&DeviceProbe::writeStatus_; }
    static int writeExpect(const korva_f& d) { return d.*&DeviceProbe::writeExpect_; }
};
