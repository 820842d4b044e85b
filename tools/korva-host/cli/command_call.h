#pragma once
// What a command's entry function (cli/command_table.h) is handed: its arguments, every word of
// the command line but the command's name, in their order (options may stand before the name as
// well as after it). The entry reads them first, with read() and its syntax: its help, its option
// rows bound to its own options struct, what an argument that is not an option means to it, and
// the rules its options keep together. It does nothing else before read() returns true.
//
// read() is also how the program learns a command's syntax without running it (for `help
// COMMAND`, and to tell an option of another command from an unknown one): a call made only to
// describe the command keeps the syntax and returns false at once, as git's commands answer
// --git-completion-helper from their option rows.

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/korva-host/cli/command_table.h"
#include "tools/korva-host/cli/option_rows.h"
#include "tools/korva-host/cli/usage_error.h"

namespace korvahost {

// The parts of a command's help beside its options (cli/command_help.h puts them together).
struct CommandHelp {
    const char* usage;                 // "usage: korva-host NAME ..."
    const char* about;                 // what the command does
    const char* more = nullptr;        // after the options (run's commands on standard input)
    const char* exitStatus = nullptr;  // the last part
};

struct CommandSyntax {
    CommandHelp help;
    OptionRows options;  // in the order the help lists them
    // Takes an argument that is not an option ("-" alone is one: standard input), and throws
    // unexpectedArgument() for one the command does not take. None: the command takes none.
    std::function<void(const std::string&)> argument = nullptr;
    // After every argument is read: the rules the options keep together (UsageError).
    std::function<void()> check = nullptr;
};

// "unexpected argument "ARG"".
UsageError unexpectedArgument(const std::string& arg);

class CommandCall {
public:
    enum class Purpose { Run, Describe };

    CommandCall(const Tool& tool, const CommandRow& command, std::vector<std::string> args,
                Purpose purpose = Purpose::Run);
    // The rows of pluginOption() and clockOption() store into this call.
    CommandCall(const CommandCall&) = delete;
    CommandCall& operator=(const CommandCall&) = delete;

    // Reads the arguments in their order into the syntax's rows and argument, then runs its
    // check, then stops the clock where --clock says. True: the command is to run. False: the
    // call only describes the command, or -h or --help asked for the command's help, or -V or
    // --version for korva-host's version, which it printed; the entry returns 0 at once. Throws
    // UsageError for an unknown option ("unknown option --x"), one that goes with another
    // command only ("option --x does not go with this command", once the rest is read), a value
    // missing or refused, an unexpected argument and a broken rule.
    bool read(const CommandSyntax& syntax);

    // korva-host's own options, in the rows of each command that takes them.
    OptionRow pluginOption();  // --plugin PATH
    OptionRow clockOption();   // --clock TIME: stopped once the command line is read
    // The plug-in to load: --plugin's, else the default (hosting/default_paths.h).
    std::string pluginPath() const;

    const Tool& tool() const { return tool_; }
    // -h or --help after this asks for that command's help: help COMMAND --help is help COMMAND.
    void helpAbout(const CommandRow& command) { helpTopic_ = &command; }

    // What read() kept of a described command: its syntax without the rows' actions.
    const std::optional<CommandSyntax>& described() const { return described_; }

private:
    void takeOption(const CommandSyntax& syntax, std::size_t& at, std::string& misplaced);

    const Tool& tool_;
    const CommandRow& command_;
    std::vector<std::string> args_;
    Purpose purpose_;
    const CommandRow* helpTopic_;
    std::optional<CommandSyntax> described_;
    std::string plugin_;
    std::optional<std::time_t> clock_;
};

// The command's syntax, as its entry declares it.
CommandSyntax describe(const Tool& tool, const CommandRow& command);

// The row of that option in any command's syntax (its action left out), or nothing.
std::optional<OptionRow> anyCommandsOption(const Tool& tool, const std::string& name);

// A word of the command line that names an option: "-" alone is an argument.
bool isOption(const std::string& arg);

}  // namespace korvahost
