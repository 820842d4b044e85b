/*
 * Condenses what a line counted for one slave into figures, writes them as JSON text and reads
 * that text back. requestHealth copies the counts of the slave's requests and names each through
 * the device's map; lineHealthText lays out a DeviceLineHealth member by member, and
 * readLineHealth rebuilds one from a file through HealthReader, which refuses a missing member or
 * one of the wrong type. Writer and reader each spell out the member names, so a name changed on
 * one side must change on the other.
 */
#include "tools/korva-host/polling/line_health.h"

#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <json/reader.h>
#include <json/writer.h>

#include "modbus/register_reads.h"
#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/text/json_text.h"

namespace korvahost {

namespace {

// Far above a site's device: some hundred bytes a request.
constexpr std::size_t kMaxLineHealthBytes = 4 << 20;

// The table a read function reads; writes name the holding registers they write.
std::optional<modbus::RegisterTable> tableRead(int function)
{
    switch (function) {
        case 1:
            return modbus::RegisterTable::Coil;
        case 2:
            return modbus::RegisterTable::Discrete;
        case 3:
            return modbus::RegisterTable::Holding;
        case 4:
            return modbus::RegisterTable::Input;
        default:
            return std::nullopt;
    }
}

// "holding 0-1 (temp1, hum1)" as the log names a read; "write holding 10 (setpoint)".
std::string requestName(const modbus::RequestKey& key, const modbus::ModbusSettings& map)
{
    const auto table = tableRead(key.function);
    // A write matches no read table and falls back to the holding registers, which is where its
    // entries are looked up below.
    modbus::ReadRequest read{
        table.value_or(modbus::RegisterTable::Holding), key.address, key.count, {}};
    for (const modbus::RegisterEntry& entry : map.registers) {
        // An entry counts only when the request covers all its words. For a request of 2 registers
        // from address 0, a two-word entry at address 1 ends at 3, past 2, and is left out.
        if (entry.table == read.table && entry.address >= key.address &&
            entry.address + entry.words() <= key.address + key.count) {
            // A pointer into map.registers, not a copy: read lives only until its text is made,
            // while map is still there.
            read.entries.push_back(&entry);
        }
    }
    return (table ? "" : "write ") + read.describe();
}

Json::Value figuresJson(const TimeFigures& figures)
{
    Json::Value value(Json::objectValue);
    value["count"] = Json::UInt64(figures.count);
    value["median"] = figures.median;
    value["p95"] = figures.p95;
    value["worst"] = figures.worst;
    return value;
}

Json::Value requestJson(const RequestHealth& request)
{
    Json::Value value(Json::objectValue);
    value["request"] = request.request;
    value["sent"] = Json::Int64(request.sent);
    value["answered"] = Json::Int64(request.answered);
    value["exceptions"] = Json::Int64(request.exceptions);
    value["timeouts"] = Json::Int64(request.timeouts);
    value["late"] = Json::Int64(request.late);
    value["outOfStep"] = Json::Int64(request.outOfStep);
    // A reference to the member just stored, so the loop fills the object inside value and not a
    // copy.
    Json::Value& damaged = value["damaged"] = Json::Value(Json::objectValue);
    // One member per damage kind, zeros included, since the reader asks for every kind by the same
    // damageName. A kind added to the enum therefore makes files written before it unreadable.
    for (std::size_t kind = 0; kind < modbus::kDamageKinds; ++kind) {
        damaged[modbus::damageName(static_cast<modbus::Damage>(kind))] =
            Json::Int64(request.damaged[kind]);
    }
    value["replyMs"] = figuresJson(request.replyMs);
    return value;
}

// Reading the file back: each member of the type it is written with, or a message naming it.
class HealthReader {
public:
    explicit HealthReader(std::string path) : path_(std::move(path)) {}

