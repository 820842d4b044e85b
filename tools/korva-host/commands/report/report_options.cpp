/*
 * Describes the report command's line: reportSyntax returns the help, the option list, a handler
 * for extra arguments and a closing check. The options are bound to the fields of the caller's
 * ReportOptions, so parsing fills that object. Rules that span several options live in checkFit,
 * which reads the filled object and throws UsageError at the first one broken. It has to run after
 * the parsing, since it tells a missing option by its default value.
 */
#include "tools/korva-host/commands/report/report_options.h"

#include "tools/korva-host/cli/shared_options.h"

namespace korvahost {

namespace {

// The initialisers are positional: usage, description, a null third text, exit status. The usage
// lines state the same combinations that checkFit enforces, so a change to one needs the other.
constexpr CommandHelp kHelp{
    R"(usage: korva-host report --settings FILE [--readings FILE.csv] [--tests FILE...]
                         --output FILE.html [--by NAME] [--customer TEXT]
                         [--workdir DIR] [--data-id N] [--plugin PATH]
       korva-host report --site FILE [--record DIR] [--tests FILE...]
                         --output FILE.html [--by NAME] [--customer TEXT]
                         [--plugin PATH]
)",
    R"(The file is self-contained (its styles and drawing inside, nothing fetched),
to hand over with the device and sign: a header with what it is about (the
device, its unit id, line, data id and working mode; the versions of
korva-host and the plug-in and the SHA-256 of the plug-in, the settings and
the signal-map file; the recording; who commissioned it and who accepts it),
then a summary (each alarm's raised count and times, each reading's unit,
lowest, highest and last value, the line's verdict), the line's health as
run --record kept it beside the recording, the alarm timeline of the
recording with a table of its events, the results of the tests written for
these settings, the settings as the plug-in reads them, what check finds and
the requests of one polling round. A test file written for other settings is
refused. With --site every device of the site file has its section, after a
summary of the site's lines and devices, each from its recording in --record.
It prints with a page per device, so a browser can save it as PDF. Ends with
the line "report written: FILE".
)",
    nullptr,
    R"(Exit status: 0 written and every test passed (without gnuplot, the timeline's
drawing is left out and the report says so), 1 written with a test that failed,
was not run or whose file cannot be read, or a file that cannot be read or
written, 2 a bad command line, a bad row of the readings or a test file
written for other settings (no report is written).
)"};

void checkFit(const ReportOptions& options)
{
    // Equal emptiness means both paths are missing or both are given, and either case is refused.
    // Past this test exactly one of them is set.
    if (options.settingsPath.empty() == options.sitePath.empty()) {
        throw UsageError("report needs --settings FILE or --site FILE, one of them");
    }
    // Default values stand for "not given": --workdir . therefore passes with --site, since it
    // equals the default folder.
    if (!options.sitePath.empty() &&
        (!options.readingsPath.empty() || options.dataId || options.workdir != ".")) {
        throw UsageError(
            "report --site takes each device's settings, data id, folder and recording from "
            "the site file and --record: --readings, --data-id and --workdir do not go with it");
    }
    if (!options.recordDir.empty() && options.sitePath.empty()) {
        throw UsageError(
            "--record DIR goes with --site FILE; one device's recording is --readings");
    }
    const std::string& output = options.outputPath;
    // Six characters are the five of .html and at least one before it: a.html passes, .html alone
    // does not. The size test comes first because size() - 5 would wrap around for a shorter text.
    // The comparison is case-sensitive, so a.HTML is refused, and an empty path ends here too.
    if (output.size() < 6 || output.compare(output.size() - 5, 5, ".html") != 0) {
        throw UsageError("report needs --output FILE.html");
    }
}

}  // namespace

CommandSyntax reportSyntax(ReportOptions& options, CommandCall& call)
{
    // The handlers below capture options by reference, so the ReportOptions must outlive the
    // returned syntax.
    return {kHelp,
            {
                settingsOption(options.settingsPath),
                siteOption(options.sitePath,
                           "a site file: every device, each from its recording in\n"
                           "the --record folder (instead of --settings)"),
                readingsOption(options.readingsPath,
                               "a recording of the device, drawn as the alarm timeline\n"
                               "with its events; what the line saw beside it\n"
                               "(NAME.line.json) is its line health"),
                recordOption(options.recordDir,
                             "with --site: the folder of the site's recordings,\n"
                             "DIR/NAME.csv and DIR/NAME.line.json per device"),
                textEach("--tests", "FILE...", options.testFiles,
                         "test files written for these settings, run and their\n"
                         "results shown"),
                path("--output", "FILE.html", options.outputPath, "where the report is written"),
                text("--by", "NAME", options.by, "who commissioned the device, for the header"),
                text("--customer", "TEXT", options.customer,
                     "who accepts it (the customer), for the header"),
                workdirOption(options.workdir, kIniFolderHelp),
                dataIdOption(options.dataId),
                call.pluginOption(),
            },
            // --tests FILE...: the files after the first, as a shell pattern gives them.
            [&options](const std::string& arg) {
                // A bare argument counts as a test file once --tests has put one in the list: with
                // --tests a b c, a comes through the option, b and c through here. Before that it
                // is an error.
                if (options.testFiles.empty()) throw unexpectedArgument(arg);
                options.testFiles.push_back(arg);
            },
            [&options] { checkFit(options); }};
}

}  // namespace korvahost
