/*
 * Assembles the report as one HTML string from a header, a site summary and the device sections.
 * reportPage writes the document's head with the styles, then headerPart's table and signature
 * rows, then the summary and the sections in the order given. The last two arrive as finished HTML
 * and are inserted unchanged, while the title and the signers' names are escaped here. The
 * functions share no mutable state and write no file; the caller receives the whole page.
 */
#include "tools/korva-host/commands/report/report_page.h"

#include <sstream>

#include "tools/korva-host/commands/report/html_table.h"
#include "tools/korva-host/commands/report/html_text.h"

namespace korvahost {

namespace {

// The page's own styles. Print: a page per device (a single device's section follows the
// header on the first), no background colours but the verdicts' and the level swatches, rows,
// the drawing and the header never split, the drawing the width of the page.
constexpr char kStyle[] = R"(<style>
body { font-family: sans-serif; font-size: 14px; color: #1b1b1b; margin: 2em auto; max-width: 1150px; padding: 0 1em; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
h2 { font-size: 1.4em; border-bottom: 3px solid #222; padding-bottom: 0.2em; margin-top: 2.2em; }
h3 { font-size: 1.15em; border-bottom: 1px solid #666; padding-bottom: 0.15em; margin-top: 1.6em; }
h4 { font-size: 1em; margin: 1em 0 0.3em; }
table { border-collapse: collapse; margin: 0.6em 0 1em; width: 100%; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.5em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
td.blank { height: 2.2em; min-width: 12em; }
#header td:first-child, #signatures td:first-child { white-space: nowrap; width: 1%; }
table[id$="identity"] td:first-child { white-space: nowrap; width: 1%; }
table[id$="identity"] td:nth-child(3) { font-family: monospace; font-size: 0.85em; white-space: nowrap; width: 1%; }
tr.error td, tr.failed td, tr.not-run td, tr.unreadable td { background: #fbe3e3; }
tr.warning td, tr.raised td { background: #fff3d6; }
tr.passed td { background: #e6f4e6; }
.meta { color: #555; }
.counts { font-weight: bold; }
.verdict { font-weight: bold; padding: 0.3em 0.5em; border-left: 6px solid #888; }
.verdict.good { border-color: #2e7d32; background: #e6f4e6; }
.verdict.watch { border-color: #c77700; background: #fff3d6; }
.verdict.fault { border-color: #b71c1c; background: #fbe3e3; }
ul.verdict { padding-left: 2em; }
pre { white-space: pre-wrap; margin: 0; font-size: 0.9em; }
figure { margin: 0.6em 0; }
figure svg { width: 100%; height: auto; border: 1px solid #ccc; }
summary { cursor: pointer; color: #333; }
@page { size: A4; margin: 14mm 12mm; }
@media print {
  body { margin: 0; max-width: none; font-size: 9.5pt; }
  header { break-inside: avoid; }
  section.device { break-before: page; }
  section.device.first { break-before: auto; }
  h2, h3, h4 { break-after: avoid; }
  tr { break-inside: avoid; }
  figure { break-inside: avoid; }
  details > table { display: table; }
  th, .verdict { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  tr.error td, tr.warning td, tr.failed td, tr.not-run td, tr.unreadable td, tr.passed td, tr.raised td { background: none; }
}
</style>
)";

// Gives plain text, not markup; headerPart passes it to htmlTable as a cell.
std::string fileText(const NamedFile& file)
{
    return file.name + "  (SHA-256 " + file.sha256 + ")";
}

std::string pluginText(const PluginIdentity& plugin)
{
    // The brackets around the choice are needed, because + binds tighter than ?: and would pull
    // the text before it into the condition. An empty version is spelled out, so the row never
    // shows the word version with nothing after it.
    return plugin.fileName + ", version " +
           (plugin.version.empty() ? "not known (the file carries no version note)"
                                   : plugin.version) +
           "  (SHA-256 " + plugin.sha256 + ")";
}

// Who commissioned it and who accepted it, with room to sign.
std::string signatures(const ReportHeader& header)
{
    std::ostringstream html;
    html << "<table id=\"signatures\">\n<thead><tr><th></th><th>name</th><th>date</th>"
            "<th>signature</th></tr></thead>\n<tbody>\n";
    // The rows point at the header's strings instead of copying them, which holds because header
    // outlives this call.
    const std::pair<const char*, const std::string*> rows[] = {{"commissioned by", &header.by},
                                                               {"accepted by", &header.customer}};
    for (const auto& [role, name] : rows) {
        // An empty name becomes a blank cell to fill in by hand; a given one is escaped. Date and
        // signature stay blank in both cases. The role is a literal from the list above and needs
        // no escaping.
        html << "<tr><td>" << role << "</td>"
             << (name->empty() ? "<td class=\"blank\"></td>" : "<td>" + htmlText(*name) + "</td>")
             << "<td class=\"blank\"></td><td class=\"blank\"></td></tr>\n";
    }
    html << "</tbody>\n</table>\n";
    return html.str();
}

std::string headerPart(const ReportHeader& header)
{
    std::vector<Row> rows;
    // The site row appears only when a site file is named, so one device's report starts with the
    // time it was made.
    if (header.site) rows.push_back({"site", fileText(*header.site)});
    rows.push_back({"made", header.generatedAt});
    rows.push_back({"korva-host", std::string("version ") + KORVA_VERSION});
    rows.push_back({"plug-in", pluginText(header.plugin)});
    // The title is escaped here, but the signatures are already HTML and must not be escaped
    // again. The table's id, header, is what the first-column rule in kStyle selects.
    return "<header>\n<h1>Commissioning report: " + htmlText(header.title) + "</h1>\n" +
           htmlTable("header", {"what", "which"}, rows) + signatures(header) + "</header>\n";
}

}  // namespace

std::string reportPage(const ReportHeader& header, const std::string& siteSummary,
                       const std::vector<std::string>& sections)
{
    std::ostringstream html;
    // kStyle brings its own style tags, so it goes into the head as it is. The charset line means
    // the returned text has to be UTF-8 when it is saved.
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         << "<title>Commissioning report: " << htmlText(header.title) << "</title>\n"
         << kStyle << "</head>\n<body>\n";
    html << headerPart(header) << siteSummary;
    // Sections follow one another with nothing added between them, so each has to close its own
    // elements.
    for (const std::string& section : sections) html << section;
    html << "</body>\n</html>\n";
    return html.str();
}

}  // namespace korvahost
