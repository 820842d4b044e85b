/*
 * Prints the help of the one command named, or the overview of all commands when none is. The name
 * is looked up while the command line is being read, and the text is chosen only afterwards.
 */
#include "tools/korva-host/commands/help/help_command.h"

#include <iostream>

#include "tools/korva-host/cli/command_help.h"

namespace korvahost {

namespace {

constexpr CommandHelp kHelp{
    R"(usage: korva-host help [COMMAND]
       korva-host COMMAND --help
       korva-host --version
)",
    R"(A command's help gives its options and exit status. The manual page
korva-host(1) says the same at more length. --version (or -V) prints the
version of korva-host, which is that of the packages.
)"};

}  // namespace

int helpCommand(CommandCall& call)
{
    const CommandRow* topic = nullptr;
    // Called for a bare argument. topic stays null until a name is taken, so in `help read demo`
    // the second name is refused. It points into the tool's own command table and owns nothing.
    const auto argument = [&call, &topic](const std::string& name) {
        if (topic != nullptr) throw unexpectedArgument(name);
        topic = &call.tool().commands.named(name);
        call.helpAbout(*topic);
    };
    if (!call.read({kHelp, {}, argument})) return 0;
    std::cout << (topic != nullptr ? commandHelpText(call.tool(), *topic)
                                   : overviewText(call.tool().commands));
    return 0;
}

}  // namespace korvahost
