#pragma once
// run --record DIR: beside each device's recording, what its line saw of it (line_health.h), as
// DIR/NAME.line.json. Written whole (io/output_target.h) every kRewriteSeconds of the run and at
// its end, so that a run cut short still leaves what its line had seen by then. One recorder per
// line, fed each device's rounds in turn from the line's own thread.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "host/standin/modbus_polling.h"
#include "modbus/modbus_line.h"
#include "modbus/modbus_settings.h"
#include "modbus/time_samples.h"
#include "tools/korva-host/log/run_presenter.h"

namespace korvahost {

class LineHealthRecorder {
public:
    static constexpr int kRewriteSeconds = 10;

    struct Line {
        std::string name;  // as the file names the line
        modbus::LineOptions options;
        int intervalMs = 0;
    };
    struct Device {
        std::string name;
        int slave = 1;
        const modbus::ModbusSettings* map = nullptr;
    };

    // Throws std::runtime_error when a device's file exists already: like a recording, it is
    // never written over.
    LineHealthRecorder(const std::string& dir, Line line, const std::vector<Device>& devices);
    // A run that fails after its first round leaves what the line saw until then.
    ~LineHealthRecorder();
    LineHealthRecorder(const LineHealthRecorder&) = delete;
    LineHealthRecorder& operator=(const LineHealthRecorder&) = delete;

    // The line, once it is open; its counts are read each time the files are written.
    void attach(const modbus::ModbusLine& line) { line_ = &line; }
    // Device `device`'s round; the last device of the line ends the line's round.
    void roundEnded(std::size_t device, const standin::RoundOutcome& outcome);
    // Writes every device's file. Throws std::runtime_error when one cannot be written.
    void finish();

private:
    struct Kept {
        Device device;
        std::string path;
        double wireMs = 0;
        long rounds = 0;
        long completed = 0;
    };
    void write();

    Line lineGiven_;
    std::vector<Kept> devices_;
    double lineWireMs_ = 0;
    const modbus::ModbusLine* line_ = nullptr;
    modbus::TimeSamples lineRounds_;
    double roundMs_ = 0;  // the line's round under way
    std::chrono::steady_clock::time_point written_;
    bool finished_ = false;
};

// Passes everything on to the presenter, and each round of run's one device to the recorder.
class LineHealthPresenter : public ForwardingPresenter {
public:
    LineHealthPresenter(RunPresenter& inner, LineHealthRecorder& recorder)
        : ForwardingPresenter(inner), recorder_(recorder)
    {
    }
    void roundEnded(int round, const standin::RoundOutcome& outcome) override
    {
        recorder_.roundEnded(0, outcome);
        inner_.roundEnded(round, outcome);
    }

private:
    LineHealthRecorder& recorder_;
};

}  // namespace korvahost
