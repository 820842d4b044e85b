// The commands of korva-host run on standard input: any bytes through a descriptor, split into
// lines as they arrive, each parsed as a command. The lines read are the input's non-blank lines,
// up to the first that holds a NUL byte or passes kMaxCommandLineBytes, where the reader throws
// ScriptError. A line that is no command is refused with korvahost::CommandError; one that is
// parsed has what its kind needs, and a write's payload is its address and values as
// little-endian words.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "tools/korva-host/io/bounded_input.h"
#include "tools/korva-host/polling/command_input.h"
#include "tools/korva-host/polling/host_commands.h"
#include "tools/korva-host/steps/step_source.h"

namespace {

// A descriptor that reads the input: a memory file.
int InputDescriptor(const std::uint8_t* data, std::size_t size)
{
    const int fd = memfd_create("commands", 0);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET)) {
        korvafuzz::Fault("cannot make the input descriptor");
    }
    return fd;
}

void CheckCommand(const korvahost::HostCommand& command)
{
    using korvahost::HostCommand;
    if (command.kind == HostCommand::Write) {
        const std::string payload = korvahost::writePayload(command);
        if (command.values.empty() || command.values.size() > 123 ||
            payload.size() != 2 * (command.values.size() + 1) ||
            static_cast<std::uint8_t>(payload[0]) != (command.address & 0xff) ||
            static_cast<std::uint8_t>(payload[1]) != (command.address >> 8) ||
            (!command.severalRegisters && command.values.size() != 1)) {
            korvafuzz::Fault("a write was parsed with an unusable address or values");
        }
    } else if (command.kind == HostCommand::Fault && command.faultName.empty()) {
        korvafuzz::Fault("a fault was parsed without its name");
    }
}

// What the reader must give for the input: its non-blank lines, and whether it stops at a line
// that is no command line.
struct ExpectedLines {
    std::vector<std::string> lines;
    bool refused = false;
};

ExpectedLines expectedLines(const std::string& input)
{
    ExpectedLines expected;
    std::string::size_type start = 0;
    while (start < input.size()) {
        const auto end = input.find('\n', start);
        const std::string line =
            input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.size() > korvahost::kMaxCommandLineBytes || line.find('\0') != std::string::npos) {
            expected.refused = true;
            return expected;
        }
        if (line.find_first_not_of(" \t\r") != std::string::npos) expected.lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const int fd = InputDescriptor(data, size);
    korvahost::DescriptorCommands commands(fd);
    std::vector<std::string> lines;
    bool refused = false;
    try {
        // Each wait reads at least once until the end; two more take the unfinished last line.
        int afterEnd = 0;
        while (afterEnd < 2) {
            for (std::string& line : commands.wait(0, 1)) lines.push_back(std::move(line));
            if (lseek(fd, 0, SEEK_CUR) == static_cast<off_t>(size)) ++afterEnd;
        }
    } catch (const korvahost::ScriptError&) {
        refused = true;
    }
    close(fd);

    for (const std::string& line : lines) {
        try {
            if (const auto command = korvahost::parseHostCommand(line)) CheckCommand(*command);
        } catch (const korvahost::CommandError&) {
            // not a command: run says so and goes on
        }
    }
    const ExpectedLines expected = expectedLines(input);
    if (refused != expected.refused) {
        korvafuzz::Fault(refused ? "a line was refused that is a command line"
                                 : "a line with a NUL byte or past the limit was read");
    }
    // Lines taken in the same read as a refused line go with it: only a prefix is kept then.
    const bool prefix = lines.size() <= expected.lines.size() &&
                        std::equal(lines.begin(), lines.end(), expected.lines.begin());
    if (refused ? !prefix : lines != expected.lines) {
        korvafuzz::Fault("the lines read are not the input's non-blank lines");
    }
    return 0;
}
