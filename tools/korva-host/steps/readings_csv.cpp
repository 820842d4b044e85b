#include "tools/korva-host/steps/readings_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "tools/korva-host/hosting/host_clock.h"
#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/settings_check/settings_check.h"
#include "tools/korva-host/suite/time_zone.h"
#include "tools/korva-host/text/readable_text.h"
#include "tools/korva-host/text/reading_cell.h"

namespace korvahost {

namespace {

std::string columnName(std::size_t index, const std::string& key)
{
    return "column " + std::to_string(index + 1) + " (" + quoted(key, kShortQuote) + ")";
}

// A cell as the host stores it: see the header. A quoted cell that reads as a number is one,
// as spreadsheet programs quote cells of any kind.
Json::Value cellReading(const CsvCell& cell)
{
    if (cell.quoted) {
        return isDecimalNumber(cell.text) ? unquotedReading(cell.text) : quotedReading(cell.text);
    }
    return unquotedReading(cell.text);
}

}  // namespace

namespace {

// The cell of a line at `at`, which is left after its comma (or at the line's end).
void readCell(const std::string& line, std::size_t& at, CsvCell& cell)
{
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    cell.text.clear();
    cell.quoted = at < line.size() && line[at] == '"';
    if (!cell.quoted) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) {
            ++at;
        }
        const auto comma = std::min(line.find(',', at), line.size());
        std::size_t last = comma;
        while (last > at &&
               (line[last - 1] == ' ' || line[last - 1] == '\t' || line[last - 1] == '\r')) {
            --last;
        }
        cell.text.assign(line, at, last - at);
        at = comma;
        return;
    }
    for (++at;; ++at) {
        if (at >= line.size()) throw std::invalid_argument("a quoted cell is not closed");
        if (line[at] == '"') {
            if (at + 1 < line.size() && line[at + 1] == '"') {
                cell.text += '"';
                ++at;
                continue;
            }
            ++at;
            break;
        }
        cell.text += line[at];
    }
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    if (at < line.size() && line[at] != ',')
        throw std::invalid_argument("text after a quoted cell");
}

}  // namespace

void quotedCsvCells(const std::string& line, std::vector<CsvCell>& cells)
{
    std::size_t count = 0;
    std::size_t at = 0;
    for (;;) {
        if (count == cells.size()) cells.emplace_back();
        readCell(line, at, cells[count++]);
        if (at >= line.size()) break;
        ++at;  // the comma
    }
    cells.resize(count);
}

std::vector<CsvCell> quotedCsvCells(const std::string& line)
{
    std::vector<CsvCell> cells;
    quotedCsvCells(line, cells);
    return cells;
}

std::vector<std::string> csvCells(const std::string& line)
{
    std::vector<std::string> texts;
    // The range-for keeps the returned vector alive for the whole loop, so its texts can be moved
    // out.
    for (CsvCell& cell : quotedCsvCells(line)) texts.push_back(std::move(cell.text));
    return texts;
}

ReadingsCsv::ReadingsCsv(std::istream& in, std::string sourceName, const Json::Value& settings,
                         const std::set<std::string>& knownKeys)
    : in_(in), sourceName_(std::move(sourceName)), settings_(settings)
{
    std::vector<CsvCell> cells;
    if (!nextCells(cells)) throw ScriptError(sourceName_ + ": no header row (the reading keys)");
    readHeader(cells, knownKeys);
}

bool ReadingsCsv::nextCells(std::vector<CsvCell>& cells)
{
    std::string& line = lineText_;
    for (LineRead read;
         (read = readBoundedLine(in_, line, kMaxRecordingLineBytes)) != LineRead::kEnd;) {
        ++line_;
        if (read == LineRead::kTooLong) {
            throw at(line_, "longer than " + std::to_string(kMaxRecordingLineBytes) +
                                " bytes, the most a line of readings may hold");
        }
        if (line_ == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);  // the byte-order mark spreadsheet programs write
        }
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        joinQuotedLineEnds(line);
        try {
            quotedCsvCells(line, cells);
        } catch (const std::invalid_argument& e) {
            throw at(line_, e.what());
        }
        return true;
    }
    if (in_.bad()) {
        throw ScriptError(sourceName_ + ": read error after line " + std::to_string(line_));
    }
    return false;
}

// A quoted cell may hold line ends (a key or a text with one): while a quote is open, the
// row goes on on the next line. A row so joined is bound as a line is.
void ReadingsCsv::joinQuotedLineEnds(std::string& row)
{
    const auto quotes = [](const std::string& text) {
        return std::count(text.begin(), text.end(), '"');
    };
    std::string next;
    // An odd number of quotes opens a cell, or closes the one open; each line is counted once.
    for (bool open = quotes(row) % 2 != 0; open; open = quotes(next) % 2 == 0) {
        const LineRead read = readBoundedLine(in_, next, kMaxRecordingLineBytes);
        if (read == LineRead::kEnd) return;  // the cell is not closed: the row says so
        ++line_;
        if (read == LineRead::kTooLong || row.size() + 1 + next.size() > kMaxRecordingLineBytes) {
            throw at(line_, "a row longer than " + std::to_string(kMaxRecordingLineBytes) +
                                " bytes, the most a row of readings may hold");
        }
        row += "\n" + next;
    }
}

