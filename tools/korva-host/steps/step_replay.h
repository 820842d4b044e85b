#pragma once
// Runs replay steps against one device of the plug-in, for replay and test. By default it prints
// one JSON line after each step that has a result, interleaved with the trace of host calls and the
// plug-in's own log lines. Given a presenter (the readable log of recorded readings), the rounds go
// to it instead, and a failed step becomes one of its notes. A clock step whose time names its
// zone (a recording's "2024-03-05 09:07:03+08:00") puts the replay in that zone.

#include <memory>
#include <string>

#include "tools/korva-host/hosting/hosted_device.h"
#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/log/run_presenter.h"
#include "tools/korva-host/steps/step_source.h"
#include "tools/korva-host/suite/time_zone.h"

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
    // The zone of the last clock step that named one: the replay runs in it from then on, as the
    // site ran, so that its local times are the site's on any machine.
    std::string zone_;
    std::unique_ptr<ZoneScope> inZone_;
};

}  // namespace korvahost
