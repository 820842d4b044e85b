#pragma once
// korva-host replay: runs a script of steps against one device of the plug-in and prints one
// JSON line after each step that has a result, interleaved with the trace of host calls and
// the plug-in's own log lines.

#include <string>

#include "tools/host/hosted_device.h"
#include "tools/host/script_reader.h"

namespace korvahost {

class Replay {
public:
    Replay(HostedDevice& hosted, const ScriptReader& reader);

    // Runs every step. A step the plug-in fails prints its error and the replay goes on; a
    // malformed step throws ScriptError and ends it.
    void run(ScriptReader& reader);

private:
    void runStep(const ScriptStep& step);

    void host(const ScriptStep& step);
    void init(const ScriptStep& step);
    void readings(const ScriptStep& step);
    void round(const ScriptStep& step);
    void ioctl(const ScriptStep& step);
    void reply(const ScriptStep& step);
    void getValue(const ScriptStep& step);
    void cache(const ScriptStep& step);
    void refresh(const ScriptStep& step);
    void onError(const ScriptStep& step);
    void show(const ScriptStep& step);

    void requireObject(const ScriptStep& step) const;

    HostedDevice& hosted_;
    SPModbus& device_;
    const ScriptReader& reader_;
};

}  // namespace korvahost

namespace korvahost {

// Opens the script (throws std::runtime_error if it cannot be read), loads the plug-in, makes
// the device, runs the script and destroys the device. Throws ScriptError for a malformed line.
void replayScript(const std::string& pluginPath, const std::string& scriptPath);

}  // namespace korvahost
