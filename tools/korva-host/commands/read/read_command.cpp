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

#include "modbus/modbus_line.h"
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

// One entry per value, side by side from the first address.
std::vector<modbus::RegisterEntry> entriesOf(const RegisterReadOptions& read)
{
    std::vector<modbus::RegisterEntry> entries;
    modbus::RegisterEntry entry;
    entry.table = read.table;
    entry.type = read.type;
    entry.wordOrder = read.wordOrder;
    entry.scale = read.scale;
    for (int i = 0; i < read.count; ++i) {
        entry.address = read.address + i * entry.words();
        entry.key = std::to_string(entry.address);
        entries.push_back(entry);
    }
    const int registers = read.count * entry.words();
    if (registers > modbus::kMaxRegistersPerRead) {
        throw std::runtime_error("read: " + std::to_string(read.count) + " values of " +
                                 std::to_string(entry.words()) + " registers are " +
                                 std::to_string(registers) +
                                 " registers; one request reads at most " +
                                 std::to_string(modbus::kMaxRegistersPerRead));
    }
    if (const std::string past = modbus::spanPastTheLastAddress(read.address, registers);
        !past.empty()) {
        throw std::runtime_error("read: " + past);
    }
    return entries;
}

std::string span(const modbus::RegisterEntry& entry)
{
    const int last = entry.address + entry.words() - 1;
    return std::string(modbus::tableName(entry.table)) + " " + std::to_string(entry.address) +
           (last > entry.address ? "-" + std::to_string(last) : "");
}

// Whole numbers as they are (a u32 beyond a float's 24 bits too); fractions as the shortest text
// of the single-precision float the plug-in would read (24.5, not 24.500000000000004).
std::string valueText(double value)
{
    if (std::floor(value) == value && std::fabs(value) < 9.0e15) {
        return std::to_string(static_cast<long long>(value));
    }
    return jsonFloat(static_cast<float>(value));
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
    request.table = registers.table;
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
        const std::uint16_t* own = words.data() + (entry->address - request.address);
        line(poll, span(*entry) + ": " + wordsText(own, entry->words()) + " = " +
                       valueText(modbus::decodeReading(*entry, request, words.data())));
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
