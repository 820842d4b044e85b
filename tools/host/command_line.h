#pragma once
// korva-host's command line: one command (replay, run, check, test, demo, help) and its options,
// which may stand before or after the command's argument.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvahost {

// A command line that cannot be run; the message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { Help, Replay, Run, Check, Test, Demo };

struct RunOptions {
    std::string settingsPath;
    std::string serialDevice;  // empty with --simulate
    bool simulate = false;
    // These override what the settings' "modbusSetting" says.
    std::optional<int> baud;
    std::optional<char> parity;
    std::optional<int> slave;
    std::optional<unsigned> dataId;
    std::optional<int> rounds;  // nothing: until interrupted
    int intervalMs = 1000;
    std::string historyPath;
    bool trace = false;
    std::string plotPath;  // --plot: the alarm timeline, .svg or .png
};

struct Options {
    Command command = Command::Help;
    std::string pluginPath;  // empty: korva_f.so beside the program
    std::optional<std::string> clock;
    std::string scriptPath;     // replay; "-" is standard input
    std::string readingsPath;   // replay --readings: recorded readings, CSV (with run.settingsPath)
    std::string workdir = ".";  // check --workdir
    bool json = false;          // check --json
    std::vector<std::string> testFiles;  // test FILE...
    std::string junitPath;               // test --junit
    // --settings, --data-id, --trace and --plot are kept here for every command that takes them.
    RunOptions run;
};

Options parseCommandLine(const std::vector<std::string>& args);

// The usage text, for help and after a usage error.
const char* usageText();

}  // namespace korvahost
