/*
 * Writes a device's readings to a new CSV file, one header line and then a row a round, straight
 * to a file descriptor. The constructor claims the path and writes the header; roundEnded() builds
 * a row from the round's outcome and the stored JSON, and writeLine() puts it out. keys_ fixes the
 * columns for the header and the rows alike. size_ marks the end of the last whole line, where a
 * failed write is cut back to, and rows_ decides in the destructor whether the file stays.
 */
#include "tools/korva-host/polling/readings_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "host/standin/host_call.h"
#include "tools/korva-host/io/output_target.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/suite/time_zone.h"

namespace korvahost {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string csvHeaderCell(const std::string& key)
{
    // The length 5 is given because the set ends in a NUL byte, which a plain literal would lose.
    // The empty test must come before front() and back(), which need at least one character.
    const bool plain = key.find_first_of(std::string(",\"\r\n\0", 5)) == std::string::npos &&
                       !key.empty() && !isBlank(key.front()) && !isBlank(key.back()) &&
                       key != "time";
    if (plain) return key;
    std::string quoted = "\"";
    // Quotes inside are doubled: the key a"b becomes "a""b".
    for (const char c : key) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string recordingPath(const std::string& dir, const std::string& name)
{
    return (std::filesystem::path(dir) / (name + ".csv")).string();
}

std::vector<std::string> registerKeys(const modbus::ModbusSettings& modbus)
{
    std::vector<std::string> keys;
    for (const modbus::RegisterEntry& entry : modbus.registers) {
        // A key may stand at several registers; its first place counts, so temp, hum, temp gives
        // the columns temp, hum.
        if (std::find(keys.begin(), keys.end(), entry.key) == keys.end()) {
            keys.push_back(entry.key);
        }
    }
    return keys;
}

std::string readingCell(const Json::Value& reading)
{
    if (reading.isBool()) return reading.asBool() ? "true" : "false";
    // Must come before isNumeric(), which also holds for integers. A stored double without a
    // fraction counts as integral too, so 20.0 is written as 20; values above the signed 64-bit
    // range take the unsigned branch.
    if (reading.isIntegral())
        return reading.isInt64() ? std::to_string(reading.asInt64())
                                 : std::to_string(reading.asUInt64());
    // The plug-in reads a reading as a single-precision float: its shortest text replays as the
    // same float, where the stored double (289 x 0.1) would print 28.900000000000002.
    if (reading.isNumeric()) return standin::shortestFloatText(reading.asFloat());
    // Null, arrays and objects have no cell text and leave the cell empty.
    if (!reading.isString()) return "";
    std::string quoted = "\"";
    for (const char c : reading.asString())
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

ReadingsRecorder::ReadingsRecorder(const std::string& path, std::vector<std::string> keys)
    : path_(path), keys_(std::move(keys))
{
    const std::filesystem::path file(path);
    std::error_code error;
    // A bare file name has no parent and goes to the current folder; a folder that already exists
    // is no error.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        throw std::runtime_error("cannot make the folder of recording " + path + ": " +
                                 error.message());
    }
    // O_EXCL makes the file new and, with O_NOFOLLOW, follows no link that stands there.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        // O_EXCL gives EEXIST for a link as well as for a file. lstat looks at the link itself, so
        // a dangling one is recognised too.
        struct stat there {};
        if (errno == EEXIST && lstat(path.c_str(), &there) == 0 && S_ISLNK(there.st_mode)) {
            throw std::runtime_error("recording " + path +
                                     " is a symbolic link: korva-host writes no recording "
                                     "through one, which could lead outside the folder");
        }
        if (errno == EEXIST) {
            throw std::runtime_error("recording " + path +
                                     " exists: korva-host writes no recording over another");
        }
        throw std::runtime_error("cannot write recording " + path + ": " + std::strerror(errno));
    }
    std::string header = "time";
    for (const std::string& key : keys_) header += "," + csvHeaderCell(key);
    try {
        writeLine(header);
    } catch (...) {
        // No recording is begun: nothing is left that would block the next run.
        close(fd_);
        unlink(path_.c_str());
        throw;
    }
}

ReadingsRecorder::~ReadingsRecorder()
{
    close(fd_);
    // rows_ grows only after a row was written whole, so a recording whose first row failed is
    // removed as well.
    if (rows_ == 0) unlink(path_.c_str());
}

void ReadingsRecorder::writeLine(const std::string& line)
{
    const std::string whole = line + "\n";
    if (!writeAll(fd_, whole.data(), whole.size())) {
        // Kept at once, because ftruncate and lseek may change errno before the message is made.
        const int error = errno;
        // What was written of the line is cut off again, so the file ends with a whole row.
        if (ftruncate(fd_, static_cast<off_t>(size_)) == 0) {
            // ftruncate leaves the file offset where it was. If 30 bytes of a row got out after
            // 120 whole ones, the offset is 150, and without the seek a later row would follow a
            // gap of 30 zero bytes.
            lseek(fd_, static_cast<off_t>(size_), SEEK_SET);
        }
        throw std::runtime_error("cannot write recording " + path_ + ": " + std::strerror(error));
    }
    size_ += whole.size();
}

void ReadingsRecorder::roundEnded(const standin::RoundOutcome& outcome, const Json::Value& jsonData)
{
    std::string row = zonedTimeText(std::time(nullptr));
    for (const std::string& key : keys_) {
        // readKeys decides, not the JSON alone: the same JSON object serves round after round, so
        // a value in it may be from an earlier one. With temp1 read as 28.9 and hum1 not read, the
        // cells are "28.9," in a completed round and "28.9,nan" otherwise.
        const bool read = std::find(outcome.readKeys.begin(), outcome.readKeys.end(), key) !=
                          outcome.readKeys.end();
        row += ",";
        if (read && jsonData.isObject() && jsonData.isMember(key)) {
            row += readingCell(jsonData[key]);
        } else if (!outcome.completed) {
            row += "nan";
        }
    }
    writeLine(row);
    ++rows_;
}

}  // namespace korvahost
