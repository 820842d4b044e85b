#pragma once
// Where a signal-map reader hands what it reads, entry by entry in file order: the device's
// maps, or a reader that explains the file.

#include <string>

#include "config/signal_value_split.h"

class SignalMapSink {
public:
    virtual ~SignalMapSink();

    // An entry of the AI section, its value split into the signal id and name.
    virtual void SetAiSignal(const std::string& key, const SignalIdAndName& signal) = 0;
    // An entry of the ALARM section: the signal id of its value.
    virtual void SetAlarmSignalId(const std::string& key, const std::string& signalId) = 0;
    // The file has no such section ("AI" or "ALARM"). The YAML reader then skips it; the INI
    // reader throws right after.
    virtual void SectionMissing(const char* section);
};
