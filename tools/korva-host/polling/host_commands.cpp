/*
 * Turns a line of text into a command, and a write command into its payload bytes.
 * parseHostCommand splits its line at whitespace and picks the form by the first word and the
 * number of words, while parseSiteCommand takes two words and hands the rest of the line to the
 * simulator's fault parser. Both give nothing for a blank line and throw CommandError for one they
 * refuse. writePayload relies on those checks and narrows the address without looking at its range
 * again.
 */
#include "tools/korva-host/polling/host_commands.h"

#include <sstream>

#include "modbus/register_span.h"
#include "tools/korva-host/cli/option_rows.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

// One write request holds at most 123 registers (function 16).
constexpr std::size_t kMaxWriteValues = 123;

const char* const kForms = "write ADDR VALUE, write ADDR V1,V2,..., status, json or fault NAME";

// An integer as every one korva-host reads (cli/option_rows.h).
std::uint16_t wordFrom(const std::string& text)
{
    // The value is compared as a long long before it is narrowed: 65536 is refused here, where the
    // cast alone would make it 0.
    const std::optional<long long> value = decimalInteger(text);
    if (!value || *value < 0 || *value > 0xffff) {
        throw CommandError(quoted(text) + " is not an integer from 0 to 65535" + integerHint(text));
    }
    return static_cast<std::uint16_t>(*value);
}

}  // namespace

std::optional<HostCommand> parseHostCommand(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    if (words.empty()) {
        return std::nullopt;
    }
    HostCommand command;
    const std::string& name = words[0];
    if ((name == "status" || name == "json") && words.size() == 1) {
        command.kind = name == "status" ? HostCommand::Status : HostCommand::Json;
    } else if (name == "fault" && words.size() == 2) {
        command.kind = HostCommand::Fault;
        command.faultName = words[1];
    } else if (name == "write" && words.size() == 3) {
        command.kind = HostCommand::Write;
        command.address = wordFrom(words[1]);
        // The comma alone decides this: "5," holds one value yet counts as several registers,
        // because getline yields nothing after a trailing comma.
        command.severalRegisters = words[2].find(',') != std::string::npos;
        std::istringstream values(words[2]);
        for (std::string value; std::getline(values, value, ',');) {
            command.values.push_back(wordFrom(value));
        }
        if (command.values.empty() || command.values.size() > kMaxWriteValues) {
            throw CommandError("a write takes 1 to " + std::to_string(kMaxWriteValues) + " values");
        }
        // Refused as read refuses the same span: the device would be asked for registers its
        // table does not have.
        if (const std::string past = modbus::spanPastTheLastAddress(
                command.address, static_cast<int>(command.values.size()));
            !past.empty()) {
            throw CommandError("write: " + past);
        }
    } else {
        throw CommandError("cannot run " + quoted(line) + ": the commands are " + kForms);
    }
    return command;
}

std::optional<SiteFaultCommand> parseSiteCommand(const std::string& line)
{
    std::istringstream in(line);
    std::string name;
    std::string device;
    if (!(in >> name)) return std::nullopt;
    if (name != "fault" || !(in >> device)) {
        throw CommandError("cannot run " + quoted(line) +
                           ": a site takes one command, fault DEVICE FAULT (" +
                           simulated::unitFaultForms() + ")");
    }
    std::string fault;
    // std::ws drops the blanks before the fault, then getline takes the rest of the line, so a
    // fault of several words stays whole. With no text left, fault stays empty and unitFaultFrom
    // decides.
    std::getline(in >> std::ws, fault);
    try {
        return SiteFaultCommand{device, simulated::unitFaultFrom(fault)};
    } catch (const std::invalid_argument& e) {
        throw CommandError("cannot run " + quoted(line) + ": " + quoted(fault) + " " + e.what());
    }
}

std::string writePayload(const HostCommand& command)
{
    std::string payload;
    // Low byte first: address 10 with the value 300 (0x012c) gives 0a 00 2c 01.
    auto append = [&payload](std::uint16_t word) {
        payload.push_back(static_cast<char>(word & 0xff));
        payload.push_back(static_cast<char>(word >> 8));
    };
    append(static_cast<std::uint16_t>(command.address));
    for (const std::uint16_t value : command.values) {
        append(value);
    }
    return payload;
}

}  // namespace korvahost