    // The other readers of this class all come through here. The isObject test goes first because
    // jsoncpp's find may only be called on an object or null, so a root that is an array ends in
    // the same message as a missing member. The passed member function tests the type before the
    // caller converts the value, as a conversion that fails would throw without naming the file.
    const Json::Value& member(const Json::Value& object, const char* name,
                              bool (Json::Value::*is)() const) const
    {
        const Json::Value* found =
            object.isObject() ? object.find(name, name + std::strlen(name)) : nullptr;
        if (found == nullptr || !(found->*is)()) {
            throw std::runtime_error("cannot read line health " + path_ + ": no member \"" +
                                     std::string(name) + "\" of its kind");
        }
        return *found;
    }
    long count(const Json::Value& object, const char* name) const
    {
        // isIntegral goes by the value and not by how it is written, so 2.0 passes as 2 and 2.5 is
        // refused.
        return static_cast<long>(member(object, name, &Json::Value::isIntegral).asInt64());
    }
    double number(const Json::Value& object, const char* name) const
    {
        return member(object, name, &Json::Value::isNumeric).asDouble();
    }
    std::string text(const Json::Value& object, const char* name) const
    {
        return member(object, name, &Json::Value::isString).asString();
    }
    TimeFigures figures(const Json::Value& object, const char* name) const
    {
        const Json::Value& value = member(object, name, &Json::Value::isObject);
        return TimeFigures{static_cast<std::uint64_t>(count(value, "count")),
                           number(value, "median"), number(value, "p95"), number(value, "worst")};
    }
    RequestHealth request(const Json::Value& value) const
    {
        RequestHealth request;
        request.request = text(value, "request");
        request.sent = count(value, "sent");
        request.answered = count(value, "answered");
        request.exceptions = count(value, "exceptions");
        request.timeouts = count(value, "timeouts");
        request.late = count(value, "late");
        request.outOfStep = count(value, "outOfStep");
        const Json::Value& damaged = member(value, "damaged", &Json::Value::isObject);
        for (std::size_t kind = 0; kind < modbus::kDamageKinds; ++kind) {
            request.damaged[kind] =
                count(damaged, modbus::damageName(static_cast<modbus::Damage>(kind)));
        }
        request.replyMs = figures(value, "replyMs");
        return request;
    }

private:
    std::string path_;
};

}  // namespace

TimeFigures figuresOf(const modbus::TimeSamples& samples)
{
    return TimeFigures{samples.count(), samples.median(), samples.percentile95(), samples.worst()};
}

long RequestHealth::damagedTotal() const
{
    // The 0L makes the sum run in long; a plain 0 would add up in int.
    return std::accumulate(damaged.begin(), damaged.end(), 0L);
}

std::string lineHealthPath(const std::string& dir, const std::string& name)
{
    // "recs" and "recs/" both give recs/NAME.line.json, and an empty dir gives NAME.line.json in
    // the working directory.
    return (dir.empty() || dir.back() == '/' ? dir : dir + "/") + name + ".line.json";
}

std::vector<RequestHealth> requestHealth(const modbus::LineCounts& counts, int slave,
                                         const modbus::ModbusSettings& map, bool& turnaroundKnown)
{
    std::vector<RequestHealth> requests;
    for (const auto& [key, met] : counts.requests()) {
        // The counts cover the whole line, so requests to other slaves can be among them.
        if (key.slave != slave) continue;
        RequestHealth request;
        request.request = requestName(key, map);
        request.sent = met.sent;
        request.answered = met.answered;
        request.exceptions = met.exceptions;
        request.timeouts = met.timeouts;
        request.late = met.late;
        request.outOfStep = met.outOfStep;
        request.damaged = met.damaged;
        request.replyMs = figuresOf(met.replyMs);
        // Only an answered request says whether the turnaround is known. With several answered the
        // last one decides, and with none the caller's value stays as it was.
        if (met.answered > 0) turnaroundKnown = met.turnaroundKnown;
        requests.push_back(request);
    }
    return requests;
}

std::string lineHealthText(const DeviceLineHealth& health)
{
    Json::Value root(Json::objectValue);
    root["device"] = health.device;
    root["line"] = health.line;
    root["link"] = health.link;
    root["slave"] = health.slave;
    root["timeoutMs"] = health.timeoutMs;
    root["intervalMs"] = health.intervalMs;
    root["wireMs"] = health.wireMs;
    root["lineWireMs"] = health.lineWireMs;
    Json::Value& devices = root["lineDevices"] = Json::Value(Json::arrayValue);
    for (const std::string& name : health.lineDevices) devices.append(name);
    root["rounds"] = Json::Int64(health.rounds);
    root["completed"] = Json::Int64(health.completed);
    root["lineRoundMs"] = figuresJson(health.lineRoundMs);
    root["turnaroundKnown"] = health.turnaroundKnown;
    Json::Value& requests = root["requests"] = Json::Value(Json::arrayValue);
    for (const RequestHealth& request : health.requests) requests.append(requestJson(request));
    root["noise"] = Json::Int64(health.noise);
    root["unexplained"] = Json::Int64(health.unexplained);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    // Times to the microsecond, not to 17 digits.
    writer["precision"] = 3;
    // "decimal" makes the 3 count digits after the point, so 1234.5678 is written as 1234.568.
    // Taken as significant digits, jsoncpp's default, it would shrink to 1.23e+03.
    writer["precisionType"] = "decimal";
    return Json::writeString(writer, root) + "\n";
}

DeviceLineHealth readLineHealth(const std::string& path)
{
    const std::string text = readRegularFile("line health", path, kMaxLineHealthBytes);
    Json::Value root;
    std::string problem;
    if (!parseJsonText(Json::CharReaderBuilder(), text, root, problem)) {
        throw std::runtime_error("cannot read line health " + path + ": " + problem);
    }
    // The path goes along only for the messages. From here a member that is absent or of another
    // type throws, so no half-filled health is returned.
    const HealthReader read(path);
    DeviceLineHealth health;
    health.device = read.text(root, "device");
    health.line = read.text(root, "line");
    health.link = read.text(root, "link");
    health.slave = static_cast<int>(read.count(root, "slave"));
    health.timeoutMs = static_cast<int>(read.count(root, "timeoutMs"));
    health.intervalMs = static_cast<int>(read.count(root, "intervalMs"));
    health.wireMs = read.number(root, "wireMs");
    health.lineWireMs = read.number(root, "lineWireMs");
    // An entry that is not a string is kept as an empty name, where the members above would throw,
    // so the list keeps its length.
    for (const Json::Value& name : read.member(root, "lineDevices", &Json::Value::isArray)) {
        health.lineDevices.push_back(name.isString() ? name.asString() : "");
    }
    health.rounds = read.count(root, "rounds");
    health.completed = read.count(root, "completed");
    health.lineRoundMs = read.figures(root, "lineRoundMs");
    health.turnaroundKnown = read.member(root, "turnaroundKnown", &Json::Value::isBool).asBool();
    for (const Json::Value& request : read.member(root, "requests", &Json::Value::isArray)) {
        health.requests.push_back(read.request(request));
    }
    health.noise = read.count(root, "noise");
    health.unexplained = read.count(root, "unexplained");
    return health;
}

}  // namespace korvahost
