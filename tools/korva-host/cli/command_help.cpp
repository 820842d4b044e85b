#include "tools/korva-host/cli/command_help.h"

#include <cctype>
#include <iomanip>
#include <sstream>

#include "tools/korva-host/cli/option_table.h"

namespace korvahost {

namespace {

// In the order the overview lists them.
const CommandRow kCommands[] = {
    {"replay", Command::Replay, "runs a script, or the recorded readings of a device or a site",
     R"(usage: korva-host replay SCRIPT [--workdir DIR] [--clock TIME] [--plot FILE.svg|FILE.png]
                         [--plugin PATH]
       korva-host replay --settings FILE --readings FILE.csv [--data-id N]
                         [--quiet] [--verbose] [--trace]
                         [--workdir DIR] [--clock TIME] [--plot FILE.svg|FILE.png]
                         [--plugin PATH]
       korva-host replay --site FILE --record DIR [--clock TIME] [--plugin PATH]
)",
     R"(A script (a file, or - for standard input) runs against one device, and what
happens is printed as JSON Lines. A script is one JSON object with exactly one
key per line (host, init, readings, round, ioctl, reply, get_value, cache,
refresh, on_error, clock, show); blank lines and lines starting with # are
skipped.

With --settings and --readings it gives the device the settings once, then
completes one round per CSV row and prints the readable log of run. The header
names the reading keys; an optional first column time (YYYY-MM-DD HH:MM:SS)
sets the clock for its round; an empty cell is no reading of that key. Before
the first round it prints the errors and warnings of check on the settings;
with an error it stops there.

With --site and --record it replays each device of the site file so, from its
own recording DIR/NAME.csv as run --record writes it, one after another.
)",
     nullptr,
     R"(Exit status: 0 done, 1 could not be done, 2 a bad command line, a malformed
script line or a bad row or column of the readings.
)"},
    {"run", Command::Run, "polls a Modbus RTU device, a site's devices, or the simulated one",
     R"(usage: korva-host run --settings FILE (--serial DEVICE | --tcp HOST[:PORT] |
                      --simulate) [options]
       korva-host run --site FILE [--rounds N] [--interval MS] [--trace] [options]
)",
     R"(It polls through the stand-in SPModbus, which reads the register map from the
settings' "modbusSetting", and completes one round per poll. In working mode 1
the plug-in looks for its signal-map file under ./ini/ of the current
directory: run korva-host from the site's folder, or name it with --workdir.
Before the first round it prints the errors and warnings of check on the
settings; with an error it stops there.

With --site it polls every device of the site file as the unit does: one
device of the plug-in each, given its settings in its own folder; each line in
its own thread, its devices in turn, so that a silent device costs its own
reply timeouts only and never delays another line. Each line of the log and
each trace record names its device; the summary is given per device. What
check --site finds above a note is printed first; with an error no round is
run. The site's "interval" is used unless --interval is given; standard input
is not read.
)",
     R"(Commands on standard input, run between rounds:
  write ADDR VALUE       writes one register (command 206)
  write ADDR V1,V2,...   writes neighbouring registers (command 210)
  status                 the write status (command 802)
  json                   the device's JSON data (command 801)
  fault NAME             with --simulate: none, silent, exception, wrong-echo,
                         late-reply, reply-twice, no-echo

A write with no valid echo is "not confirmed" (the device may have applied
it), and its registers are read back once to say what the device holds.
)",
     R"(Exit status: 0 done, 1 could not be done (settings or a serial line that
cannot be used, a baud rate the line cannot be set to), 2 a bad command line,
3 the run ended without a completed round or without a single reading read
(with --site: a device ended so).
)"},
    {"read", Command::Read, "reads registers of a device, without any settings file",
     R"(usage: korva-host read (--serial DEVICE | --simulate) [--slave N] [options]
)",
     R"(It reads them poll after poll and prints each value with its address, its raw
words and the value they decode to: for checking a register map against the
device's documentation.
)",
     nullptr,
     R"(Exit status: 0 done, 1 a serial line that cannot be used, 2 a bad command
line, 3 no poll was answered.
)"},
    {"check", Command::Check, "says what the plug-in will make of a device's or a site's settings",
     R"(usage: korva-host check [--settings] FILE [--workdir DIR] [--data-id N] [--json]
                        [--plugin PATH]
       korva-host check --site FILE [--json] [--plugin PATH]
)",
     R"(It reads the settings as the plug-in's InitSetting will, without giving them
to a device, and prints one line per finding: error|warning|note: PLACE: TEXT.
Run it from the folder the unit's host will run in, whose ./ini/ the plug-in
searches in working mode 1, or name that folder with --workdir.

With --site it checks every device of the site file so, each finding's place
led by the device's name, and then the site: two devices of one unit id on a
line or of one data id, a device whose settings give another baud rate,
parity, reply timeout or unit id than the site, and each serial line's wire
time per round (its devices' requests at the line's rate) against the
polling interval, a warning saying by how much when the line cannot keep up.
)",
     nullptr,
     R"(Exit status: 0 notes only, 1 warnings, 2 errors (also when the settings, the
