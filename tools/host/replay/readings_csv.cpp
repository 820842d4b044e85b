/*
 * Turns a CSV of readings into the steps of a replay. The constructor reads all lines: csvCells()
 * splits each one, the first non-blank line goes to readHeader(), which fixes the columns, and the
 * others go to readRow(), which checks them against it. Afterwards next() only walks the stored
 * rows and hands out one step per call. Errors in the input become a ScriptError carrying the
 * source name, with the line number where a single line is to blame.
 */
#include "tools/host/replay/readings_csv.h"

#include <cmath>
#include <cstdlib>

#include "tools/host/host_clock.h"

namespace korvahost {

namespace {

std::string trimmed(const std::string& text)
{
    // The carriage return counts as blank, so files with CRLF line ends do not leave one in the
    // last cell.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string columnName(std::size_t index, const std::string& key)
{
    return "column " + std::to_string(index + 1) + " (\"" + key + "\")";
}

}  // namespace

std::vector<std::string> csvCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::size_t at = 0;
    // Each turn starts on the first character of a cell and ends on its comma or at the end of the
    // line. A comma at the very end still opens one more cell: "a," gives "a" and an empty cell.
    for (;;) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        std::string cell;
        if (at < line.size() && line[at] == '"') {
            for (++at;; ++at) {
                // Only one line is looked at, so a quoted cell cannot run on into the next line.
                if (at >= line.size()) throw std::invalid_argument("a quoted cell is not closed");
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        cell += '"';
                        ++at;
                        // The loop's own ++at then steps past the second quote, so "5"" pipe"
                        // yields 5" pipe.
                        continue;
                    }
                    ++at;
                    break;
                }
                cell += line[at];
            }
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) {
                ++at;
            }
            if (at < line.size() && line[at] != ',') {
                throw std::invalid_argument("text after a quoted cell");
            }
        } else {
            const auto comma = line.find(',', at);
            cell = trimmed(
                line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            at = comma == std::string::npos ? line.size() : comma;
        }
        cells.push_back(cell);
        if (at >= line.size()) return cells;
        ++at;  // the comma
    }
}

ReadingsCsv::ReadingsCsv(std::istream& in, std::string sourceName, const Json::Value& settings,
                         const std::set<std::string>& knownKeys)
    : sourceName_(std::move(sourceName)), settings_(settings)
{
    std::string line;
    bool header = true;
    // Blank lines are skipped but still counted, so the numbers in messages match the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);  // the byte-order mark spreadsheet programs write
        }
        if (trimmed(line).empty()) continue;
        std::vector<std::string> cells;
        try {
            cells = csvCells(line);
        } catch (const std::invalid_argument& e) {
            // csvCells() knows neither the source nor the line, so its reason is wrapped here.
            throw at(number, e.what());
        }
        if (header) {
            readHeader(cells, number, knownKeys);
            header = false;
        } else {
            rows_.push_back(readRow(cells, number));
        }
    }
    // getline ends the loop on a read error just as at the end of the file; without this test a
    // file cut short would be replayed as if it were whole.
    if (in.bad()) throw ScriptError(sourceName_ + ": read error");
    if (header) throw ScriptError(sourceName_ + ": no header row (the reading keys)");
}

void ReadingsCsv::readHeader(const std::vector<std::string>& cells, int line,
                             const std::set<std::string>& knownKeys)
{
    // Only the exact name "time" in the first cell makes a time column. It is not put into keys_,
    // which is why readRow() adds one to the number of cells it expects.
    timeColumn_ = !cells.empty() && cells[0] == "time";
    std::set<std::string> seen;
    for (std::size_t i = timeColumn_ ? 1 : 0; i < cells.size(); ++i) {
        const std::string& key = cells[i];
        if (key.empty()) throw at(line, "column " + std::to_string(i + 1) + " has no name");
        if (key == "time") {
            throw at(line, columnName(i, key) + ": the time goes in the first column");
        }
        // insert() reports false for a key already seen; two columns with one key would overwrite
        // each other in the row's readings.
        if (!seen.insert(key).second) throw at(line, columnName(i, key) + " is named twice");
        if (!knownKeys.empty() && knownKeys.count(key) == 0) {
            std::string known;
            for (const auto& k : knownKeys) known += (known.empty() ? "" : ", ") + k;
            throw at(line,
                     columnName(i, key) + " is not a reading key of the settings (" + known + ")");
        }
        keys_.push_back(key);
    }
    if (keys_.empty()) throw at(line, "the header names no reading key");
}

ReadingsCsv::Row ReadingsCsv::readRow(const std::vector<std::string>& cells, int line) const
{
    const std::size_t expected = keys_.size() + (timeColumn_ ? 1 : 0);
    if (cells.size() != expected) {
        throw at(line, "the row has " + std::to_string(cells.size()) +
                           " cells where the header has " + std::to_string(expected));
    }
    Row row;
    row.line = line;
    row.readings = Json::Value(Json::objectValue);
    std::size_t column = 0;
    if (timeColumn_) {
        row.time = cells[column++];
        // The parsed time is used only as a test; the row keeps the text, which next() passes on
        // as the clock step's argument.
        if (!parseLocalTime(row.time)) {
            throw at(line, columnName(0, "time") + ": \"" + row.time +
                               "\" is not a time \"YYYY-MM-DD HH:MM:SS\"");
        }
    }
    // column starts at 1 when there is a time column and at 0 otherwise, so it stays in step with
    // the cells and error messages name the column as counted in the file.
    for (const std::string& key : keys_) {
        const std::string& cell = cells[column];
        if (cell.empty()) {
            row.readings[key] = Json::Value();
        } else {
            char* end = nullptr;
            const double value = std::strtod(cell.c_str(), &end);
            // The three tests refuse text that does not start with a number, text with a rest such
            // as "12abc", and values that are not finite: strtod accepts "nan" and "inf" and turns
            // "1e999" into infinity.
            if (end == cell.c_str() || *end != '\0' || !std::isfinite(value)) {
                throw at(line, columnName(column, key) + ": \"" + cell + "\" is not a number");
            }
            row.readings[key] = value;
        }
        ++column;
    }
    return row;
}

// With a time column and two rows the calls give init, clock, round, clock, round and then false.
// Without one, the clock steps are left out.
bool ReadingsCsv::next(ScriptStep& step)
{
    step = ScriptStep{};
    if (!initGiven_) {
        initGiven_ = true;
        step.name = "init";
        step.args = settings_;
        return true;
    }
    if (nextRow_ >= rows_.size()) return false;
    const Row& row = rows_[nextRow_];
    step.line = row.line;
    if (timeColumn_ && !clockGiven_) {
        // nextRow_ stays where it is, so the following call comes back to the same row and gives
        // its round.
        clockGiven_ = true;
        step.name = "clock";
        step.args = row.time;
        return true;
    }
    // Cleared so that the next row gets a clock step of its own.
    clockGiven_ = false;
    ++nextRow_;
    step.name = "round";
    step.args = row.readings;
    return true;
}

ScriptError ReadingsCsv::error(const ScriptStep& step, const std::string& reason) const
{
    return at(step.line, reason);
}

ScriptError ReadingsCsv::at(int line, const std::string& reason) const
{
    return ScriptError(sourceName_ + ":" + std::to_string(line) + ": " + reason);
}

}  // namespace korvahost
