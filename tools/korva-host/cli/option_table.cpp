/*
 * Holds the options of all commands in one constant array and looks them up. A row gives the
 * option's name, the name of its value (nullptr for a flag), the commands it goes with, its
 * general help, the function that stores the value, and help texts for single commands that differ
 * from the general one. The storing functions capture nothing: they write into the Options they
 * are passed and throw UsageError for a value they refuse. The parser finds a row with findOption,
 * runs its function, and asks goesWith once the command is known.
 */
#include "tools/korva-host/cli/option_table.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <regex>
#include <stdexcept>

#include "tools/korva-host/hosting/host_clock.h"
#include "tools/korva-host/settings/site_file.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

// Reads the whole text as a decimal integer from low to high, both included. from_chars reports an
// error for an empty text, a leading + and a number beyond long long; for 12x it stops at the x,
// so end falls short. The callers cast the result to int or unsigned, and the bounds they pass are
// what keep that cast from changing the value.
long long integerValue(const char* option, const std::string& text, long long low, long long high)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError(std::string(option) + " takes an integer from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

using C = Command;
using V = const std::string&;

constexpr const char* kPluginHelp =
    "the plug-in to load (default: korva_f.so beside the\n"
    "program, else the installed one)";

// In the order every command's help lists its options.
const OptionRow kOptions[] = {
    {"--settings",
     "FILE",
     {C::Replay, C::Run, C::Check, C::Report},
     "the device's JSON settings",
     [](Options& o, const char*, V value) { o.run.settingsPath = value; },
     {{C::Run, "the device's JSON settings, with \"modbusSetting\""}}},
    {"--site",
     "FILE",
     {C::Replay, C::Run, C::Check},
     "a site file: every device checked, and the site as a\n"
     "whole (unit ids, data ids, each line's wire time)",
     [](Options& o, const char*, V value) { o.run.sitePath = value; },
     {{C::Run,
       "a site file: every device on its lines, each line in\n"
       "its own thread (instead of --settings and --serial)"},
      {C::Replay,
       "a site file: each device from its recording in the\n"
       "--record folder (instead of --settings and --readings)"}}},
    {"--readings",
     "FILE.csv",
     {C::Replay, C::Report},
     "the recorded readings, one round per row",
     [](Options& o, const char*, V value) { o.readingsPath = value; },
     {{C::Report, "a recording of the device, drawn as the alarm timeline\nwith its events"}}},
    {"--tests",
     "FILE...",
     {C::Report},
     "the site's test files, run and their results shown",
     [](Options& o, const char*, V value) { o.testFiles.push_back(value); }},
    {"--output",
     "FILE.html",
     {C::Report},
     "where the report is written",
     [](Options& o, const char*, V value) { o.outputPath = value; }},
    {"--serial",
     "DEVICE",
     {C::Run, C::Read},
     "the serial line the device is on",
     [](Options& o, const char*, V value) { o.run.serialDevice = value; }},
    {"--tcp",
     "HOST[:PORT]",
     {C::Run},
     "a Modbus TCP gateway the device is behind (port 502\n"
     "unless given)",
     [](Options& o, const char*, V value) {
         // An invalid_argument from gatewayAddress is turned into UsageError, the type of the
         // other refusals of a command line, with the option named in front. What is stored is the
         // address it returns, not the text as given.
         try {
             o.run.tcpAddress = gatewayAddress(value);
         } catch (const std::invalid_argument& e) {
             throw UsageError(std::string("--tcp: ") + e.what());
         }
     }},
    {"--simulate",
     nullptr,
     {C::Run, C::Read},
     "the simulated device, inside the process",
     [](Options& o, const char*, V) { o.run.simulate = true; }},
    {"--unpaced",
     nullptr,
     {C::Run},
     "with --simulate: the device answers at once, not at\n"
     "the line's rate (for fast tests)",
     [](Options& o, const char*, V) { o.run.unpaced = true; }},
    {"--baud",
     "N",
     {C::Run, C::Read},
     "over the settings (a rate the line cannot be set to\n"
     "is refused); so are --parity and --slave",
     [](Options& o, const char* name, V value) {
         // An optional holds any rate given, even 9600, as given; checkOptionsFit relies on that
         // to refuse --baud beside --tcp.
         o.run.baud = static_cast<int>(integerValue(name, value, 50, 4000000));
     },
     {{C::Read,
       "the line's rate (default 9600; a rate the line cannot\n"
       "be set to is refused); so are --parity (default N)\n"
       "and --slave (default 1)"}}},
    {"--parity",
     "N|E|O",
     {C::Run, C::Read},
     "",
     [](Options& o, const char*, V value) {
         // Whole texts are compared, so an empty value and NE are refused, and value[0] below is
         // sure to be the one letter.
         if (value != "N" && value != "E" && value != "O") {
             throw UsageError("--parity takes N, E or O, not \"" + value + "\"");
         }
         o.run.parity = value[0];
     }},
    {"--slave",
     "N",
     {C::Run, C::Read},
     "",
     [](Options& o, const char* name, V value) {
         // Modbus gives single devices the addresses 1 to 247; 0 is its broadcast address, which
         // no device answers.
         o.run.slave = static_cast<int>(integerValue(name, value, 1, 247));
     }},
    {"--table",
     "holding|input",
     {C::Read},
     "the registers' table (default holding)",
     [](Options& o, const char*, V value) {
         if (value != "holding" && value != "input") {
             throw UsageError("--table takes holding or input, not " + quoted(value));
         }
         // Only the two texts get this far, so whatever is not holding is input. A third table
         // would have to be added to the check and to this line, or it would be stored as Input.
         o.registers.table =
             value == "holding" ? modbus::RegisterTable::Holding : modbus::RegisterTable::Input;
     }},
    {"--address",
     "N",
     {C::Read},
     "the first register's address (default 0)",
     [](Options& o, const char* name, V value) {
         o.registers.address = static_cast<int>(integerValue(name, value, 0, 65535));
     }},
    {"--count",
     "N",
     {C::Read},
     "how many values, side by side (default 1)",
     [](Options& o, const char* name, V value) {
         o.registers.count = static_cast<int>(integerValue(name, value, 1, 125));
     }},
    {"--type",
     "u16|s16|u32|s32|f32",
     {C::Read},
     "what each value is (default u16); u32, s32 and f32\n"
     "take two registers",
     [](Options& o, const char*, V value) {
         using T = modbus::RegisterType;
         // The same texts stand in the row's value name and in the refusal below, so a new type
         // has to be added in all three places.
         static const std::pair<const char*, T> kTypes[] = {
             {"u16", T::U16}, {"s16", T::S16}, {"u32", T::U32}, {"s32", T::S32}, {"f32", T::F32}};
         for (const auto& [text, type] : kTypes) {
             if (value == text) {
                 o.registers.type = type;
                 // Leaves the whole function, not just the loop, so the throw below is reached
                 // only when no text matched.
                 return;
             }
         }
         throw UsageError("--type takes u16, s16, u32, s32 or f32, not " + quoted(value));
     }},
    {"--word-order",
     "big|little",
     {C::Read},
     "big: the high word first (default); little: the low",
     [](Options& o, const char*, V value) {
         if (value != "big" && value != "little") {
             throw UsageError("--word-order takes big or little, not " + quoted(value));
         }
         o.registers.wordOrder =
             value == "big" ? modbus::WordOrder::Big : modbus::WordOrder::Little;
     }},
    {"--scale",
     "X",
     {C::Read},
     "each value is the raw value times X (default 1)",
     [](Options& o, const char*, V value) {
         char* end = nullptr;
         const double scale = std::strtod(value.c_str(), &end);
         // strtod reports a bad text only through end, the place where it stopped: for 1.5x that
         // is the x. For an empty text it is already the terminator, hence the separate test.
         // isfinite refuses inf, nan and 1e999, which overflows to infinity. Zero and negative
         // factors are accepted.
         if (value.empty() || *end != '\0' || !std::isfinite(scale)) {
             throw UsageError("--scale takes a number, not " + quoted(value));
         }
         o.registers.scale = scale;
     }},
    {"--workdir",
     "DIR",
     {C::Replay, C::Run, C::Check, C::Report},
     "the folder the host runs in, whose ini/ the plug-in\n"
     "searches in working mode 1 (default: .)",
     [](Options& o, const char*, V value) { o.run.workdir = value; },
     {{C::Check, "the folder whose ini/ is searched (default: .)"},
      {C::Report, "the folder whose ini/ is searched (default: .)"}}},
    {"--data-id",
     "N",
     {C::Replay, C::Run, C::Check, C::Report},
     "the device's data id",
     [](Options& o, const char* name, V value) {
         // The upper bound is 4294967295, more than a 32-bit int holds, which integerValue can
         // compare because it works in long long. 0 is accepted as an id; having no id is the
         // empty optional.
         o.run.dataId = static_cast<unsigned>(
             integerValue(name, value, 0, std::numeric_limits<std::uint32_t>::max()));
     },
     {{C::Check, "the device's data id, which names its signal-map files"}}},
    {"--json",
     nullptr,
     {C::Check},
     "the findings as JSON Lines",
     [](Options& o, const char*, V) { o.json = true; }},
    {"--rounds",
     "N",
     {C::Run, C::Read},
     "stops after N rounds (default: at Ctrl-C, after the\n"
     "current round)",
     [](Options& o, const char* name, V value) {
         // Running until interrupted is said by leaving the option out, which keeps rounds empty;
         // 0 is refused.
         o.run.rounds = static_cast<int>(integerValue(name, value, 1, 1000000000));
     }},
    {"--interval",
     "MS",
     {C::Run, C::Read},
     "between rounds (default 1000)",
     [](Options& o, const char* name, V value) {
         o.run.intervalMs = static_cast<int>(integerValue(name, value, 0, 3600000));
         // intervalMs is 1000 from the start, so its value cannot show whether --interval 1000 was
         // given. This flag can, which matters beside a site file's own interval.
         o.run.intervalGiven = true;
     }},
    {"--history",
     "FILE",
     {C::Run},
     "SaveDeviceHistory appends each 11-byte block to FILE",
     [](Options& o, const char*, V value) { o.run.historyPath = value; }},
    {"--frames",
     nullptr,
     {C::Run, C::Read},
     "each request and reply as time-stamped hex, with the\n"
     "time the device took to answer",
     [](Options& o, const char*, V) { o.run.frames = true; }},
    {"--watch",
     nullptr,
     {C::Run},
     "on a terminal, one screen redrawn every round: the\n"
     "readings, each alarm level's state, the last events",
     [](Options& o, const char*, V) { o.run.watch = true; }},
    {"--quiet",
     nullptr,
     {C::Replay, C::Run},
     "only the events (alarms, reports, writes, line faults)\n"
     "and the summary, without the rounds and readings",
     [](Options& o, const char*, V) { o.run.quiet = true; }},
    {"--verbose",
     nullptr,
     {C::Replay, C::Run},
     "the plug-in's own log lines in the readable log",
     [](Options& o, const char*, V) { o.run.verbose = true; }},
    {"--record",
     "DIR",
     {C::Replay, C::Run},
     "writes each device's readings to DIR/NAME.csv, one row\n"
     "per round, as replay --readings takes them",
     [](Options& o, const char*, V value) { o.run.recordDir = value; },
     {{C::Replay,
       "with --site: the folder of the site's recordings,\n"
       "DIR/NAME.csv per device, as run --record writes them"}}},
    {"--trace",
     nullptr,
     {C::Replay, C::Run},
     "the JSON Lines trace instead of the readable log",
     [](Options& o, const char*, V) { o.run.trace = true; },
     {{C::Run, "the JSON Lines of replay instead of the readable log"}}},
    {"--clock",
     "TIME",
     {C::Replay, C::Run, C::Read},
     "stops the clock at the local time \"YYYY-MM-DD HH:MM:SS\"",
     [](Options& o, const char*, V value) {
         try {
             // Called only for its exception. The result is dropped and the text itself is stored
             // below, so a time it refuses ends the parse before any command starts.
             localTimeFrom(value);
         } catch (const std::invalid_argument& e) {
             throw UsageError("--clock: \"" + value + "\" " + e.what());
         }
         o.clock = value;
     }},
    {"--plot",
     "FILE.svg|.png",
     {C::Replay, C::Run, C::Test},
     "draws the alarm timeline with gnuplot",
     [](Options& o, const char*, V value) { o.run.plotPath = value; },
     {{C::Test,
       "draws the one selected test's alarm timeline\nwith gnuplot, on the test's clock"}}},
    {"--run",
     "REGEX",
     {C::Test},
     "runs only the tests whose names the regular\n"
     "expression matches (anywhere in the name)",
     [](Options& o, const char*, V value) {
         try {
             // Compiled only to see whether it throws; runPattern keeps the text. Code that
             // matches with it should build the regex with the same default grammar, or a pattern
             // accepted here could be refused there.
             std::regex checked(value);
         } catch (const std::regex_error& e) {
             throw UsageError("--run: \"" + value + "\" is not a regular expression: " + e.what());
         }
         o.runPattern = value;
     }},
    {"--junit",
     "FILE.xml",
     {C::Test},
     "also writes a JUnit XML report",
     [](Options& o, const char*, V value) { o.junitPath = value; }},
    {"--plugin",
     "PATH",
     {C::Replay, C::Run, C::Check, C::Test, C::Report, C::Demo},
     kPluginHelp,
     [](Options& o, const char*, V value) { o.pluginPath = value; }},
};

}  // namespace

// Searches the row's own list of commands. A new command goes with no option until it is added to
// the rows it should take, and checkOptionsFit refuses the rest.
bool OptionRow::goesWith(Command command) const
{
    for (const Command fitting : commands) {
        if (fitting == command) return true;
    }
    return false;
}

// Gives the row's text for this command if it has one, else the general text: --baud shows the
// default of 9600 for read, and the general text for run. Should a command be listed twice in a
// row, the first entry counts.
const char* OptionRow::helpIn(Command command) const
{
    for (const OptionHelpFor& other : helpFor) {
        if (other.command == command) return other.help;
    }
    return help;
}

OptionRows optionTable()
{
    // Spans the array from end to end in its own order, so a row added to kOptions is included
    // without a change here.
    return {std::begin(kOptions), std::end(kOptions)};
}

// The name has to match in full: --set does not find --settings, and --baud=9600 is not split and
// so finds nothing. The pointer leads into kOptions, which lasts as long as the program, so the
// parser can keep it in its list of given options. If two rows had the same name, the first would
// hide the second.
const OptionRow* findOption(const std::string& name)
{
    for (const OptionRow& row : kOptions) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

}  // namespace korvahost
