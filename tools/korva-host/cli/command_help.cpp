#include "tools/korva-host/cli/command_help.h"

#include <cctype>
#include <iomanip>
#include <sstream>

namespace korvahost {

namespace {

// Where an option's help line starts: after "  " and its name and value.
constexpr int kHelpColumn = 25;

// The command's options, one line each ('\n' in a help line continues it under the first).
std::string optionLines(const OptionRows& options)
{
    std::ostringstream out;
    for (const OptionRow& option : options) {
        std::string label = "  " + option.name;
        if (option.takesValue()) label += " " + option.value;
        out << label;
        if (option.help.empty()) {
            out << '\n';
            continue;
        }
        if (static_cast<int>(label.size()) < kHelpColumn - 1) {
            out << std::string(kHelpColumn - label.size(), ' ');
        } else {
            out << '\n' << std::string(kHelpColumn, ' ');
        }
        for (const char at : option.help) {
            out << at;
            if (at == '\n') out << std::string(kHelpColumn, ' ');
        }
        out << '\n';
    }
    return out.str();
}

}  // namespace

std::string commandHelpText(const char* summary, const CommandSyntax& syntax)
{
    // The parts, a blank line between each two; the summary, as a sentence, leads what the
    // command does, in the words of the overview.
    std::string sentence = summary;
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    const CommandHelp& help = syntax.help;
    std::string text = std::string(help.usage) + "\n" + sentence + ".\n" + help.about;
    const std::string options = optionLines(syntax.options);
    if (!options.empty()) text += "\n" + options;
    if (help.more != nullptr) text += std::string("\n") + help.more;
    if (help.exitStatus != nullptr) text += std::string("\n") + help.exitStatus;
    return text;
}

std::string commandHelpText(const Tool& tool, const CommandRow& command)
{
    return commandHelpText(command.summary, describe(tool, command));
}

std::string overviewText(const CommandTable& commands)
{
    std::ostringstream out;
    out << "usage: korva-host COMMAND [options]\n\n"
           "Loads korva_f.so the way the unit's host does and drives one device.\n\n"
           "commands:\n";
    for (const CommandRow& row : commands) {
        out << "  " << std::left << std::setw(8) << row.name << row.summary << '\n';
    }
    out << "\nkorva-host COMMAND --help prints a command's options and exit status;\n"
           "man korva-host says more.\n";
    return out.str();
}

}  // namespace korvahost
