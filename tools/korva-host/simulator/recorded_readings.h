#pragma once
// A recording as a simulated device's source: the rows of a file in the form run --record writes
// (steps/readings_csv.h), served one a round, from the first again after the last, so that a
// field recording runs through the register map, the request plan, the frames and the decoding
// on the desk. A cell says what the device holds for its key in that round:
//
//   a number, true or false   the device holds it (encoded back through the map's entry)
//   empty                     the device refuses the register (exception 02), as it did
//   nan, inf                  the read failed: the device does not answer a request for it

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvahost {

class ReadingsCsv;

struct RecordedCell {
    enum class Kind { Value, Refused, Failed };
    Kind kind = Kind::Value;
    double value = 0;
};
using RecordedRow = std::map<std::string, RecordedCell>;

class RecordedReadings {
public:
    // Reads the whole file once, so that nothing in it fails while it is served: every column a
    // key of `keys`, every cell one above. Throws std::runtime_error naming the file, the line
    // and the column.
    RecordedReadings(const std::string& path, const std::vector<std::string>& keys);
    ~RecordedReadings();
    RecordedReadings(const RecordedReadings&) = delete;
    RecordedReadings& operator=(const RecordedReadings&) = delete;

    // The keys the recording has a column for.
    const std::vector<std::string>& columns() const { return columns_; }
    int rows() const { return rows_; }

    // The next row's cells; after the last row, the first again. Throws std::runtime_error when
    // the file can no longer be read as it was.
    RecordedRow next();

private:
    void open();
    // The next row's cells, or false at the end of the file.
    bool nextRow(RecordedRow& row);

    std::string path_;
    std::vector<std::string> keys_;
    std::vector<std::string> columns_;
    int rows_ = 0;
    bool checked_ = false;  // read through once: its rows are served as they are
    std::unique_ptr<std::istream> file_;
    std::unique_ptr<ReadingsCsv> csv_;
};

}  // namespace korvahost
