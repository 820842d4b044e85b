#pragma once
// run --site: what each device of the site reports, named by the device. The readable log of
// each device (log/readable_log.h) names it after the time; the trace gives each JSON record a
// "device" member first. Lines come whole though the site's lines are polled from several
// threads (io/whole_lines.h).

#include <string>

#include "tools/korva-host/log/run_presenter.h"

namespace korvahost {

// The trace of one device: {"device":NAME,"call":...}, {"device":NAME,"step":"round"}; the
// host's notes go to standard error as "korva-host: NAME: text".
class DeviceTrace : public RunPresenter, public standin::HostObserver {
public:
    explicit DeviceTrace(const std::string& device);

    void onHostCall(const standin::HostCall& call) override;
    void roundStarted(int) override {}
    void roundEnded(int round, const standin::RoundOutcome& outcome) override;
    bool judgesWrites() const override { return false; }
    void writeDone(const IoctlOutcome& command, const WriteResult& result) override;
    void statusDone(const IoctlOutcome& command, int status) override;
    void jsonDone(const IoctlOutcome& command, const std::string& text) override;
    void note(const std::string& text) override;
    standin::HostObserver* hostObserver() override { return this; }

private:
    // A JSON object's line with the device member put first.
    void record(const std::string& object);

    std::string device_;
};

}  // namespace korvahost
