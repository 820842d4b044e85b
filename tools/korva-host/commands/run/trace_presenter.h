#pragma once
// run --trace: the JSON Lines of a replay. Host calls and the plug-in's lines as they happen;
// {"step":"round"} after each completed round ({"step":"round","error":...} for one that was
// not); the ioctl line of each command.

#include "tools/korva-host/hosting/trace_printer.h"
#include "tools/korva-host/log/run_presenter.h"

namespace korvahost {

class TracePresenter : public RunPresenter {
public:
    void roundStarted(int) override {}
    void roundEnded(int round, const standin::RoundOutcome& outcome) override;
    bool judgesWrites() const override { return false; }
    void writeDone(const IoctlOutcome& command, const WriteResult& result) override;
    void statusDone(const IoctlOutcome& command, int status) override;
    void jsonDone(const IoctlOutcome& command, const std::string& text) override;
    void note(const std::string& text) override;
    standin::HostObserver* hostObserver() override { return &printer_; }

private:
    TracePrinter printer_;
};

}  // namespace korvahost
