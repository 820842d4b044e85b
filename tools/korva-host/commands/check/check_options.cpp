/*
 * Lays out the command line of check as data: a help text, one row per option bound to a field of
 * CheckOptions, a taker for a bare argument and a closing check over the whole. The rows and both
 * lambdas refer to the caller's options and copy nothing, so that object has to live until the
 * command line has been read. A bare FILE and --settings fill separate fields, so that giving both
 * can be noticed, and checkFit then brings them together in settingsPath.
 */
#include "tools/korva-host/commands/check/check_options.h"

#include "tools/korva-host/cli/shared_options.h"

namespace korvahost {

namespace {

constexpr CommandHelp kHelp{
    R"(usage: korva-host check [--settings] FILE [--workdir DIR] [--data-id N] [--json]
                        [--plugin PATH]
       korva-host check --site FILE [--json] [--plugin PATH]
)",
    R"(It reads the settings as the plug-in's InitSetting will, without giving them
to a device, and prints one line per finding: error|warning|note: PLACE: TEXT.
Run it from the folder the unit's host will run in, whose ./ini/ the plug-in
searches in working mode 1, or name that folder with --workdir.

With --site it first lists every problem of the site file itself, each an
error at its line and column; a site file without any is checked further:
every device of it as above, each finding's place led by the device's name,
and then the site: two lines on one serial device, two devices of one unit
id on a line or of one data id, a device whose settings give another baud
rate, parity, stop bits, reply timeout or unit id than the site, and each
serial line's wire time per round (its devices' requests at the line's rate)
against the polling interval, a warning saying by how much when the line
cannot keep up.
)",
    nullptr,
    R"(Exit status: 0 notes only, 1 warnings, 2 errors (also when the settings, the
site file or the plug-in cannot be read or used).
)"};

void checkFit(CheckOptions& options)
{
    // This has to come before the tests below: they look at settingsPath alone, so a bare FILE not
    // yet moved there would count as no settings at all.
    if (!options.settingsArgument.empty()) {
        if (!options.settingsPath.empty()) {
            throw UsageError("check takes its settings as FILE or as --settings FILE, not both");
        }
        options.settingsPath = options.settingsArgument;
    }
    // Equal emptiness means both or neither: FILE with --site gives false == false, no file at all
    // gives true == true, and both are refused. One of them alone compares true with false and
    // passes.
    if (options.settingsPath.empty() == options.sitePath.empty()) {
        throw UsageError(
            "check needs the settings or a site file, one of them: check FILE, check --settings "
            "FILE or check --site FILE");
    }
    // The folder counts as given when it differs from ".", the default in CheckOptions, so the two
    // literals have to change together.
    if (!options.sitePath.empty() && (options.dataId || options.workdir != ".")) {
        throw UsageError("check --site takes each device's data id and folder from the site file");
    }
}

}  // namespace

CommandSyntax checkSyntax(CheckOptions& options, CommandCall& call)
{
    return {
        kHelp,
        {
            settingsOption(options.settingsPath),
            siteOption(options.sitePath,
                       "a site file: every device checked, and the site as a\n"
                       "whole (unit ids, data ids, each line's wire time)"),
            workdirOption(options.workdir, kIniFolderHelp),
            dataIdOption(options.dataId, "the device's data id, which names its signal-map files"),
            flag("--json", options.json, "the findings as JSON Lines"),
            call.pluginOption(),
        },
        [&options](const std::string& arg) {
            // A filled settingsArgument marks that FILE has been taken: in `check a.json b.json`
            // the second name finds it filled and is refused.
            if (!options.settingsArgument.empty()) throw unexpectedArgument(arg);
            options.settingsArgument = arg;
        },
        [&options] { checkFit(options); }};
}

}  // namespace korvahost
