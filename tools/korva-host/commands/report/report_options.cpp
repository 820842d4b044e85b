#include "tools/korva-host/commands/report/report_options.h"

#include "tools/korva-host/cli/shared_options.h"

namespace korvahost {

namespace {

constexpr CommandHelp kHelp{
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
)"};

void checkFit(const ReportOptions& options)
{
    if (options.settingsPath.empty()) {
        throw UsageError("report needs --settings FILE");
    }
    const std::string& output = options.outputPath;
    if (output.size() < 6 || output.compare(output.size() - 5, 5, ".html") != 0) {
        throw UsageError("report needs --output FILE.html");
    }
}

}  // namespace

CommandSyntax reportSyntax(ReportOptions& options, CommandCall& call)
{
    return {kHelp,
            {
                settingsOption(options.settingsPath),
                readingsOption(options.readingsPath,
                               "a recording of the device, drawn as the alarm timeline\n"
                               "with its events"),
                textEach("--tests", "FILE...", options.testFiles,
                         "the site's test files, run and their results shown"),
                path("--output", "FILE.html", options.outputPath, "where the report is written"),
                workdirOption(options.workdir, kIniFolderHelp),
                dataIdOption(options.dataId),
                call.pluginOption(),
            },
            // --tests FILE...: the files after the first, as a shell pattern gives them.
            [&options](const std::string& arg) {
                if (options.testFiles.empty()) throw unexpectedArgument(arg);
                options.testFiles.push_back(arg);
            },
            [&options] { checkFit(options); }};
}

}  // namespace korvahost
