#pragma once
// Test access to a korva_f device's own members (the host's base members are public).

#include "device/korva_f.h"

struct DeviceProbe {
    static korva_f_Data_t& data(korva_f& d) { return d.data_; }
    static std::atomic<int>& mode(korva_f& d) { return d.b_mode_; }
    static Json::Value& json(korva_f& d) { return d.jsonData_; }
    static boost::posix_time::ptime& jsonTime(korva_f& d) { return d.jsonTime_; }
    static std::mutex& dataMutex(korva_f& d) { return d.dataMutex_; }
    static AiSignalMap& aiSignals(korva_f& d) { return d.aiSignalMap_; }
    static AlarmSignalIdMap& alarmSignals(korva_f& d) { return d.alarmSignalIdMap_; }
    static std::map<std::string, std::string>& signalNames(korva_f& d) { return d.signalNameMap_; }
    static std::map<std::string, std::string>& nmAlarmIds(korva_f& d) { return d.nmAlarmIdMap_; }
    static ThresholdMap& upThresholds(korva_f& d) { return d.upThresholdMap_; }
    static ThresholdMap& up2Thresholds(korva_f& d) { return d.up2ThresholdMap_; }
    static ThresholdMap& lowThresholds(korva_f& d) { return d.lowThresholdMap_; }
    static ThresholdMap& low2Thresholds(korva_f& d) { return d.low2ThresholdMap_; }
    static int writeStatus(const korva_f& d) { return d.writeStatus_; }
    static int writeExpect(const korva_f& d) { return d.writeExpect_; }
};
