/*
 * Turns the argument list into an Options, or throws UsageError with the reason it cannot be run.
 * parseCommandLine walks the arguments once, left to right: words become the command and its
 * arguments, while options are looked up in the option table, whose rows store the values. As an
 * option may stand before the command, whether it goes with the command is settled only after the
 * walk, when checkOptionsFit gets the rows met and the filled Options. The check functions change
 * nothing; they throw at the first rule broken.
 */
#include "tools/korva-host/cli/command_line.h"

#include "tools/korva-host/cli/option_table.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

Command commandNamed(const std::string& name)
{
    const CommandRow* row = findCommand(name);
    if (row == nullptr) {
        throw UsageError("unknown command " + quoted(name));
    }
    return row->command;
}

void checkReplayInputs(const Options& options)
{
    // Either half of the pair selects the site form, so a lone --record is answered with what it
    // lacks and not with a demand for a script.
    if (!options.run.sitePath.empty() || !options.run.recordDir.empty()) {
        if (options.run.sitePath.empty() || options.run.recordDir.empty()) {
            throw UsageError("replay of a recorded site needs both --site FILE and --record DIR");
        }
        // The folder is compared with its default, so --workdir . passes like no --workdir at all.
        // The data id is an optional, tested for holding a value, so --data-id 0 is refused.
        if (!options.scriptPath.empty() || !options.readingsPath.empty() ||
            !options.run.settingsPath.empty() || options.run.dataId || options.run.workdir != "." ||
            options.run.trace || !options.run.plotPath.empty()) {
            throw UsageError(
                "replay --site takes each device's settings, data id, folder and recording from "
                "the site file and --record: a script, --settings, --readings, --data-id, "
                "--workdir, --trace and --plot do not go with it");
        }
        return;
    }
    // One of the two files is enough to count as recorded; the checks below then refuse a script
    // beside it and name the missing half.
    const bool recorded = !options.readingsPath.empty() || !options.run.settingsPath.empty();
    if (recorded && !options.scriptPath.empty()) {
        throw UsageError("replay takes a script or --settings FILE --readings FILE.csv, not both");
    }
    if (recorded && (options.readingsPath.empty() || options.run.settingsPath.empty())) {
        throw UsageError(
            "replay of recorded readings needs both --settings FILE and "
            "--readings FILE.csv");
    }
    if (!recorded && options.scriptPath.empty()) {
        throw UsageError("replay needs a script: a file, or - for standard input");
    }
    if (options.run.trace && !recorded) {
        throw UsageError(
            "a replayed script prints the trace already; --trace goes with "
            "--readings");
    }
}

void checkPlotPath(const std::string& path)
{
    // An empty path means no --plot and passes. Otherwise the text from the last dot on must match
    // exactly: a.b.svg gives .svg and passes, while plot, without a dot, and plot.SVG are refused.
    const auto dot = path.rfind('.');
    const std::string suffix = dot == std::string::npos ? "" : path.substr(dot);
    if (!path.empty() && suffix != ".svg" && suffix != ".png") {
        throw UsageError("--plot takes a file ending in .svg or .png, not \"" + path + "\"");
    }
}

void checkReportOptions(const Options& options)
{
    if (options.run.settingsPath.empty()) {
        throw UsageError("report needs --settings FILE");
    }
    const std::string& output = options.outputPath;
    // Six characters are the five of .html and at least one before them. The length is tested
    // first because size() - 5 would wrap round for a shorter text.
    if (output.size() < 6 || output.compare(output.size() - 5, 5, ".html") != 0) {
        throw UsageError("report needs --output FILE.html");
    }
}

// A site file names each device's settings and line; what would say them again is refused.
void checkSiteRun(const RunOptions& run)
{
    if (!run.settingsPath.empty() || !run.serialDevice.empty() || !run.tcpAddress.empty() ||
        run.simulate || run.baud || run.parity || run.slave || run.dataId || run.workdir != "." ||
        !run.historyPath.empty() || !run.plotPath.empty() || run.frames) {
        throw UsageError(
            "run --site takes each device's settings, line, slave, data id and folder from the "
            "site file: --settings, --serial, --tcp, --simulate, --baud, --parity, --slave, "
            "--data-id, --workdir, --history, --plot and --frames do not go with it");
    }
}