site file or the plug-in cannot be read or used).
)"},
    {"test", Command::Test, "runs a site's alarm regression tests through the plug-in",
     R"(usage: korva-host test FILE... [--run REGEX] [--junit FILE.xml]
                        [--plot FILE.svg|FILE.png] [--plugin PATH]
)",
     R"(It runs the tests of YAML test files: each test gives readings per round (inline
series such as "25 26 _ true nan 25+0.5x20", or a recorded CSV) and what is
expected of named rounds (alarms raised and cleared, analog reports, failed
reads, none in a range of rounds, the alarms active after a round), and runs
on a fresh device of the loaded plug-in, with the file's time zone (UTC unless
it names one). Prints one line per test, PASS or FAIL; under a failure, each
round that differs with its expected and actual events, the part that
differs, the round's readings and the alarms and settings involved. Each file
runs on its own: one that cannot be read is a failed file, named with its
line and column. check's warnings about a file's settings are printed before
its tests; settings that check finds errors in are not run.
)",
     nullptr,
     R"(Exit status: 0 every test passes; 1 a test fails or is not run, a test file
cannot be read, --run selects no test, or the timeline cannot be drawn; 2 a bad
command line, or --plot with other than one selected test.
)"},
    {"report", Command::Report, "writes a device's commissioning report, one HTML file",
     R"(usage: korva-host report --settings FILE [--readings FILE.csv] [--tests FILE...]
                         --output FILE.html [--workdir DIR] [--data-id N] [--plugin PATH]
)",
     R"(The file is self-contained (its styles and drawing inside, nothing fetched),
to hand over with the device: its settings as the plug-in reads them
(the alarms with their levels, thresholds and recovery values; the signal map
in working mode 1), what check finds, the requests of one polling round with
their wire time, the alarm timeline of a recording with a table of its events,
and the results of the site's tests. It prints as it reads, so a browser can
save it as PDF. Ends with the line "report written: FILE".
)",
     nullptr,
     R"(Exit status: 0 written (without gnuplot, the timeline's drawing is left out and
the report says so), 1 a file that cannot be read or written, 2 a bad command
line or a bad row of the readings.
)"},
    {"demo", Command::Demo, "runs the bundled example site against the simulated device",
     R"(usage: korva-host demo [--plugin PATH]
)",
     R"(It runs 20 rounds per device, in about 8 seconds: mode5 (threshold levels on the
temperature and the humidity, three and two; a register write after round 10)
and mode1 (threshold checks and analog reports from its signal-map file). The
site is examples/ beside the program, else the installed one
(/usr/share/korva_f/examples).
)",
     nullptr,
     R"(Exit status: 0 done; 1 if no alarm was raised and cleared, no analog report
made or the write not confirmed.
)"},
    {"help", Command::Help, "lists the commands, or prints one command's help",
     R"(usage: korva-host help [COMMAND]
       korva-host COMMAND --help
       korva-host --version
)",
     R"(A command's help gives its options and exit status. The manual page
korva-host(1) says the same at more length. --version (or -V) prints the
version of korva-host, which is that of the packages.
)",
     nullptr, nullptr},
};

// Where an option's help line starts: after "  " and its name and value.
constexpr int kHelpColumn = 25;

// The command's options, one line each ('\n' in a help line continues it under the first).
std::string optionLines(Command command)
{
    std::ostringstream out;
    for (const OptionRow& option : optionTable()) {
        if (!option.goesWith(command)) continue;
        std::string label = std::string("  ") + option.name;
        if (option.takesValue()) label += std::string(" ") + option.value;
        const char* help = option.helpIn(command);
        out << label;
        if (*help == '\0') {
            out << '\n';
            continue;
        }
        if (static_cast<int>(label.size()) < kHelpColumn - 1) {
            out << std::string(kHelpColumn - label.size(), ' ');
        } else {
            out << '\n' << std::string(kHelpColumn, ' ');
        }
        for (const char* at = help; *at != '\0'; ++at) {
            out << *at;
            if (*at == '\n') out << std::string(kHelpColumn, ' ');
        }
        out << '\n';
    }
    return out.str();
}

}  // namespace

const CommandRow* findCommand(const std::string& name)
{
    for (const CommandRow& row : kCommands) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

std::string commandHelpText(Command command)
{
    for (const CommandRow& row : kCommands) {
        if (row.command != command) continue;
        // The parts, a blank line between each two; the summary, as a sentence, leads what the
        // command does, in the words of the overview.
        std::string summary = row.summary;
        summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
        std::string text = std::string(row.usage) + "\n" + summary + ".\n" + row.about;
        const std::string options = optionLines(command);
        if (!options.empty()) text += "\n" + options;
        if (row.more != nullptr) text += std::string("\n") + row.more;
        if (row.exitStatus != nullptr) text += std::string("\n") + row.exitStatus;
        return text;
    }
    return "";
}

std::string overviewText()
{
    std::ostringstream out;
    out << "usage: korva-host COMMAND [options]\n\n"
           "Loads korva_f.so the way the unit's host does and drives one device.\n\n"
           "commands:\n";
    for (const CommandRow& row : kCommands) {
        out << "  " << std::left << std::setw(8) << row.name << row.summary << '\n';
    }
    out << "\nkorva-host COMMAND --help prints a command's options and exit status;\n"
           "man korva-host says more.\n";
    return out.str();
}

}  // namespace korvahost
