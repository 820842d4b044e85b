#pragma once
// Every option of korva-host, declared once: its name, its value (or none, for a flag), the
// commands it goes with, its help line and where its value goes. The parser, each command's
// --help and the check of the manual page (tests/help_and_manual.cmake) all come from these rows.
// Adding an option is one row in cli/option_table.cpp plus the code that uses its value.

#include <initializer_list>
#include <string>

#include "tools/korva-host/cli/command_help.h"
#include "tools/korva-host/cli/command_line.h"

namespace korvahost {

// A command whose help says an option's use in its own words.
struct OptionHelpFor {
    Command command;
    const char* help;
};

struct OptionRow {
    const char* name;   // "--settings"
    const char* value;  // what the help calls the value ("FILE"); nullptr: a flag
    std::initializer_list<Command> commands;
    // The help line; '\n' breaks it, and the help indents what follows under the first line.
    // Empty: the option is explained on the line before (as --parity under --baud).
    const char* help;
    // Stores the value (empty for a flag); throws UsageError for a value it cannot take.
    void (*take)(Options& options, const char* name, const std::string& value);
    std::initializer_list<OptionHelpFor> helpFor = {};

    bool takesValue() const { return value != nullptr; }
    bool goesWith(Command command) const;
    // The help line as `command` shows it.
    const char* helpIn(Command command) const;
};

struct OptionRows {
    const OptionRow* first;
    const OptionRow* last;
    const OptionRow* begin() const { return first; }
    const OptionRow* end() const { return last; }
};

// The rows, in the order each command's help lists them.
OptionRows optionTable();

// The option of that name, or nullptr.
const OptionRow* findOption(const std::string& name);

}  // namespace korvahost
