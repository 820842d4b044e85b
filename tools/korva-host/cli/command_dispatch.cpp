/*
 * Turns the program's words into one command call and its outcome into an exit status. commandOf()
 * finds and removes the command's name, and the words left, options before the name included, go
 * in their order to a CommandCall for the entry to read. Normal returns pass through the checked
 * standard output, while exceptions are reported on standard error and mapped to a status here.
 */
#include "tools/korva-host/cli/command_dispatch.h"

#include <iostream>

#include "host/standin/plugin_library.h"
#include "tools/korva-host/cli/command_call.h"
#include "tools/korva-host/cli/command_help.h"
#include "tools/korva-host/io/checked_stdout.h"
#include "tools/korva-host/steps/step_source.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

// The command the words name, and the words without its name; nullptr when -h or -V came
// first, whose answer is printed. The options before the name are only skipped here, with
// their values: the command reads them.
const CommandRow* commandOf(const Tool& tool, std::vector<std::string>& args)
{
    // With an option, its value, "run" and "x", the option moves the index from 0 to 1, the loop
    // goes on to 2 and finds "run"; the option, its value and "x" remain.
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& arg = args[at];
        if (arg == "-h" || arg == "--help") {
            std::cout << overviewText(tool.commands);
            return nullptr;
        }
        if (arg == "-V" || arg == "--version") {
            std::cout << "korva-host " << tool.version << '\n';
            return nullptr;
        }
        if (!isOption(arg)) {
            // Looked up before the erase, which invalidates arg. The returned pointer is to a row
            // of the tool's table, so it outlasts the words.
            const CommandRow& command = tool.commands.named(arg);
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(at));
            return &command;
        }
        // Any command's option is accepted at this point because the command is not known yet;
        // whether it belongs is settled when the command reads its words.
        const std::optional<OptionRow> option = anyCommandsOption(tool, arg);
        if (!option) throw UsageError("unknown option " + arg);
        if (option->takesValue()) {
            if (at + 1 >= args.size()) throw UsageError(arg + " needs a value");
            ++at;
        }
    }
    throw UsageError("no command given");
}

}  // namespace

int runCommandLine(const Tool& tool, const std::vector<std::string>& args)
{
    CheckedStdout output;
    // Declared outside the try so that the handlers can use the command's own notDone; it is still
    // null when the failure came before a command was found.
    const CommandRow* command = nullptr;
    try {
        std::vector<std::string> rest = args;
        command = commandOf(tool, rest);
        // Help or version was printed; the status still depends on that output having been
        // written.
        if (command == nullptr) return output.checked(0);
        CommandCall call(tool, *command, std::move(rest));
        return output.checked(command->entry(call));
    } catch (const UsageError& e) {
        std::cerr << "korva-host: " << readableText(e.what())
                  << " (korva-host help shows the usage)" << std::endl;
        return 2;
    } catch (const ScriptError& e) {
        std::cerr << "korva-host: " << readableText(e.what()) << std::endl;
        return 2;
    } catch (const standin::PluginLoadError& e) {
        std::cerr << "korva-host: " << readableText(e.what())
                  << " (--plugin PATH names the plug-in to load; the package korva-f installs it)"
                  << std::endl;
        return command != nullptr ? command->notDone : kNotDone;
    } catch (const std::exception& e) {
        // Must stay the last handler, since it would also catch the more specific exceptions
        // above. The logic_error from describe() ends here.
        std::cerr << "korva-host: " << readableText(e.what()) << std::endl;
        return command != nullptr ? command->notDone : kNotDone;
    }
}

}  // namespace korvahost
