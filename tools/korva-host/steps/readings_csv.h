#pragma once
// Recorded readings as replay steps: a CSV export of a data logger, one row per completed
// round. The header names the reading keys; an optional first column "time" gives each
// round's local time ("YYYY-MM-DD HH:MM:SS"), and the zone it is in if the time says it
// ("2024-03-05 09:07:03+08:00", as run --record writes it; suite/time_zone.h): a time without
// one is read in the local zone. A cell is a reading as the host stores it: a
// number (exponent forms too), true or false, nan or inf for a failed read (the round is not
// completed), a text in double quotes (which may hold line ends); or empty for no reading of that
// key in that round (the key is set to null, which the plug-in skips).
//
// The header is read and checked before the first step; the rows are read one at a time, as
// their rounds come, so a recording of any length needs no more memory than one row. A bad row
// ends the replay when it is reached, with a message naming the row (the file's line) and the
// column.

#include <istream>
#include <set>
#include <string>
#include <vector>

#include "tools/korva-host/steps/round_steps.h"

namespace korvahost {

struct CsvCell {
    std::string text;
    bool quoted = false;
};

class ReadingsCsv : public RoundSteps {
public:
    // Reads the header. knownKeys: the reading keys the settings name (registers and evaluated
    // signals); a column outside them is refused as a typo. Empty: any key goes. Throws
    // ScriptError. `in` is read from as the steps are taken.
    ReadingsCsv(std::istream& in, std::string sourceName, const Json::Value& settings,
                const std::set<std::string>& knownKeys);

    // The times are passed on as written, no longer checked: for a recording read once already,
    // read again on a thread that must not set the process's zone, as reading a time in a named
    // zone does.
    void takeTimesAsWritten() { checkTimes_ = false; }

    ScriptError error(const ScriptStep& step, const std::string& reason) const override;
    // The reading keys of the header, in its order.
    const std::vector<std::string>& keys() const { return keys_; }

private:
    // The steps: {"init": settings}, then per row {"clock": time} when there is a time column
    // and {"round": readings}. Throws ScriptError for a row that cannot be read.
    const Json::Value& settings() const override { return settings_; }
    bool nextRound(Round& round) override;

    // The cells of the next line that is not blank, or false at the end of the file.
    bool nextCells(std::vector<CsvCell>& cells);
    void joinQuotedLineEnds(std::string& row);
    void readHeader(const std::vector<CsvCell>& cells, const std::set<std::string>& knownKeys);
    void readRow(const std::vector<CsvCell>& cells, Round& row);
    Json::Value reading(const CsvCell& cell, std::size_t column, const std::string& key) const;
    ScriptError at(int line, const std::string& reason) const;

    std::istream& in_;
    std::string sourceName_;
    Json::Value settings_;
    int line_ = 0;
    bool timeColumn_ = false;
    bool checkTimes_ = true;
    std::vector<std::string> keys_;
    // The keys' places in keys_, in the order of the keys (a JSON object's order of members).
    std::vector<std::size_t> keysInOrder_;
    std::vector<Json::Value> values_;  // a row's readings in the order of its columns
    // The line being read and its cells, their room kept from row to row.
    std::string lineText_;
    std::vector<CsvCell> cells_;
};

struct EvaluatedSignals;

// The reading keys recorded readings may name: the registers' and those rounds evaluate.
std::set<std::string> knownReadingKeys(const EvaluatedSignals& signals);

// The cells of one CSV line: comma-separated, a cell in double quotes may hold commas and ""
// for a quote; blanks around a cell are dropped. Throws std::invalid_argument for an
// unterminated quote or text after a closing one.
std::vector<std::string> csvCells(const std::string& line);
// The same, each cell with whether it stood in quotes; the second fills `cells`, reusing the room
// of the cells it holds.
std::vector<CsvCell> quotedCsvCells(const std::string& line);
void quotedCsvCells(const std::string& line, std::vector<CsvCell>& cells);

}  // namespace korvahost
