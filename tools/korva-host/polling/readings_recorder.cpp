#include "tools/korva-host/polling/readings_recorder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "host/standin/host_call.h"
#include "tools/korva-host/log/readable_log.h"

namespace korvahost {

namespace {

// A key as a CSV header cell: quoted when it holds a comma, a quote or blanks at its ends.
std::string csvText(const std::string& text)
{
    const bool plain = text.find_first_of(",\"") == std::string::npos && !text.empty() &&
                       text.front() != ' ' && text.back() != ' ';
    if (plain) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

std::string recordingPath(const std::string& dir, const std::string& name)
{
    return (std::filesystem::path(dir) / (name + ".csv")).string();
}

std::vector<std::string> registerKeys(const modbus::ModbusSettings& modbus)
{
    std::vector<std::string> keys;
    for (const modbus::RegisterEntry& entry : modbus.registers) {
        if (std::find(keys.begin(), keys.end(), entry.key) == keys.end()) {
            keys.push_back(entry.key);
        }
    }
    return keys;
}

std::string readingCell(const Json::Value& reading)
{
    if (reading.isBool()) return reading.asBool() ? "true" : "false";
    if (reading.isIntegral())
        return reading.isInt64() ? std::to_string(reading.asInt64())
                                 : std::to_string(reading.asUInt64());
    // The plug-in reads a reading as a single-precision float: its shortest text replays as the
    // same float, where the stored double (289 x 0.1) would print 28.900000000000002.
    if (reading.isNumeric()) return standin::shortestFloatText(reading.asFloat());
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
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        throw std::runtime_error("cannot make the folder of recording " + path + ": " +
                                 error.message());
    }
    if (std::filesystem::exists(file)) {
        throw std::runtime_error("recording " + path +
                                 " exists: korva-host writes no recording over another");
    }
    out_.open(path);
    if (!out_) throw std::runtime_error("cannot write recording " + path);
    out_ << "time";
    for (const std::string& key : keys_) out_ << "," << csvText(key);
    out_ << std::endl;
}

void ReadingsRecorder::roundEnded(const standin::RoundOutcome& outcome, const Json::Value& jsonData)
{
    out_ << localTimeText();
    for (const std::string& key : keys_) {
        const bool read = std::find(outcome.readKeys.begin(), outcome.readKeys.end(), key) !=
                          outcome.readKeys.end();
        out_ << ",";
        if (read && jsonData.isObject() && jsonData.isMember(key)) {
            out_ << readingCell(jsonData[key]);
        } else if (!outcome.completed) {
            out_ << "nan";
        }
    }
    out_ << std::endl;
    if (!out_) throw std::runtime_error("cannot write recording " + path_);
}

}  // namespace korvahost
