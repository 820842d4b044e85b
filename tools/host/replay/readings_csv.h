#pragma once
// Recorded readings as replay steps: a CSV export of a data logger, one row per completed
// round. The header names the reading keys; an optional first column "time" gives each
// round's local time ("YYYY-MM-DD HH:MM:SS"). A cell is a number, or empty for no reading of
// that key in that round (the key is set to null, which the plug-in skips).
//
// The whole file is read and checked before the first step, so bad input ends the replay
// before anything has run, with a message naming the row and the column.

#include <istream>
#include <set>
#include <string>
#include <vector>

#include "tools/host/replay/step_source.h"

namespace korvahost {

class ReadingsCsv : public StepSource {
public:
    // knownKeys: the reading keys the settings name (registers and evaluated signals); a column
    // outside them is refused as a typo. Empty: any key goes. Throws ScriptError.
    ReadingsCsv(std::istream& in, std::string sourceName, const Json::Value& settings,
                const std::set<std::string>& knownKeys);

    // {"init": settings}, then per row {"clock": time} when there is a time column and
    // {"round": readings}.
    bool next(ScriptStep& step) override;
    ScriptError error(const ScriptStep& step, const std::string& reason) const override;

    int rows() const { return static_cast<int>(rows_.size()); }

private:
    struct Row {
        int line = 0;
        std::string time;
        Json::Value readings;
    };

    void readHeader(const std::vector<std::string>& cells, int line,
                    const std::set<std::string>& knownKeys);
    Row readRow(const std::vector<std::string>& cells, int line) const;
    ScriptError at(int line, const std::string& reason) const;

    std::string sourceName_;
    Json::Value settings_;
    bool timeColumn_ = false;
    std::vector<std::string> keys_;
    std::vector<Row> rows_;
    std::size_t nextRow_ = 0;
    bool initGiven_ = false;
    bool clockGiven_ = false;
};

// The cells of one CSV line: comma-separated, a cell in double quotes may hold commas and ""
// for a quote; blanks around a cell are dropped. Throws std::invalid_argument for an
// unterminated quote or text after a closing one.
std::vector<std::string> csvCells(const std::string& line);

}  // namespace korvahost
