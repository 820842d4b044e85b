/*
 * Holds the help of every command in one constant table and answers three questions from it: which
 * command a name means, what its help text is, and what the overview of all commands looks like.
 * The lookups walk the table from the top and stop at the first match, so names and command values
 * have to be unique. The overview is put together from the same rows, which keeps the list of
 * commands and the accepted names in step. Nothing is changed after start-up, so the functions
 * share no mutable state and may be called in any order.
 */
#include "tools/korva-host/command_help.h"

#include <iomanip>
#include <sstream>

namespace korvahost {

namespace {

// In the order the overview lists them.
const CommandHelp kCommands[] = {
    {"replay", Command::Replay, "runs a script, or recorded readings, against one device",
     R"(usage: korva-host replay SCRIPT [--clock TIME] [--plot FILE.svg|FILE.png] [--plugin PATH]
       korva-host replay --settings FILE --readings FILE.csv [--data-id N]
                         [--quiet] [--verbose] [--trace]
                         [--clock TIME] [--plot FILE.svg|FILE.png] [--plugin PATH]

Runs a script (a file, or - for standard input) against one device and prints
what happens, as JSON Lines. A script is one JSON object with exactly one key
per line (host, init, readings, round, ioctl, reply, get_value, cache, refresh,
on_error, clock, show); blank lines and lines starting with # are skipped.

With --settings and --readings it gives the device the settings once, then
completes one round per CSV row and prints the readable log of run. The header
names the reading keys; an optional first column time (YYYY-MM-DD HH:MM:SS)
sets the clock for its round; an empty cell is no reading of that key.

  --settings FILE        the device's JSON settings
  --readings FILE.csv    the recorded readings, one round per row
  --data-id N            the device's data id
  --quiet                only the events (alarms, reports) and the summary
  --verbose              the plug-in's own log lines in the readable log
  --trace                the JSON Lines trace instead of the readable log
  --clock TIME           stops the clock at the local time "YYYY-MM-DD HH:MM:SS"
  --plot FILE.svg|.png   draws the alarm timeline with gnuplot
  --plugin PATH          the plug-in to load (default: korva_f.so beside the
                         program, else the installed one)

Exit status: 0 done, 1 could not be done, 2 a bad command line, a malformed
script line or a bad row or column of the readings.
)"},
    {"run", Command::Run, "polls a Modbus RTU device, or the simulated one",
     R"(usage: korva-host run --settings FILE (--serial DEVICE | --simulate) [options]

Polls a Modbus RTU device through the stand-in SPModbus, which reads the
register map from the settings' "modbusSetting", and completes one round per
poll. In working mode 1 the plug-in looks for its signal-map file under ./ini/
of the current directory: run korva-host from the site's folder.

  --settings FILE        the device's JSON settings, with "modbusSetting"
  --serial DEVICE        the serial line the device is on
  --simulate             the simulated device, inside the process
  --baud N               over the settings (a rate the line cannot be set to
                         is refused); so are --parity and --slave
  --parity N|E|O
  --slave N
  --data-id N            the device's data id
  --rounds N             stops after N rounds (default: at Ctrl-C, after the
                         current round)
  --interval MS          between rounds (default 1000)
  --history FILE         SaveDeviceHistory appends each 11-byte block to FILE
  --quiet                only the events (alarms, reports, writes, line faults)
                         and the summary, without the rounds and readings
  --verbose              the plug-in's own log lines in the readable log
  --trace                the JSON Lines of replay instead of the readable log
  --clock TIME           stops the clock at the local time "YYYY-MM-DD HH:MM:SS"
  --plot FILE.svg|.png   draws the alarm timeline with gnuplot
  --plugin PATH          the plug-in to load (default: korva_f.so beside the
                         program, else the installed one)

Commands on standard input, run between rounds:
  write ADDR VALUE       writes one register (command 206)
  write ADDR V1,V2,...   writes neighbouring registers (command 210)
  status                 the write status (command 802)
  json                   the device's JSON data (command 801)
  fault NAME             with --simulate: none, silent, exception, wrong-echo,
                         late-reply, reply-twice

Exit status: 0 done, 1 could not be done (settings or a serial line that
cannot be used, a baud rate the line cannot be set to), 2 a bad command line,
3 the run ended without a completed round or
without a single reading read.
)"},
    {"check", Command::Check, "says what the plug-in will make of a device's settings",
     R"(usage: korva-host check --settings FILE [--workdir DIR] [--data-id N] [--json]
                        [--plugin PATH]

Reads the settings as the plug-in's InitSetting will, without giving them to a
device, and prints one line per finding: error|warning|note: PLACE: TEXT. Run
it from the folder the unit's host will run in, whose ./ini/ the plug-in
searches in working mode 1, or name that folder with --workdir.

  --settings FILE        the device's JSON settings
  --workdir DIR          the folder whose ini/ is searched (default: .)
  --data-id N            the device's data id, which names its signal-map files
  --json                 the findings as JSON Lines
  --plugin PATH          the plug-in to load (default: korva_f.so beside the
                         program, else the installed one)

Exit status: 0 notes only, 1 warnings, 2 errors.
)"},
    {"test", Command::Test, "runs a site's alarm regression tests through the plug-in",
     R"(usage: korva-host test FILE... [--junit FILE.xml] [--plugin PATH]

Runs the tests of YAML test files: each test gives readings per round (inline
series such as "25 26 _ 25+0.5x20", or a recorded CSV) and the events expected
(alarms raised and cleared, analog reports, or none in a range of rounds), and
runs on a fresh device of the loaded plug-in. Prints one line per test, PASS
or FAIL; under a failure, the expected and the actual events of the rounds
that differ. Settings that check finds errors in are not run.

  --junit FILE.xml       also writes a JUnit XML report
  --plugin PATH          the plug-in to load (default: korva_f.so beside the
                         program, else the installed one)

Exit status: 0 every test passes, 1 a test fails or is not run, 2 a test file
that cannot be read (named with its line and column).
)"},
    {"demo", Command::Demo, "runs the bundled example site against the simulated device",
     R"(usage: korva-host demo [--plugin PATH]

Runs the bundled example site against the simulated device, 20 rounds per
device, in about 6 seconds: mode5 (four-level thresholds on the temperature
and the humidity; a register write after round 10) and mode1 (threshold checks
and analog reports from its signal-map file). The site is examples/ beside the
program, else the installed one (/usr/share/korva_f/examples).

  --plugin PATH          the plug-in to load (default: korva_f.so beside the
                         program, else the installed one)

Exit status: 0 done; 1 if no alarm was raised and cleared, no analog report
made or the write not confirmed.
)"},
    {"help", Command::Help, "lists the commands, or prints one command's help",
     R"(usage: korva-host help [COMMAND]
       korva-host COMMAND --help

Lists the commands, or prints the help of one: its options and exit status.
The manual page korva-host(1) says the same at more length.
)"},
};

}  // namespace

// Looks a command up by the exact spelling of its name: "run" is found, while "Run", "ru" and an
// empty name give nullptr. The pointer returned leads into the constant table, so it stays valid
// for the whole program and the caller must not free it. Callers have to test for nullptr before
// they use the entry.
const CommandHelp* findCommand(const std::string& name)
{
    // The loop variable has to be a reference. With a copy, the address returned below would be
    // that of a local that is gone once the function returns.
    for (const CommandHelp& entry : kCommands) {
        // The left side is a std::string, so this compares the characters and not the two
        // pointers.
        if (name == entry.name) return &entry;
    }
    return nullptr;
}

// Finds the text by the row's command field, not by using the enum value as an index. The two
// orders differ: Help is the first enumerator but the last row, so indexing would print the wrong
// help. A new command needs both an enumerator and a row.
const char* commandHelpText(Command command)
{
    for (const CommandHelp& entry : kCommands) {
        if (entry.command == command) return entry.text;
    }
    // Reached only for a command without a row. The empty string lets the caller print the result
    // without a test for nullptr.
    return "";
}

// Writes the usage line, then one line per table row in table order, then the closing hint. A row
// added to the table appears here without any change to this function.
std::string overviewText()
{
    // A stream of its own keeps the std::left set below from changing the format of std::cout,
    // since that setting stays on a stream until it is changed.
    std::ostringstream out;
    out << "usage: korva-host COMMAND [options]\n\n"
           "Loads korva_f.so the way the unit's host does and drives one device.\n\n"
           "commands:\n";
    for (const CommandHelp& entry : kCommands) {
        // setw holds for the next output only, so the name alone is padded and the summary follows
        // as it is. "run" gets five spaces and "replay" two, which starts every summary in the
        // same column, after the two spaces of indent and eight of name. A name of eight or more
        // characters would not be cut but would run into its summary, so a longer command name
        // needs a larger width here.
        out << "  " << std::left << std::setw(8) << entry.name << entry.summary << '\n';
    }
    out << "\nkorva-host COMMAND --help prints a command's options and exit status;\n"
           "man korva-host says more.\n";
    return out.str();
}

}  // namespace korvahost
