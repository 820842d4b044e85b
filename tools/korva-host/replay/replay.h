#pragma once
// korva-host replay: runs steps against one device of the plug-in. By default it prints one
// JSON line after each step that has a result, interleaved with the trace of host calls and
// the plug-in's own log lines. Given a presenter (the readable log of recorded readings), the
// rounds go to it instead, and a failed step becomes one of its notes.

#include <optional>
#include <set>
#include <string>

#include "tools/korva-host/hosted_device.h"
#include "tools/korva-host/plugin_output.h"
#include "tools/korva-host/replay/step_source.h"
#include "tools/korva-host/run/run_presenter.h"

namespace korvahost {

class AlarmTimeline;

struct ReplayViews {
    RunPresenter* presenter = nullptr;  // nothing: the JSON step lines
    AlarmTimeline* timeline = nullptr;  // told of every completed round
};

class Replay {
public:
    Replay(HostedDevice& hosted, const StepSource& source, ReplayViews views = {});

    // Runs every step. A step the plug-in fails prints its error and the replay goes on; a
    // malformed step throws ScriptError and ends it.
    void run(StepSource& source);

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
    void clock(const ScriptStep& step);

    void printStep(const std::string& name, const std::string& members = "") const;

    void requireObject(const ScriptStep& step) const;
    void failed(const ScriptStep& step, const std::string& what);

    HostedDevice& hosted_;
    SPModbus& device_;
    const StepSource& reader_;
    ReplayViews views_;
    int rounds_ = 0;
};

}  // namespace korvahost

namespace korvahost {

// Opens the script (throws std::runtime_error if it cannot be read), loads the plug-in, makes
// the device, runs the script and destroys the device. Throws ScriptError for a malformed line.
// With a plot path, the alarm timeline of the rounds is drawn there at the end.
void replayScript(const std::string& pluginPath, const std::string& scriptPath,
                  const std::string& plotPath = "");

struct RecordedReplay {
    std::string settingsPath;
    std::string readingsPath;
    std::optional<unsigned> dataId;
    bool trace = false;
    bool verbose = false;  // the plug-in's own lines in the readable log
    bool quiet = false;    // events only
    std::string plotPath;
};

struct EvaluatedSignals;

// The reading keys recorded readings may name: the registers' and those rounds evaluate.
std::set<std::string> knownReadingKeys(const EvaluatedSignals& signals);

// replay --settings --readings: one InitSetting with the settings, one round per row; the
// readable log of run with its summary, or the trace. Throws std::runtime_error for files that
// cannot be read or used, ScriptError for bad rows.
void replayReadings(const std::string& pluginPath, const RecordedReplay& replay);

}  // namespace korvahost
