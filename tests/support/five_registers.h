#pragma once
// Five single holding registers of one reply shape, each value far from every other, with
// threshold levels around each value: a reading taken from another register's reply crosses a
// level and raises an alarm. The late-reply tests serve them from pymodbus, over RTU and TCP.

#include <map>
#include <string>

namespace testsupport::five {

inline const std::map<std::string, int> kHeld = {
    {"a", 64302}, {"b", 215}, {"c", 11}, {"d", 999}, {"e", 455}};
inline const char* const kSlaveRegisters =
    R"({"holding": {"0": 64302, "24": 215, "28": 11, "30": 999, "36": 455}})";
constexpr int kSlave = 7;

inline std::string level(const char* key, int low, int high)
{
    return std::string("\"") + key + R"(": {"SignalName": ")" + key + R"(", "ID": "A)" + key +
           R"(", "UpValue": ")" + std::to_string(high) + R"(", "UpReconverValue": ")" +
           std::to_string(high - 1) + R"(", "UpAlarmLevel": "2", "LowValue": ")" +
           std::to_string(low) + R"(", "LowReconverValue": ")" + std::to_string(low + 1) +
           R"(", "LowAlarmLevel": "3"})";
}

// Working mode 5, one request a register; horizonMs 0: the line's default.
inline std::string settings(int timeoutMs, int horizonMs = 0)
{
    const std::string horizon =
        horizonMs > 0 ? R"(, "horizonMs": )" + std::to_string(horizonMs) : "";
    return R"({"appSetting": {"b_mode": "5"}, "thresholdSetting": {)" + level("a", 64000, 65000) +
           ", " + level("b", 100, 300) + ", " + level("c", 5, 20) + ", " + level("d", 900, 1100) +
           ", " + level("e", 400, 500) + R"(}, "modbusSetting": {"slave": 7, "timeoutMs": )" +
           std::to_string(timeoutMs) + horizon + R"(, "registers": [
        {"key": "a", "address": 0}, {"key": "b", "address": 24}, {"key": "c", "address": 28},
        {"key": "d", "address": 30}, {"key": "e", "address": 36}]}})";
}

}  // namespace testsupport::five