void ReadingsCsv::readHeader(const std::vector<CsvCell>& cells,
                             const std::set<std::string>& knownKeys)
{
    // The first column's "time" names the time column, quoted or not (a spreadsheet program
    // quotes every cell); a quoted "time" after it is a key of that name, as the recorder writes
    // one.
    timeColumn_ = !cells.empty() && cells[0].text == "time";
    std::set<std::string> seen;
    for (std::size_t i = timeColumn_ ? 1 : 0; i < cells.size(); ++i) {
        const std::string& key = cells[i].text;
        if (key.empty()) throw at(line_, "column " + std::to_string(i + 1) + " has no name");
        // A NUL byte in a name stands out only in quotes, as the recorder writes a key with one.
        if (key.find('\0') != std::string::npos && !cells[i].quoted) {
            throw at(line_, "column " + std::to_string(i + 1) + ": its name holds a NUL byte");
        }
        if (key == "time" && !cells[i].quoted) {
            throw at(line_, columnName(i, key) + ": the time goes in the first column");
        }
        if (!seen.insert(key).second) throw at(line_, columnName(i, key) + " is named twice");
        if (!knownKeys.empty() && knownKeys.count(key) == 0) {
            std::string known;
            for (const auto& k : knownKeys) known += (known.empty() ? "" : ", ") + k;
            throw at(line_,
                     columnName(i, key) + " is not a reading key of the settings (" + known + ")");
        }
        keys_.push_back(key);
    }
    if (keys_.empty()) throw at(line_, "the header names no reading key");
    keysInOrder_.resize(keys_.size());
    std::iota(keysInOrder_.begin(), keysInOrder_.end(), 0);
    std::sort(keysInOrder_.begin(), keysInOrder_.end(),
              [this](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; });
}

void ReadingsCsv::readRow(const std::vector<CsvCell>& cells, Round& row)
{
    const std::size_t expected = keys_.size() + (timeColumn_ ? 1 : 0);
    if (cells.size() != expected) {
        throw at(line_, "the row has " + std::to_string(cells.size()) +
                            " cells where the header has " + std::to_string(expected));
    }
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (cells[column].text.find('\0') != std::string::npos) {
            const std::string& key =
                timeColumn_ ? (column == 0 ? "time" : keys_[column - 1]) : keys_[column];
            throw at(line_, columnName(column, key) + ": the cell holds a NUL byte");
        }
    }
    row.line = line_;
    row.time.reset();
    std::size_t column = 0;
    if (timeColumn_) {
        const std::string& time = cells[column++].text;
        try {
            if (!checkTimes_) {
                // As written.
            } else if (const auto zone = zoneOfTime(time)) {
                zonedTimeFrom(time, *zone);
            } else {
                localTimeFrom(time);
            }
        } catch (const std::invalid_argument& e) {
            throw at(line_,
                     columnName(0, "time") + ": " + quoted(time, kShortQuote) + " " + e.what());
        }
        row.time = time;
    }
    // The row before's readings name the same keys: each is set again in its place, walking the
    // object's members (in the order of their keys) beside the columns in that order.
    if (!row.readings.isObject() || row.readings.size() != keys_.size()) {
        row.readings = Json::Value(Json::objectValue);
        for (const std::string& key : keys_) row.readings[key] = Json::Value();
    }
    // Read left to right, so that the first cell that cannot be read is the one named.
    values_.resize(keys_.size());
    for (std::size_t key = 0; key < keys_.size(); ++key) {
        values_[key] = reading(cells[column + key], column + key, keys_[key]);
    }
    auto member = row.readings.begin();
    for (const std::size_t key : keysInOrder_) {
        member->swap(values_[key]);
        ++member;
    }
}

Json::Value ReadingsCsv::reading(const CsvCell& cell, std::size_t column,
                                 const std::string& key) const
{
    if (cell.text.empty() && !cell.quoted) return Json::Value();
    try {
        return cellReading(cell);
    } catch (const ReadingTextError& e) {
        throw at(line_,
                 columnName(column, key) + ": " + quoted(cell.text, kShortQuote) + " " + e.what());
    }
}

bool ReadingsCsv::nextRound(Round& round)
{
    if (!nextCells(cells_)) return false;
    readRow(cells_, round);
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

// A key found in both places is kept once. If neither gives a key, the empty set makes readHeader
// accept any name.
std::set<std::string> knownReadingKeys(const EvaluatedSignals& signals)
{
    std::set<std::string> keys(signals.registerKeys.begin(), signals.registerKeys.end());
    for (const auto& key : signals.evaluatedKeys()) keys.insert(key);
    return keys;
}

}  // namespace korvahost