void checkOptionsFit(const Options& options, const std::vector<const OptionRow*>& given)
{
    // No row lists the help command, so help run --baud 9600 is refused here.
    for (const OptionRow* option : given) {
        if (!option->goesWith(options.command)) {
            throw UsageError(std::string("option ") + option->name +
                             " does not go with this command");
        }
    }
    checkPlotPath(options.run.plotPath);
    if (options.command == Command::Replay) {
        checkReplayInputs(options);
    }
    if (options.command == Command::Test && options.testFiles.empty()) {
        throw UsageError("test needs one or more test files");
    }
    // Each side is true for an empty path, so equality means that neither or both were given.
    if (options.command == Command::Check &&
        options.run.settingsPath.empty() == options.run.sitePath.empty()) {
        throw UsageError(
            "check needs the settings or a site file, one of them: check FILE, check --settings "
            "FILE or check --site FILE");
    }
    if (options.command == Command::Check && !options.run.sitePath.empty() &&
        (options.run.dataId || options.run.workdir != ".")) {
        throw UsageError("check --site takes each device's data id and folder from the site file");
    }
    if (options.command == Command::Report) {
        checkReportOptions(options);
    }
    if (options.command == Command::Run) {
        const RunOptions& run = options.run;
        if (!run.sitePath.empty()) {
            checkSiteRun(run);
            // The rules below ask for one device's settings and line; without this return a site
            // run would be refused for having no --settings.
            return;
        }
        if (run.settingsPath.empty()) {
            throw UsageError("run needs --settings FILE, or --site FILE");
        }
        // Counts the lines given: none makes 0, --simulate with --serial makes 2, and both are
        // refused.
        if (int(run.simulate) + int(!run.serialDevice.empty()) + int(!run.tcpAddress.empty()) !=
            1) {
            throw UsageError(
                "run needs exactly one of --serial DEVICE, --tcp HOST[:PORT] and --simulate");
        }
        if (!run.tcpAddress.empty() && (run.baud || run.parity)) {
            throw UsageError(
                "--baud and --parity set a serial line: a gateway's serial side is its own");
        }
        if (run.unpaced && !run.simulate) {
            throw UsageError("--unpaced goes with --simulate only");
        }
        if (run.frames && !run.tcpAddress.empty()) {
            throw UsageError("--frames shows a serial line's frames, not a TCP gateway's");
        }
    }
    if (options.run.watch && options.run.trace) {
        throw UsageError("--watch goes with the readable log, not with --trace");
    }
    if (options.run.frames && options.run.trace) {
        throw UsageError("--frames goes with the readable log, not with --trace");
    }
    // With two ways only, equality is enough: true and true is both, false and false is neither.
    if (options.command == Command::Read &&
        options.run.simulate == !options.run.serialDevice.empty()) {
        throw UsageError("read needs exactly one of --serial DEVICE and --simulate");
    }
}

}  // namespace

Options parseCommandLine(const std::vector<std::string>& args)
{
    Options options;
    // options.command starts as Help, so it cannot show whether a command was given; this flag
    // can.
    bool haveCommand = false;
    std::vector<const OptionRow*> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            // Help ends the walk at once, before the rules are checked, so run --help needs no
            // --settings. A topic already there is kept: help replay --help stays with replay, run
            // --help sets run, and --help alone leaves no topic, which is the overview.
            if (haveCommand && !options.helpTopic) {
                options.helpTopic = options.command;
            }
            options.command = Command::Help;
            return options;
        }
        if (arg == "-V" || arg == "--version") {
            options.version = true;
            return options;
        }
        // "-" alone is standard input, an argument.
        const bool isOption = arg.size() > 1 && arg[0] == '-';
        if (!isOption) {
            if (!haveCommand) {
                options.command = commandNamed(arg);
                haveCommand = true;
            } else if (options.command == Command::Replay && options.scriptPath.empty()) {
                options.scriptPath = arg;
            } else if (options.command == Command::Help && !options.helpTopic) {
                options.helpTopic = commandNamed(arg);
            } else if (options.command == Command::Test ||
                       (options.command == Command::Report && !options.testFiles.empty())) {
                // test FILE...; report --tests FILE...: the files after the first, as a shell
                // pattern gives them.
                options.testFiles.push_back(arg);
            } else if (options.command == Command::Check && options.settingsArgument.empty()) {
                // Kept apart from run.settingsPath until the walk is over, so that FILE together
                // with --settings is noticed in either order.
                options.settingsArgument = arg;
            } else {
                throw UsageError("unexpected argument " + quoted(arg));
            }
            continue;
        }
        const OptionRow* option = findOption(arg);
        if (option == nullptr) {
            throw UsageError("unknown option " + arg);
        }
        std::string value;
        if (option->takesValue()) {
            if (i + 1 >= args.size()) {
                throw UsageError(arg + " needs a value");
            }
            // The next argument is the value whatever it looks like: --settings --help takes
            // --help as the file. Stepping i keeps the loop from reading it again.
            value = args[++i];
        }
        option->take(options, option->name, value);
        given.push_back(option);
    }
    if (!haveCommand) {
        throw UsageError("no command given");
    }
    if (!options.settingsArgument.empty()) {
        if (!options.run.settingsPath.empty()) {
            throw UsageError("check takes its settings as FILE or as --settings FILE, not both");
        }
        // Has to come before checkOptionsFit, whose rule for check looks at run.settingsPath and
        // not at settingsArgument.
        options.run.settingsPath = options.settingsArgument;
    }
    checkOptionsFit(options, given);
    return options;
}

}  // namespace korvahost
