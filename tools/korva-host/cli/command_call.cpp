/*
 * Reads the words of one command against the syntax its entry hands to read(). The same entry also
 * serves to describe the command: describe() calls it with no arguments and takes the syntax that
 * read() kept. anyCommandsOption() does this command by command, which lets takeOption() tell a
 * misplaced option from an unknown one. This works only while an entry does nothing before read()
 * and leaves at once when it returns false.
 */
#include "tools/korva-host/cli/command_call.h"

#include <iostream>
#include <stdexcept>
#include <utility>

#include "tools/korva-host/cli/command_help.h"
#include "tools/korva-host/hosting/default_paths.h"
#include "tools/korva-host/hosting/host_clock.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

// Throws rather than returning nothing, so the reference is always a row of this table.
const CommandRow& CommandTable::named(const std::string& name) const
{
    for (const CommandRow& row : *this) {
        if (name == row.name) return row;
    }
    throw UsageError("unknown command " + quoted(name));
}

UsageError unexpectedArgument(const std::string& arg)
{
    return UsageError("unexpected argument " + quoted(arg));
}

bool isOption(const std::string& arg)
{
    // The size test keeps "-" and the empty word as arguments; a word such as "-5" counts as an
    // option.
    return arg.size() > 1 && arg[0] == '-';
}

CommandCall::CommandCall(const Tool& tool, const CommandRow& command, std::vector<std::string> args,
                         Purpose purpose)
    : tool_(tool),
      command_(command),
      args_(std::move(args)),
      purpose_(purpose),
      helpTopic_(&command)
{
}

bool CommandCall::read(const CommandSyntax& syntax)
{
    if (purpose_ == Purpose::Describe) {
        // The rows' actions store into the entry's own options, which end with this call.
        described_ = syntax;
        // The kept syntax outlives the entry's locals, so actions bound to them must not remain
        // callable. Names, values and help texts stay, which is all that help and option lookup
        // need.
        for (OptionRow& row : described_->options) row.take = nullptr;
        described_->argument = nullptr;
        described_->check = nullptr;
        return false;
    }
    std::string misplaced;  // the first option that goes with another command only
    for (std::size_t at = 0; at < args_.size(); ++at) {
        const std::string& arg = args_[at];
        if (arg == "-h" || arg == "--help") {
            // Help is answered where it stands: an unknown option before it throws first, while a
            // misplaced one before it is only noted and does not prevent the help. The topic is
            // compared by address; for the command itself the syntax is already at hand, for
            // another one it has to be described.
            std::cout << (helpTopic_ == &command_ ? commandHelpText(command_.summary, syntax)
                                                  : commandHelpText(tool_, *helpTopic_));
            return false;
        }
        if (arg == "-V" || arg == "--version") {
            std::cout << "korva-host " << tool_.version << '\n';
            return false;
        }
        if (isOption(arg)) {
            takeOption(syntax, at, misplaced);
        } else if (syntax.argument) {
            syntax.argument(arg);
        } else {
            throw unexpectedArgument(arg);
        }
    }
    // Thrown only after the loop, so an unknown option or a refused value further on is reported
    // instead.
    if (!misplaced.empty()) {
        throw UsageError("option " + misplaced + " does not go with this command");
    }
    // The check runs before the clock is fixed, so a broken rule leaves the clock untouched.
    if (syntax.check) syntax.check();
    if (clock_) fixClock(*clock_);
    return true;
}

// The option at `at`, and its value after it if it takes one. An option of another command is
// noted in `misplaced` (its value skipped), so that what else is wrong is said first.
void CommandCall::takeOption(const CommandSyntax& syntax, std::size_t& at, std::string& misplaced)
{
    const std::string& arg = args_[at];
    const OptionRow* own = findOption(syntax.options, arg);
    std::optional<OptionRow> other;
    if (own == nullptr) {
        // Searched only when the command has no such row itself, since the search runs the entries
        // of other commands.
        other = anyCommandsOption(tool_, arg);
        if (!other) throw UsageError("unknown option " + arg);
        if (misplaced.empty()) misplaced = arg;
    }
    std::string value;
    if ((own != nullptr ? *own : *other).takesValue()) {
        if (at + 1 >= args_.size()) throw UsageError(arg + " needs a value");
        // Advances the caller's index too, so read() does not see the value as a word of its own:
        // an option at 0 with its value at 1 leaves at = 1, and the loop goes on at 2. The next
        // word is taken whatever it looks like, even "--help".
        value = args_[++at];
    }
    // A row from another command has no action to call; its value is dropped.
    if (own != nullptr) own->take(value);
}

OptionRow CommandCall::pluginOption()
{
    return text("--plugin", "PATH", plugin_,
                "the plug-in to load (default: korva_f.so beside the\n"
                "program, else the installed one)");
}

OptionRow CommandCall::clockOption()
{
    return {"--clock", "TIME", "stops the clock at the local time \"YYYY-MM-DD HH:MM:SS\"",
            [this](const std::string& value) {
                try {
                    // Only remembered here; read() fixes the clock once everything else has been
                    // accepted.
                    clock_ = localTimeFrom(value);
                } catch (const std::invalid_argument& e) {
                    // Rethrown as a UsageError so that a bad time ends as a command line error,
                    // with status 2.
                    throw UsageError("--clock: \"" + value + "\" " + e.what());
                }
            }};
}

std::string CommandCall::pluginPath() const
{
    return pluginPathFrom(plugin_);
}

CommandSyntax describe(const Tool& tool, const CommandRow& command)
{
    CommandCall call(tool, command, {}, CommandCall::Purpose::Describe);
    command.entry(call);
    // Nothing is kept when the entry returned without calling read(), a mistake in the entry and
    // not in the command line.
    if (!call.described()) {
        throw std::logic_error(std::string("korva-host ") + command.name +
                               ": the entry does something before it reads its arguments");
    }
    return *call.described();
}

// Returns a copy, because the syntax holding the row ends with each pass. The first command in
// table order that has the name decides whether it takes a value, so commands sharing an option
// name must agree on that.
std::optional<OptionRow> anyCommandsOption(const Tool& tool, const std::string& name)
{
    for (const CommandRow& command : tool.commands) {
        const CommandSyntax syntax = describe(tool, command);
        if (const OptionRow* row = findOption(syntax.options, name)) return *row;
    }
    return std::nullopt;
}

}  // namespace korvahost
