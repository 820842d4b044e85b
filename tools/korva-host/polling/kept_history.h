#pragma once
// run --site --history DIR: each device's SaveDeviceHistory blocks appended to a file of its own,
// DIR/NAME.history, while this lives (the stand-in host keeps it, host/standin/device_history.h);
// passes everything on to the device's presenter, and after a round whose block could not be
// written, stops the run with the file and the reason, as run of one device does.

#include <stdexcept>
#include <string>

#include "host/standin/device_history.h"
#include "tools/korva-host/log/run_presenter.h"

namespace korvahost {

class KeptHistory : public ForwardingPresenter {
public:
    // Throws std::runtime_error naming the file when it cannot be opened.
    KeptHistory(RunPresenter& inner, const SMDVDevice& device, const std::string& path)
        : ForwardingPresenter(inner), device_(device)
    {
        standin::setDeviceHistoryFile(&device_, path);
    }
    ~KeptHistory() override { standin::setDeviceHistoryFile(&device_, ""); }
    KeptHistory(const KeptHistory&) = delete;
    KeptHistory& operator=(const KeptHistory&) = delete;

    void roundEnded(int round, const standin::RoundOutcome& outcome) override
    {
        inner_.roundEnded(round, outcome);
        // A lost block is lost history: the run stops there rather than go on without it.
        const std::string error = standin::deviceHistoryError();
        if (!error.empty()) throw std::runtime_error(error);
    }

private:
    const SMDVDevice& device_;
};

}  // namespace korvahost
