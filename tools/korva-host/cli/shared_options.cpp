/*
 * Builds the option rows that several commands share, each tied to a variable that the calling
 * command owns. A command passes in references, and when a row's value is taken it is checked and
 * then written straight to that variable. The variables must therefore outlive the rows. Where the
 * shared row builders are not enough, a function supplies its own lambda that throws UsageError
 * before it stores anything.
 */
#include "tools/korva-host/cli/shared_options.h"

#include <cstdint>
#include <limits>

#include "modbus/line_speed.h"
#include "tools/korva-host/cli/usage_error.h"

namespace korvahost {

const char* const kIniFolderHelp = "the folder whose ini/ is searched (default: .)";

OptionRow settingsOption(std::string& path, const char* help)
{
    return text("--settings", "FILE", path, help);
}

OptionRow siteOption(std::string& path, const char* help)
{
    return text("--site", "FILE", path, help);
}

OptionRow readingsOption(std::string& path, const char* help)
{
    return text("--readings", "FILE.csv", path, help);
}

OptionRow workdirOption(std::string& folder, const char* help)
{
    return text("--workdir", "DIR", folder, help);
}

OptionRow dataIdOption(std::optional<unsigned>& dataId, const char* help)
{
    return integer("--data-id", "N", dataId, 0, std::numeric_limits<std::uint32_t>::max(), help);
}

// The suffix runs from the last dot and is compared exactly, case included: "out.svg" gives ".svg"
// and passes, "out.svg.txt" gives ".txt" and "out.SVG" gives ".SVG", and both are refused. A path
// without a dot has an empty suffix and is refused too.
void checkPlotFile(const std::string& path)
{
    const auto dot = path.rfind('.');
    const std::string suffix = dot == std::string::npos ? "" : path.substr(dot);
    // An empty path would also fail the suffix test below; testing it first gives it a message of
    // its own.
    if (path.empty()) throw UsageError("--plot takes a path, not \"\"");
    if (suffix != ".svg" && suffix != ".png") {
        throw UsageError("--plot takes a file ending in .svg or .png, not \"" + path + "\"");
    }
}

OptionRow plotOption(std::string& path, const char* help)
{
    return {"--plot", "FILE.svg|.png", help, [&path](const std::string& given) {
                // The check comes before the assignment, so a refused path leaves the caller's
                // variable as it was.
                checkPlotFile(given);
                path = given;
            }};
}

OptionRow traceOption(bool& trace, const char* help)
{
    return flag("--trace", trace, help);
}

OptionRow quietOption(bool& quiet)
{
    return flag("--quiet", quiet,
                "only the events (alarms, reports, writes, line faults)\n"
                "and the summary, without the rounds and readings");
}

OptionRow verboseOption(bool& verbose)
{
    return flag("--verbose", verbose, "the plug-in's own log lines in the readable log");
}

OptionRow recordOption(std::string& folder, const char* help)
{
    return path("--record", "DIR", folder, help);
}

OptionRow serialOption(std::string& device)
{
    return text("--serial", "DEVICE", device, "the serial line the device is on");
}

OptionRow simulateOption(bool& simulate, const char* help)
{
    return flag("--simulate", simulate, help);
}

// A rate no serial line can be set to is a bad command line, refused before any line is opened.
OptionRow baudOption(std::optional<int>& baud, const char* help)
{
    return {"--baud", "N", help, [&baud](const std::string& text) {
                // The upper limit of 4000000 fits an int, so the cast loses nothing.
                const auto rate = static_cast<int>(integerFrom("--baud", text, 50, 4000000));
                // Being in range is not enough: the rate must also be one the line can be set to,
                // and baud stays unset or unchanged otherwise.
                if (!modbus::isLineBaudRate(rate)) {
                    throw UsageError("--baud " + text + " is not a rate a serial line can be set " +
                                     "to: " + modbus::lineBaudRatesText());
                }
                baud = rate;
            }};
}

OptionRow parityOption(std::optional<char>& parity)
{
    return choice("--parity", parity, {{"N", 'N'}, {"E", 'E'}, {"O", 'O'}}, "");
}

OptionRow stopBitsOption(std::optional<int>& stopBits)
{
    return choice("--stop-bits", stopBits, {{"1", 1}, {"2", 2}}, "");
}

OptionRow slaveOption(std::optional<int>& slave)
{
    return integer("--slave", "N", slave, 1, 247, "");
}

OptionRow roundsOption(std::optional<int>& rounds)
{
    return integer("--rounds", "N", rounds, 1, 1000000000,
                   "stops after N rounds (default: at Ctrl-C, after the\n"
                   "current round)");
}

OptionRow intervalOption(int& intervalMs, bool* given)
{
    OptionRow row =
        integer("--interval", "MS", intervalMs, 0, 3600000, "between rounds (default 1000)");
    if (given != nullptr) {
        // The row's own take is moved into the new lambda before it is replaced, so the range
        // check and the store still happen. given is set only after store returns; a value that
        // throws leaves it untouched. The pointer is kept, so its target must outlive the row.
        row.take = [store = std::move(row.take), given](const std::string& value) {
            store(value);
            *given = true;
        };
    }
    return row;
}

OptionRow framesOption(bool& frames)
{
    return flag("--frames", frames,
                "each request and reply as time-stamped hex, with the\n"
                "time the device took to answer");
}

}  // namespace korvahost
