#include "tools/korva-host/simulator/recorded_readings.h"

#include <cmath>
#include <set>
#include <stdexcept>

#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/steps/readings_csv.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

RecordedCell cellOf(const Json::Value& reading)
{
    RecordedCell cell;
    if (reading.isNull()) {
        cell.kind = RecordedCell::Kind::Refused;
    } else if (reading.isBool()) {
        cell.value = reading.asBool() ? 1 : 0;
    } else {
        cell.value = reading.asDouble();
        if (!std::isfinite(cell.value)) cell.kind = RecordedCell::Kind::Failed;
    }
    return cell;
}

}  // namespace

RecordedReadings::RecordedReadings(const std::string& path, const std::vector<std::string>& keys)
    : path_(path), keys_(keys)
{
    open();
    columns_ = csv_->keys();
    RecordedRow row;
    while (nextRow(row)) ++rows_;
    if (rows_ == 0) throw std::runtime_error(path_ + ": the recording holds no row");
    checked_ = true;
    open();
}

RecordedReadings::~RecordedReadings() = default;

void RecordedReadings::open()
{
    csv_.reset();
    file_ = openRegularFile("recording", path_);
    try {
        csv_ = std::make_unique<ReadingsCsv>(*file_, path_, Json::Value(),
                                             std::set<std::string>(keys_.begin(), keys_.end()));
        // Served on the line's thread: its times were checked when it was first read.
        if (checked_) csv_->takeTimesAsWritten();
    } catch (const ScriptError& e) {
        throw std::runtime_error(e.what());
    }
}

bool RecordedReadings::nextRow(RecordedRow& row)
{
    try {
        ScriptStep step;
        while (csv_->next(step)) {
            if (step.name != "round") continue;
            row.clear();
            for (const std::string& key : step.args.getMemberNames()) {
                const Json::Value& reading = step.args[key];
                if (reading.isString()) {
                    throw csv_->error(step, "the cell of " + quoted(key, kShortQuote) +
                                                " is a text: a register holds a number, or true "
                                                "or false");
                }
                row[key] = cellOf(reading);
            }
            return true;
        }
        return false;
    } catch (const ScriptError& e) {
        throw std::runtime_error(e.what());
    }
}

RecordedRow RecordedReadings::next()
{
    RecordedRow row;
    if (nextRow(row)) return row;
    open();
    if (!nextRow(row)) throw std::runtime_error(path_ + ": the recording holds no row any more");
    return row;
}

}  // namespace korvahost
