#include "tools/korva-host/commands/read/read_command.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/standin/host_call.h"
#include "modbus/modbus_line.h"
#include "modbus/plausible_value.h"
#include "modbus/register_reads.h"
#include "modbus/register_span.h"
#include "tools/korva-host/commands/read/read_options.h"
#include "tools/korva-host/log/readable_log.h"
#include "tools/korva-host/polling/command_input.h"
#include "tools/korva-host/polling/device_line.h"
#include "tools/korva-host/polling/frame_tap.h"
#include "tools/korva-host/simulator/device_simulator.h"
#include "tools/korva-host/text/json_text.h"

namespace korvahost {

namespace {

std::string wordsText(const std::uint16_t* words, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "0x%04x", words[i]);
        text += (i ? " " : "") + std::string(word);
    }
    return text;
}

// One entry per value, side by side from the first address (readSyntax checked that they fit
// one request).
std::vector<modbus::RegisterEntry> entriesOf(const RegisterReadOptions& read)
{
    std::vector<modbus::RegisterEntry> entries;
    modbus::RegisterEntry entry = read.layout;
    for (int i = 0; i < read.count; ++i) {
        entry.address = read.address + i * entry.words();
        entry.key = std::to_string(entry.address);
        entries.push_back(entry);
    }
    return entries;
}

// "holding 0-1", "holding 4 bit 3", "coil 7".
std::string span(const modbus::RegisterEntry& entry)
{
    const int last = entry.address + entry.words() - 1;
    return std::string(modbus::tableName(entry.table)) + " " + std::to_string(entry.address) +
           (last > entry.address ? "-" + std::to_string(last) : "") +
           (entry.bit >= 0 ? " bit " + std::to_string(entry.bit) : "");
}

// A float as %g writes its shortest digits: in exponent form unless they reach the units
// (230.5, -2.0161397e+16), so that no float reads like an exact integer it is not.
std::string floatText(const modbus::RegisterEntry& entry, double value)
{
    return standin::shortestGText(value, entry.type == modbus::RegisterType::F32);
}

// An integer type's value: unscaled, exactly as its registers give it (a u64 beyond a double's
// 53 bits too); scaled, a whole number as it is and a fraction as the shortest text of the
// single-precision float the plug-in would read (24.5, not 24.500000000000004).
std::string integerText(const modbus::RegisterEntry& entry, const std::uint16_t* own, double value)
{
    if (entry.scale == 1.0) {
        const std::uint64_t bits =
            modbus::orderedValue(own, modbus::typeWords(entry.type), entry.byteOrder);
        switch (entry.type) {
            case modbus::RegisterType::S16:
            case modbus::RegisterType::S32:
                return std::to_string(static_cast<long long>(value));  // a double holds them
            case modbus::RegisterType::S64:
                return std::to_string(static_cast<std::int64_t>(bits));
            default:
                return std::to_string(bits);
        }
    }
    if (std::floor(value) == value && std::fabs(value) < 9.0e15) {
        return std::to_string(static_cast<long long>(value));
    }
    return jsonFloat(static_cast<float>(value));
}

// For a value that cannot be right, the orders that would give a plausible one.
std::string doubtText(const modbus::RegisterEntry& entry, const std::uint16_t* own)
{
    if (modbus::doubtAbout(entry.type, modbus::decodeRaw(entry, own)) == modbus::Doubt::None) {
        return "";
    }
    std::string orders;
    for (const auto& [order, value] : modbus::plausibleOrders(entry, own)) {
        orders += (orders.empty() ? "" : ", ") +
                  modbus::byteOrderName(order, modbus::typeWords(entry.type)) + " gives " +
                  floatText(entry, value);
    }
    return orders.empty() ? " (cannot be right in any byte order)"
                          : " (cannot be right: byte order " + orders + ")";
}

// One value: its place, its raw words and what they decode to.
std::string valueLine(const modbus::RegisterEntry& entry, const std::uint16_t* own)
{
    const double value = modbus::decodeRaw(entry, own) * entry.scale;
    if (modbus::isBitTable(entry.table)) {
        return span(entry) + ": " + (own[0] != 0 ? "true" : "false");
    }
    const std::string words = wordsText(own, entry.words()) + " = ";
    if (entry.isBit()) {
        return span(entry) + ": " + words + (modbus::decodeRaw(entry, own) != 0 ? "true" : "false");
    }
    if (modbus::isFloatType(entry.type)) {
        return span(entry) + ": " + words + floatText(entry, value) + doubtText(entry, own);
    }
    return span(entry) + ": " + words + integerText(entry, own, value) + doubtText(entry, own);
}

