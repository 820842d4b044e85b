#pragma once
// run --record DIR: what a device read, one CSV row per round with the round's local time and
// its offset from UTC ("2024-03-05 09:07:03+08:00"), in the form `replay --readings` and a test
// file's csv: take (steps/readings_csv.h), so that a recording from the field replays at the
// desk to the same alarm events, its times meaning the same in the desk's zone as at the site. The
// columns are the device's register keys. In a completed round a cell is the reading the round
// stored, or empty when the device gave none (a register it refuses): the key is skipped, as in the
// run. In a round that was not completed each key the round could not read is "nan", a failed read,
// so that the replayed round is not completed either and evaluates nothing, as on the unit. (An
// empty cell there would replay as a completed round without that key.)

#include <cstddef>
#include <string>
#include <vector>

#include <json/value.h>

#include "host/standin/modbus_polling.h"
#include "tools/korva-host/log/run_presenter.h"

namespace korvahost {

class ReadingsRecorder {
public:
    // Creates the folder of `path` if needed and the file, never through a symbolic link (one
    // there, dangling or not, could lead outside the folder). Throws std::runtime_error when the
    // file exists (a recording is never written over) or cannot be written, with the reason.
    ReadingsRecorder(const std::string& path, std::vector<std::string> keys);
    // A recording of no round is removed: a run that failed at its start leaves nothing that
    // would block the next one.
    ~ReadingsRecorder();
    ReadingsRecorder(const ReadingsRecorder&) = delete;
    ReadingsRecorder& operator=(const ReadingsRecorder&) = delete;

    // One row; written through at once, so that what was recorded stays when the run is ended.
    // Throws std::runtime_error with the reason when it cannot be written whole, and cuts the
    // part written off again: the file ends with the last whole row.
    void roundEnded(const standin::RoundOutcome& outcome, const Json::Value& jsonData);

    const std::string& path() const { return path_; }

private:
    void writeLine(const std::string& line);

    std::string path_;
    std::vector<std::string> keys_;
    int fd_ = -1;
    std::size_t size_ = 0;  // the bytes of whole lines in the file
    int rows_ = 0;
};

// A key as a header cell: quoted when it holds a comma, a quote, a line end or a NUL byte (a
// settings key may hold one), has blanks at its ends, is empty or is "time" (which as the first
// cell names the time column): any key reads back as the key it is.
std::string csvHeaderCell(const std::string& key);

// DIR/NAME.csv.
std::string recordingPath(const std::string& dir, const std::string& name);
// The register keys of a device's map, in its order, each once: a recording's columns.
std::vector<std::string> registerKeys(const modbus::ModbusSettings& modbus);

// The text of a cell of the readings CSV for a reading the host stored; a fraction is written
// as the single-precision float the plug-in reads, in its shortest text (28.9, as in the log).
std::string readingCell(const Json::Value& reading);

// Passes everything on to the presenter, and records each round's readings.
class RecordingPresenter : public ForwardingPresenter {
public:
    RecordingPresenter(RunPresenter& inner, ReadingsRecorder& recorder, const Json::Value& jsonData)
        : ForwardingPresenter(inner), recorder_(recorder), jsonData_(jsonData)
    {
    }
    void roundEnded(int round, const standin::RoundOutcome& outcome) override
    {
        recorder_.roundEnded(outcome, jsonData_);
        inner_.roundEnded(round, outcome);
    }

private:
    ReadingsRecorder& recorder_;
    const Json::Value& jsonData_;
};

}  // namespace korvahost
