/*
 * Turns the argument list into an Options value, or throws UsageError with the reason. Parsing
 * goes in two stages: one pass over the arguments stores each value and notes the name of each
 * option given, then the checks judge the whole once the command is known. Single values are
 * mostly checked as they are read, while rules that join several options, or an option and the
 * command, wait for the second stage. A request for help ends the pass at once and skips the
 * second stage.
 */
#include "tools/korva-host/command_line.h"

#include <charconv>
#include <initializer_list>
#include <limits>

#include "tools/korva-host/host_clock.h"
#include "tools/korva-host/readable_text.h"

namespace korvahost {

namespace {

// Reads a whole decimal number between low and high, both included. from_chars skips no blanks and
// takes no plus sign, so " 5" and "+5" are refused.
long long integerValue(const std::string& option, const std::string& text, long long low,
                       long long high)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The four tests cover text that is no number or overflows long long, trailing characters as
    // in "12x" (where end stops at the x), and the two limits. For --slave with limits 1 and 247,
    // "248" parses but fails the last test.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError(option + " takes an integer from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

Command commandNamed(const std::string& name)
{
    const CommandHelp* entry = findCommand(name);
    if (entry == nullptr) {
        throw UsageError("unknown command " + quoted(name));
    }
    return entry->command;
}

// The commands each option goes with.
bool optionFits(const std::string& option, Command command)
{
    struct Fit {
        const char* option;
        std::initializer_list<Command> commands;
    };
    using C = Command;
    // An option that belongs to a command other than run, or to several commands, needs a row
    // here. An option without a row is accepted for run alone.
    static const Fit kFits[] = {
        {"--plugin", {C::Replay, C::Run, C::Check, C::Test, C::Demo}},
        {"--clock", {C::Replay, C::Run}},
        {"--settings", {C::Replay, C::Run, C::Check}},
        {"--data-id", {C::Replay, C::Run, C::Check}},
        {"--trace", {C::Replay, C::Run}},
        {"--verbose", {C::Replay, C::Run}},
        {"--quiet", {C::Replay, C::Run}},
        {"--plot", {C::Replay, C::Run}},
        {"--readings", {C::Replay}},
        {"--workdir", {C::Check}},
        {"--json", {C::Check}},
        {"--junit", {C::Test}},
    };
    for (const Fit& fit : kFits) {
        if (option == fit.option) {
            for (const Command fitting : fit.commands) {
                if (fitting == command) return true;
            }
            // The row found settles the answer; going on would reach the fallback and wrongly let
            // run take an option such as --junit.
            return false;
        }
    }
    return command == C::Run;  // the polling options
}

void checkReplayInputs(const Options& options)
{
    // Either of the two paths is enough to mean recorded readings. That way --settings alone gets
    // the message that both are needed, not the one asking for a script.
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
    const auto dot = path.rfind('.');
    const std::string suffix = dot == std::string::npos ? "" : path.substr(dot);
    // An empty path stands for no --plot and passes, because this check runs for every command.
    if (!path.empty() && suffix != ".svg" && suffix != ".png") {
        throw UsageError("--plot takes a file ending in .svg or .png, not \"" + path + "\"");
    }
}

void checkOptionsFit(const Options& options, const std::vector<std::string>& given)
{
    // Fit is judged before the needs of each command, so a misplaced option is reported ahead of a
    // missing one.
    for (const auto& option : given) {
        if (!optionFits(option, options.command)) {
            throw UsageError("option " + option + " does not go with this command");
        }
    }
    checkPlotPath(options.run.plotPath);
    if (options.command == Command::Replay) {
        checkReplayInputs(options);
    }
    if (options.command == Command::Test && options.testFiles.empty()) {
        throw UsageError("test needs one or more test files");
    }
    if (options.command == Command::Check && options.run.settingsPath.empty()) {
        throw UsageError("check needs --settings FILE");
    }
    if (options.command == Command::Run) {
        const RunOptions& run = options.run;
        if (run.settingsPath.empty()) {
            throw UsageError("run needs --settings FILE");
        }
        // Both sides are equal when neither or both were given: false == false without either,
        // true == true with both. Only one of the two makes them differ.
        if (run.simulate == !run.serialDevice.empty()) {
            throw UsageError("run needs exactly one of --serial DEVICE and --simulate");
        }
    }
}

}  // namespace

// Options may stand before the command, as in "--quiet run", which is why their fit is checked
// after the loop. When an option is repeated, the last value wins.
Options parseCommandLine(const std::vector<std::string>& args)
{
    Options options;
    bool haveCommand = false;
    std::vector<std::string> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            // "run --help" makes run the topic; "help run --help" already has its topic and keeps
            // it. Without a command the topic stays empty.
            if (haveCommand && !options.helpTopic) {
                options.helpTopic = options.command;
            }
            options.command = Command::Help;
            return options;
        }
        // A lone "-" must count as a plain argument, since replay takes it as the script on
        // standard input. A bare "--" is a plain argument as well.
        const bool isOption = arg.size() > 2 && arg.compare(0, 2, "--") == 0;
        if (!isOption) {
            // The first plain argument is the command; what later ones mean depends on it, and
            // only test takes any number of them.
            if (!haveCommand) {
                options.command = commandNamed(arg);
                haveCommand = true;
            } else if (options.command == Command::Replay && options.scriptPath.empty()) {
                options.scriptPath = arg;
            } else if (options.command == Command::Help && !options.helpTopic) {
                options.helpTopic = commandNamed(arg);
            } else if (options.command == Command::Test) {
                options.testFiles.push_back(arg);
            } else {
                throw UsageError("unexpected argument " + quoted(arg));
            }
            continue;
        }
        given.push_back(arg);
        if (arg == "--simulate") {
            options.run.simulate = true;
            continue;
        }
        if (arg == "--trace") {
            options.run.trace = true;
            continue;
        }
        if (arg == "--verbose") {
            options.run.verbose = true;
            continue;
        }
        if (arg == "--quiet") {
            options.run.quiet = true;
            continue;
        }
        if (arg == "--json") {
            options.json = true;
            continue;
        }
        // The flags have all been handled above with continue, so whatever gets here takes a
        // value. An unknown option in last place is therefore reported as needing a value.
        if (i + 1 >= args.size()) {
            throw UsageError(arg + " needs a value");
        }
        // The index moves past the value, so the loop does not read it as an argument of its own.
        // The value may start with a dash: "--slave -1" reaches the range check.
        const std::string& value = args[++i];
        RunOptions& run = options.run;
        if (arg == "--plugin") {
            options.pluginPath = value;
        } else if (arg == "--clock") {
            try {
                // Called only for its check: the result is dropped and the text itself is stored.
                // Its invalid_argument becomes a UsageError, so a bad time is reported like any
                // other bad option.
                localTimeFrom(value);
            } catch (const std::invalid_argument& e) {
                throw UsageError("--clock: \"" + value + "\" " + e.what());
            }
            options.clock = value;
        } else if (arg == "--settings") {
            run.settingsPath = value;
        } else if (arg == "--serial") {
            run.serialDevice = value;
        } else if (arg == "--baud") {
            run.baud = static_cast<int>(integerValue(arg, value, 50, 4000000));
        } else if (arg == "--parity") {
            if (value != "N" && value != "E" && value != "O") {
                throw UsageError("--parity takes N, E or O, not \"" + value + "\"");
            }
            run.parity = value[0];
        } else if (arg == "--slave") {
            run.slave = static_cast<int>(integerValue(arg, value, 1, 247));
        } else if (arg == "--data-id") {
            // The limit is the largest 32-bit value, 4294967295, which long long holds, so the
            // range is tested before the cast narrows it.
            run.dataId = static_cast<unsigned>(
                integerValue(arg, value, 0, std::numeric_limits<std::uint32_t>::max()));
        } else if (arg == "--rounds") {
            run.rounds = static_cast<int>(integerValue(arg, value, 1, 1000000000));
        } else if (arg == "--interval") {
            run.intervalMs = static_cast<int>(integerValue(arg, value, 0, 3600000));
        } else if (arg == "--history") {
            run.historyPath = value;
        } else if (arg == "--plot") {
            run.plotPath = value;
        } else if (arg == "--readings") {
            options.readingsPath = value;
        } else if (arg == "--workdir") {
            options.workdir = value;
        } else if (arg == "--junit") {
            options.junitPath = value;
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    if (!haveCommand) {
        throw UsageError("no command given");
    }
    checkOptionsFit(options, given);
    return options;
}

}  // namespace korvahost