// Prints the frames of the tap, if any, then the line.
class ReadLog {
public:
    explicit ReadLog(FrameTap* tap) : tap_(tap) {}
    void operator()(int poll, const std::string& text) const
    {
        showFrames(poll);
        std::cout << localTimeText() << " poll " << poll << ": " << text << std::endl;
    }
    void showFrames(int poll) const
    {
        if (tap_ == nullptr) return;
        for (const LineFrame& frame : tap_->take()) {
            std::cout << frameTime(frame) << " poll " << poll << ": " << frameText(frame)
                      << std::endl;
        }
    }

private:
    FrameTap* tap_;
};

// One request for every entry: they lie side by side from the first address.
modbus::ReadRequest requestFor(const std::vector<modbus::RegisterEntry>& entries,
                               const RegisterReadOptions& registers)
{
    modbus::ReadRequest request;
    request.table = registers.layout.table;
    request.address = registers.address;
    request.count = registers.count * entries.front().words();
    for (const auto& entry : entries) request.entries.push_back(&entry);
    return request;
}

// The line to the device of --serial, or to the simulator, which is started for it.
modbus::LineOptions lineFor(const ReadOptions& options, std::optional<DeviceSimulator>& simulator)
{
    if (options.simulate) simulator.emplace();
    // As in run, but without settings: what the command line leaves out is the default. On a
    // serial device a reply takes its wire time, so one too early for its request is known as
    // another's; the simulated device here, unpaced, and a pseudo-terminal carry it at once.
    DeviceLine given;
    given.serial = simulator ? simulator->devicePath() : options.serialDevice;
    given.baud = options.baud;
    given.parity = options.parity;
    given.stopBits = options.stopBits;
    given.slave = options.slave;
    return lineOptionsFor(modbus::ModbusSettings{}, given);
}

// What one poll read: each value, or why nothing came.
void showPoll(const ReadLog& line, int poll, const modbus::ReadReply& reply,
              const modbus::ReadRequest& request, const std::vector<std::uint16_t>& words)
{
    if (!reply.answered()) {
        line(poll,
             request.describe().substr(0, request.describe().find(" (")) + ": " + reply.error);
        return;
    }
    for (const modbus::RegisterEntry* entry : request.entries) {
        line(poll, valueLine(*entry, words.data() + (entry->address - request.address)));
    }
}

// Waits the interval between polls; Ctrl-C ends the wait at once.
void waitInterval(int intervalMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs);
    while (!stopRequested() && std::chrono::steady_clock::now() < until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        ::poll(nullptr, 0, static_cast<int>(std::max<long long>(left.count(), 0)));
    }
}

// Polls options.registers on the line of --serial or --simulate (with --slave, --baud,
// --parity, --stop-bits, --rounds, --interval and --frames). Throws std::runtime_error for a line
// that cannot be used. Returns 0, or kNothingRead.
int readRegisters(const ReadOptions& options)
{
    const std::vector<modbus::RegisterEntry> entries = entriesOf(options.registers);
    const modbus::ReadRequest request = requestFor(entries, options.registers);
    StopOnSignal stopOnSignal;  // before the port is opened, so that a signal closes it
    std::optional<DeviceSimulator> simulator;
    modbus::LineOptions lineOptions = lineFor(options, simulator);
    std::optional<FrameTap> tap;
    if (options.frames) {
        tap.emplace(lineOptions);
        lineOptions.device = tap->hostPath();
    }
    const ReadLog line(tap ? &*tap : nullptr);
    modbus::ModbusLine modbusLine(lineOptions);
    int answered = 0;
    int polls = 0;
    std::vector<std::uint16_t> words(static_cast<std::size_t>(request.count));
    for (int poll = 1; !options.rounds || poll <= *options.rounds; ++poll) {
        if (stopRequested()) break;
        ++polls;
        const modbus::ReadReply reply =
            modbusLine.read(request.table, request.address, request.count, words.data());
        for (const std::string& notice : modbusLine.takeNotices()) line(poll, notice);
        showPoll(line, poll, reply, request, words);
        if (reply.answered()) ++answered;
        if (options.rounds && poll == *options.rounds) break;
        waitInterval(options.intervalMs);
    }
    line.showFrames(polls);
    std::cout << localTimeText() << " summary: " << polls << (polls == 1 ? " poll, " : " polls, ")
              << answered << " answered, " << polls - answered << " failed" << std::endl;
    return answered > 0 ? 0 : kNothingRead;
}

}  // namespace

int readCommand(CommandCall& call)
{
    ReadOptions options;
    if (!call.read(readSyntax(options, call))) return 0;
    return readRegisters(options);
}

}  // namespace korvahost
