#pragma once
// korva-host's command line: one command (replay, run, check, test, report, demo, help) and its
// options, which may stand before or after the command's argument. The options are the rows of
// cli/option_table.h; -h or --help after a command asks for that command's help, as `help COMMAND`
// does, and -V or --version anywhere for korva-host's version.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "modbus/modbus_settings.h"
#include "tools/korva-host/cli/command_help.h"

namespace korvahost {

// A command line that cannot be run; the message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RunOptions {
    std::string settingsPath;
    std::string sitePath;      // --site: every device of a site file, instead of --settings
    std::string serialDevice;  // empty with --simulate
    std::string tcpAddress;    // --tcp: "HOST:PORT" of a Modbus TCP gateway, instead of --serial
    bool simulate = false;
    bool unpaced = false;  // --unpaced: the simulated device answers at once
    // These override what the settings' "modbusSetting" says.
    std::optional<int> baud;
    std::optional<char> parity;
    std::optional<int> slave;
    std::optional<unsigned> dataId;
    std::optional<int> rounds;  // nothing: until interrupted
    int intervalMs = 1000;
    bool intervalGiven = false;  // --interval: over a site file's "interval"
    std::string historyPath;
    bool trace = false;
    bool verbose = false;  // the plug-in's own lines in the readable log
    bool quiet = false;    // the readable log without rounds and readings: events only
    bool frames = false;   // each request and reply as time-stamped hex
    bool watch = false;    // on a terminal, the screen redrawn in place every round
    std::string plotPath;  // --plot: the alarm timeline, .svg or .png
    // --record: each device's readings as DIR/NAME.csv (NAME: the settings file's stem, or the
    // device's name in a site file).
    std::string recordDir;
    // --workdir: the folder the plug-in's InitSetting runs in (its ./ini/ is searched there).
    std::string workdir = ".";
};

// korva-host read: the registers to read, without any settings file.
struct RegisterReadOptions {
    modbus::RegisterTable table = modbus::RegisterTable::Holding;
    int address = 0;
    int count = 1;  // values, each of the type's one or two registers
    modbus::RegisterType type = modbus::RegisterType::U16;
    modbus::WordOrder wordOrder = modbus::WordOrder::Big;
    double scale = 1.0;
};

struct Options {
    Command command = Command::Help;
    std::optional<Command> helpTopic;  // help: the command whose help to print; none: overview
    bool version = false;              // --version: print korva-host's version, nothing else
    std::string pluginPath;  // empty: the default of tools/korva-host/hosting/default_paths.h
    std::optional<std::string> clock;
    std::string scriptPath;    // replay; "-" is standard input
    std::string readingsPath;  // replay --readings: recorded readings, CSV (with run.settingsPath)
    std::string settingsArgument;           // check FILE, the same as check --settings FILE
    bool json = false;                      // check --json
    std::vector<std::string> testFiles;     // test FILE..., report --tests FILE...
    std::string junitPath;                  // test --junit
    std::optional<std::string> runPattern;  // test --run: the tests whose names it matches
    std::string outputPath;                 // report --output
    // --settings, --data-id, --workdir, --trace and --plot are kept here for every command that
    // takes them.
    RunOptions run;
    RegisterReadOptions registers;  // read
};

Options parseCommandLine(const std::vector<std::string>& args);

}  // namespace korvahost
