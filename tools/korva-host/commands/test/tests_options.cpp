#include "tools/korva-host/commands/test/tests_options.h"

#include <regex>

#include "tools/korva-host/cli/shared_options.h"

namespace korvahost {

namespace {

constexpr CommandHelp kHelp{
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
)"};

OptionRow runOption(std::optional<std::string>& pattern)
{
    return {"--run", "REGEX",
            "runs only the tests whose names the regular\n"
            "expression matches (anywhere in the name)",
            [&pattern](const std::string& value) {
                try {
                    std::regex checked(value);
                } catch (const std::regex_error& e) {
                    throw UsageError("--run: \"" + value +
                                     "\" is not a regular expression: " + e.what());
                }
                pattern = value;
            }};
}

}  // namespace

CommandSyntax testSyntax(TestOptions& options, CommandCall& call)
{
    return {kHelp,
            {
                plotOption(options.plotPath,
                           "draws the one selected test's alarm timeline\n"
                           "with gnuplot, on the test's clock"),
                runOption(options.runPattern),
                path("--junit", "FILE.xml", options.junitPath, "also writes a JUnit XML report"),
                call.pluginOption(),
            },
            [&options](const std::string& file) { options.files.push_back(file); },
            [&options] {
                if (options.files.empty()) throw UsageError("test needs one or more test files");
            }};
}

}  // namespace korvahost
