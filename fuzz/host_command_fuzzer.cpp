// The commands of korva-host run on standard input: any bytes through a descriptor, split into
// lines as they arrive, each parsed as a command. A line that is no command is refused with
// korvahost::CommandError; one that is parsed has what its kind needs, and a write's payload is
// its address and values as little-endian words.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_device.h"
#include "tools/korva-host/polling/command_input.h"
#include "tools/korva-host/polling/host_commands.h"

namespace {

// A descriptor that reads the input: a memory file, read to its end by one wait.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = InputDescriptor(data, size);
    korvahost::DescriptorCommands commands(fd);
    const std::vector<std::string> lines = commands.wait(0, 1);
    close(fd);

    std::string joined;
    for (const std::string& line : lines) {
        joined += line + "\n";
        try {
            if (const auto command = korvahost::parseHostCommand(line)) CheckCommand(*command);
        } catch (const korvahost::CommandError&) {
            // not a command: run says so and goes on
        }
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (joined != input && joined != input + "\n") {
        korvafuzz::Fault("the lines read are not the input");
    }
    return 0;
}
