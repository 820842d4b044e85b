#pragma once
// korva-host's commands, one row each in main.cpp: the name, the entry function and the summary,
// as git lists its commands as rows { "add", cmd_add, RUN_SETUP | NEED_WORK_TREE }. The rest of a
// command, its options, help and rules, is in its folder under commands/ (cli/command_call.h).

#include <string>

namespace korvahost {

class CommandCall;

// The exit status of a command that throws: it could not be done (a file that cannot be read, a
// plug-in that cannot be loaded, settings or a serial line that cannot be used).
constexpr int kNotDone = 1;

struct CommandRow {
    const char* name;
    int (*entry)(CommandCall& call);  // returns the exit status
    const char* summary;  // its line of the overview; its help starts with it, as a sentence
    int notDone = kNotDone;
};

struct CommandTable {
    const CommandRow* first;
    const CommandRow* last;
    const CommandRow* begin() const { return first; }
    const CommandRow* end() const { return last; }
    // Throws UsageError ("unknown command "NAME"") when there is none of that name.
    const CommandRow& named(const std::string& name) const;
};

// The program: its commands, in the order the overview lists them, and its version.
struct Tool {
    CommandTable commands;
    const char* version;  // what --version prints after "korva-host "
};

}  // namespace korvahost
