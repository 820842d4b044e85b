#pragma once
// --plot: passes everything on to the presenter, and each round, completed or not, to the alarm
// timeline, with the host's clock to the millisecond; the timeline sees the device's host calls
// (hostObserver), and passes them on.

#include <json/value.h>

#include "tools/korva-host/log/run_presenter.h"
#include "tools/korva-host/plot/alarm_timeline.h"

namespace korvahost {

class TimelinePresenter : public ForwardingPresenter {
public:
    TimelinePresenter(RunPresenter& inner, AlarmTimeline& timeline, const Json::Value& jsonData)
        : ForwardingPresenter(inner), timeline_(timeline), jsonData_(jsonData)
    {
    }
    void roundEnded(int round, const standin::RoundOutcome& outcome) override;
    standin::HostObserver* hostObserver() override { return &timeline_; }

private:
    AlarmTimeline& timeline_;
    const Json::Value& jsonData_;
};

}  // namespace korvahost
