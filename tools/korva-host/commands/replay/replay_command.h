#pragma once
// korva-host replay: a script, or recorded readings, against one device of the plug-in
// (steps/step_replay.h runs the steps).

#include <optional>
#include <string>

namespace korvahost {

// Opens the script (throws std::runtime_error if it cannot be read), loads the plug-in, makes
// the device, runs the script and destroys the device. Throws ScriptError for a malformed line.
// With a plot path, the alarm timeline of the rounds is drawn there at the end.
// The steps run in the folder workdir, whose ./ini/ the plug-in searches.
void replayScript(const std::string& pluginPath, const std::string& scriptPath,
                  const std::string& plotPath = "", const std::string& workdir = ".");

struct RecordedReplay {
    std::string settingsPath;
    std::string readingsPath;
    std::optional<unsigned> dataId;
    bool trace = false;
    bool verbose = false;  // the plug-in's own lines in the readable log
    bool quiet = false;    // events only
    std::string plotPath;
    std::string workdir = ".";  // the folder the device is given its settings in
    std::string deviceName;     // a site's device: each line of the log names it
};

// replay --settings --readings: check's errors and warnings on the settings (an error stops it
// there), then one InitSetting with the settings, one round per row; the readable log of run
// with its summary, or the trace. Throws std::runtime_error for files that
// cannot be read or used, ScriptError for bad rows.
void replayReadings(const std::string& pluginPath, const RecordedReplay& replay);

// replay --site FILE --record DIR: each device of the site from its own recording, DIR/NAME.csv
// as run --record writes it, one device after another, the log of each naming it. Every
// recording must be there before the first is replayed.
void replaySite(const std::string& pluginPath, const std::string& sitePath,
                const std::string& recordDir);

}  // namespace korvahost
