#pragma once
// Working mode 3 at setting time: each "thresholdSetting" member's signal name and its three
// alarm identifiers, logged with the host's alarm level and value for the member.

#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include <json/value.h>

struct ThresholdIdentityTarget {
    std::uint32_t dataId;
    std::map<std::string, std::string>& signalNames;  // member name to "SignalName"
    std::map<std::string, std::string>& nmAlarmIds;   // member name to "NMAlarmID;ID;SignalNumber;"
    std::map<std::string, int>& hostAlarmLevels;      // the host's, read for the log line
    std::map<std::string, float>& hostAlarmValues;    // the host's, read for the log line
    std::mutex& dataMutex;                            // guards signalNames and nmAlarmIds
    std::ostream& log;                                // the pass's log lines
};

// Where the pass stopped, for a reader that wants to explain it.
struct ThresholdIdentityReading {
    enum class Stop {
        NoThresholds,  // no "thresholdSetting": nothing is read
        MemberArray,   // "thresholdSetting" is an array: looking a member up by name throws
        NoTextForm,    // the member's key holds an array or object: reading its text throws
        Done,          // every member read
    };
    Stop stop = Stop::NoThresholds;
    std::string member;         // MemberArray, NoTextForm: the member being read
    const char* key = nullptr;  // NoTextForm: the key
};

// Neither map is emptied first. A key holding an array or object where text is expected, or a
// "thresholdSetting" array, makes the JSON library throw, left to the caller; entries stored
// before stay. reading, if given, says where the pass stopped (before it throws).
void RunThresholdIdentityPass(const Json::Value& settings, const ThresholdIdentityTarget& target,
                              ThresholdIdentityReading* reading = nullptr);
